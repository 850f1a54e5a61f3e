#pragma once
// Starting a program by its full path (CreateProcessW).
//
// Contract:
// - The program is named by a full path and used as the application name:
//   it is never searched for on PATH nor in the current directory. A
//   relative path is refused with ERROR_BAD_PATHNAME.
// - The command line goes to the program exactly as given (no program name
//   is put in front; see util/CommandLineBuilder.h for quoting values).
// - On success the caller owns both handles; on failure nothing is left
//   open and GetLastError tells why.
#include <windows.h>

#include "util/ScopedHandle.h"

namespace Brisa {

struct ProcessLaunchOptions {
  const wchar_t* workingDirectory = nullptr;  // null: the caller's own
  BOOL inheritHandles = FALSE;
  DWORD creationFlags = 0;
  // Standard handles for the child (STARTF_USESTDHANDLES) when any is set;
  // they must be inheritable and inheritHandles TRUE.
  HANDLE standardInput = nullptr;
  HANDLE standardOutput = nullptr;
  HANDLE standardError = nullptr;
};

struct LaunchedProcess {
  ScopedHandle process;
  ScopedHandle thread;
  DWORD processId = 0;
  DWORD threadId = 0;

  // Gives up one handle where a caller keeps it open beyond this owner (for
  // a handle the launcher deliberately leaves to the process's end).
  [[nodiscard]] HANDLE ReleaseProcessHandle() { return process.release(); }
  [[nodiscard]] HANDLE ReleaseThreadHandle() { return thread.release(); }
};

// Starts programPath with commandLine (null or empty: no arguments). TRUE
// with *launched filled; FALSE with *launched emptied and the last error of
// the failing call kept.
[[nodiscard]] BOOL LaunchProcess(const wchar_t* programPath, const wchar_t* commandLine,
                                 const ProcessLaunchOptions& options, LaunchedProcess* launched);

}  // namespace Brisa
