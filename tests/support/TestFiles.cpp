/*
 * Gives tests throwaway folders, whole-file access, folder snapshots and child programs with
 * captured output. RunChild connects the child's stdout and stderr to a pipe or a file, and
 * AwaitChild applies the time limit and takes the exit code in both cases. The log helpers all
 * build on ThisProcessLogPath, so the file removed before a test is the one read after it.
 */
#include "TestFiles.h"

#include <shellapi.h>

#include <algorithm>
#include <atomic>
#include <cwchar>
#include <thread>
#include <vector>

#include "util/ScopedHandle.h"
#include "util/TextConvert.h"
#include "util/WholeFile.h"

namespace {

using Brisa::ScopedFindHandle;
using Brisa::ScopedHandle;

// Creates the folder before each backslash found at or after from, outermost first; the last part
// of the path is left alone. For "a\b\c.txt" below the start these are "a" and "a\b". Folders that
// already exist just make CreateDirectoryW fail, which is ignored.
void CreateParents(const std::wstring& file, size_t from) {
  for (size_t at = file.find(L'\\', from); at != std::wstring::npos; at = file.find(L'\\', at + 1))
    CreateDirectoryW(file.substr(0, at).c_str(), nullptr);
}

// Waits for the child (ending it after timeoutMs) and takes its exit code.
void AwaitChild(const PROCESS_INFORMATION& process, const ChildOptions& options, ChildResult& result) {
  // Runs on this thread before the wait, so timeoutMs starts to count only when the callback has
  // returned.
  if (options.whileRunning) options.whileRunning(process.dwProcessId);
  if (WaitForSingleObject(process.hProcess, options.timeoutMs) != WAIT_OBJECT_0)
    TerminateProcess(process.hProcess, 0xDEAD);
  GetExitCodeProcess(process.hProcess, &result.exitCode);
}

}  // namespace

TempDirectory::TempDirectory() {
  // Atomic, so that threads making folders in the same tick still get different names.
  static std::atomic<unsigned> counter{0};
  wchar_t base[MAX_PATH];
  GetTempPathW(MAX_PATH, base);
  for (;;) {
    wchar_t name[MAX_PATH];
    _snwprintf(name, MAX_PATH - 1, L"%svexo-test-%lu-%lu-%u", base, GetCurrentProcessId(), GetTickCount(), counter++);
    // _snwprintf writes no closing zero when the text fills the space it was given.
    name[MAX_PATH - 1] = L'\0';
    m_path = name;
    if (CreateDirectoryW(name, nullptr)) {
      m_created = true;
      return;
    }
    // Only a name already in use is worth another round, with the next counter value. After any
    // other error m_path holds a name but m_created stays false, so callers must ask valid().
    if (GetLastError() != ERROR_ALREADY_EXISTS) return;
  }
}

TempDirectory::~TempDirectory() {
  // A folder this object did not create is never deleted.
  if (!m_created) return;
  // Double-NUL-terminated list of one path; read-only files go too.
  std::wstring from = m_path + L'\0';
  SHFILEOPSTRUCTW op = {};
  op.wFunc = FO_DELETE;
  op.pFrom = from.c_str();
  op.fFlags = FOF_NO_UI;
  SHFileOperationW(&op);
}

std::wstring TempDirectory::ChildWithParents(const std::wstring& relative) const {
  const std::wstring path = Child(relative);
  // Starts behind m_path and its backslash, so that only folders inside the temporary one are
  // created.
  CreateParents(path, m_path.size() + 1);
  return path;
}

