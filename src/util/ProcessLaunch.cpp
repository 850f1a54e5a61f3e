/*
 * Starts a child process from a full path and moves its process and thread handles into the
 * caller's owning struct. That struct is emptied before the path is checked, so a refused path or
 * a failed start leaves nothing from an earlier launch in it.
 */
#include "util/ProcessLaunch.h"

#include <cwchar>
#include <vector>

namespace Brisa {
namespace {

// "C:\x" or "\\server\share\x": a path that names one file whatever the
// current drive and directory are.
bool IsFullPath(const wchar_t* path) {
  // The separator after the colon is required: "C:tool.exe" depends on the current directory of
  // drive C and is refused.
  const bool drive = ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z')) &&
                     path[1] == L':' && (path[2] == L'\\' || path[2] == L'/');
  const bool unc = path[0] == L'\\' && path[1] == L'\\';
  return drive || unc;
}

}  // namespace

BOOL LaunchProcess(const wchar_t* programPath, const wchar_t* commandLine, const ProcessLaunchOptions& options,
                   LaunchedProcess* launched) {
  if (launched == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *launched = LaunchedProcess();
  if (programPath == nullptr || !IsFullPath(programPath)) {
    SetLastError(ERROR_BAD_PATHNAME);
    return FALSE;
  }
  // CreateProcessW may write into the command line: it gets its own copy.
  const size_t length = commandLine != nullptr ? wcslen(commandLine) : 0;
  // The extra element keeps the copy zero-terminated, and makes a null command line an empty
  // string.
  std::vector<wchar_t> writable(length + 1, L'\0');
  if (length != 0) wmemcpy(writable.data(), commandLine, length);

  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  // One handle set switches all three over: those left null are passed as null, not filled in from
  // the parent.
  if (options.standardInput != nullptr || options.standardOutput != nullptr || options.standardError != nullptr) {
    startup.dwFlags |= STARTF_USESTDHANDLES;
    startup.hStdInput = options.standardInput;
    startup.hStdOutput = options.standardOutput;
    startup.hStdError = options.standardError;
  }
  PROCESS_INFORMATION started = {};
  if (!CreateProcessW(programPath, writable.data(), nullptr, nullptr, options.inheritHandles, options.creationFlags,
                      nullptr, options.workingDirectory, &startup, &started)) {
    return FALSE;
  }
  launched->process.reset(started.hProcess);
  launched->thread.reset(started.hThread);
  launched->processId = started.dwProcessId;
  launched->threadId = started.dwThreadId;
  return TRUE;
}

}  // namespace Brisa