std::wstring TempDirectory::Write(const std::wstring& relative, const std::string& bytes) const {
  const std::wstring path = ChildWithParents(relative);
  ScopedHandle file(
      CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  DWORD written = 0;
  // With empty bytes nothing is written, and CREATE_ALWAYS has already left an empty file. The
  // path is answered even when the file could not be opened.
  if (file.valid() && !bytes.empty())
    ::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  return path;
}

std::wstring TempDirectory::ListNames(const std::wstring& relative) const {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW data;
  const std::wstring pattern = (relative.empty() ? m_path : Child(relative)) + L"\\*";
  ScopedFindHandle find(FindFirstFileW(pattern.c_str(), &data));
  if (find.valid()) {
    do {
      if (wcscmp(data.cFileName, L".") != 0 && wcscmp(data.cFileName, L"..") != 0) names.push_back(data.cFileName);
    } while (FindNextFileW(find.get(), &data));
  }
  // FindFirstFileW promises no order, and tests compare the joined text.
  std::sort(names.begin(), names.end());
  std::wstring joined;
  for (const std::wstring& name : names) joined += (joined.empty() ? L"" : L" ") + name;
  return joined;
}

std::wstring TestProgramDirectory() {
  wchar_t path[MAX_PATH];
  DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  // A length of MAX_PATH means that the path was cut off, so it is dropped and the answer is
  // empty. Otherwise "C:\t\a.exe" gives "C:\t\".
  std::wstring directory(path, length < MAX_PATH ? length : 0);
  return directory.substr(0, directory.find_last_of(L'\\') + 1);
}

std::string ReadFileBytes(const std::wstring& path) { return Brisa::ReadWholeFile(path); }

bool WriteFileBytes(const std::wstring& path, const std::string& bytes) { return Brisa::WriteWholeFile(path, bytes); }

bool FileExistsAt(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::string ToUtf8(const std::wstring& text) { return Brisa::WideToUtf8(text); }

ChildResult RunChild(const std::wstring& commandLine, const ChildOptions& options) {
  ChildResult result;
  SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
  ScopedHandle readEnd, writeEnd;
  if (options.outputFile.empty()) {
    if (!CreatePipe(readEnd.put(), writeEnd.put(), &inherit, 0)) return result;
    // The pipe was made with both ends inheritable, but the child needs only the write end.
    SetHandleInformation(readEnd.get(), HANDLE_FLAG_INHERIT, 0);
  } else {
    writeEnd.reset(CreateFileW(options.outputFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                               CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!writeEnd.valid()) return result;
  }

  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = writeEnd.get();
  startup.hStdError = writeEnd.get();
  startup.hStdInput = options.inheritInput ? GetStdHandle(STD_INPUT_HANDLE) : nullptr;
  PROCESS_INFORMATION process = {};
  // CreateProcessW may modify the command line in place, so it gets a copy of its own.
  std::wstring mutableLine = commandLine;
  const BOOL started =
      CreateProcessW(nullptr, &mutableLine[0], nullptr, nullptr, TRUE, options.creationFlags, nullptr,
                     options.workingDirectory.empty() ? nullptr : options.workingDirectory.c_str(), &startup, &process);
  // The child holds the only write end now: end of output when it exits.
  writeEnd.reset();
  // The result still holds its defaults here: exit code 0xFFFFFFFF, process id 0 and no output.
  if (!started) return result;
  ScopedHandle processHandle(process.hProcess), threadHandle(process.hThread);
  result.processId = process.dwProcessId;

  if (!options.outputFile.empty()) {
    AwaitChild(process, options, result);
    result.output = ReadFileBytes(options.outputFile);
    return result;
  }
  // The pipe is drained while the child runs. Otherwise a child that writes more than the pipe
  // holds would block until the time limit ended it.
  std::thread reader([&] {
    char chunk[4096];
    DWORD got = 0;
    while (::ReadFile(readEnd.get(), chunk, sizeof(chunk), &got, nullptr) && got > 0) result.output.append(chunk, got);
  });
  AwaitChild(process, options, result);
  // ReadFile ends the loop once every write end is closed. The join must come before the return,
  // because the thread appends to result.output.
  reader.join();
  return result;
}

ChildResult RunChild(const std::wstring& commandLine, const std::wstring& workingDirectory, DWORD timeoutMs) {
  ChildOptions options;
  options.workingDirectory = workingDirectory;
  options.timeoutMs = timeoutMs;
  return RunChild(commandLine, options);
}

std::wstring ThisProcessLogPath() {
  wchar_t program[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, program, MAX_PATH - 1);
  std::wstring name(program);
  name = name.substr(name.find_last_of(L'\\') + 1);
  name.resize(name.find_last_of(L'.'));
  return TestProgramDirectory() + L"log\\" + name + L"_" + std::to_wstring(GetCurrentProcessId()) + L".log";
}

void RemoveStaleProcessLog() {
  const std::wstring path = ThisProcessLogPath();
  DeleteFileW(path.c_str());
  // Cuts the 4 characters of ".log" to name the second file: "unit_42.log" becomes
  // "unit_42.1.log".
  DeleteFileW((path.substr(0, path.size() - 4) + L".1.log").c_str());
}

std::string ThisProcessLogText() { return ReadFileBytes(ThisProcessLogPath()); }

// Files appear as name=bytes and folders as name/{content}, each followed by a space: a file "a"
// holding "hi" and an empty folder "d" can give "a=hi d/{} ". A folder that cannot be searched
// gives empty text.
std::string FolderSnapshot(const std::wstring& folder) {
  std::string text;
  WIN32_FIND_DATAW entry;
  HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return text;
  do {
    const std::wstring name = entry.cFileName;
    // Following "." would enter the same folder again without end, and ".." would leave it.
    if (name == L"." || name == L"..") continue;
    const std::wstring child = folder + L"\\" + name;
    text += ToUtf8(name);
    text += (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? "/{" + FolderSnapshot(child) + "} "
                                                                 : "=" + ReadFileBytes(child) + " ";
  } while (FindNextFileW(search, &entry));
  FindClose(search);
  return text;
}
