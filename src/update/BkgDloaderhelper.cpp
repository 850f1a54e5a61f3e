// The process side of the background downloader control (BkgDownloaderControl.h).
#include <windows.h>

#include <psapi.h>
#include <tlhelp32.h>

#include <cwchar>
#include <vector>

#include "framework/Log.h"
#include "update/BkgDownloaderControl.h"
#include "util/EmptyClass.h"
#include "util/ProcessHelp.h"
#include "util/ScopedHandle.h"

namespace Brisa {
namespace detail {
namespace {

struct BkgDloaderLog;
using Log = TLogHelp<BkgDloaderLog, 0>;

constexpr DWORD kAllAccess = 0x1F0FFF;
constexpr size_t kTextChars = 520;
constexpr size_t kModuleChars = 260;

// The normalised path of the process's main module; false when unreadable.
bool ReadMainModulePath(HANDLE process, wchar_t* path, size_t capacity) {
  if (GetModuleFileNameExW(process, nullptr, path, static_cast<DWORD>(capacity)) == 0) return false;
  return EmptyClass::NormalizePath(path, capacity) != FALSE;
}

// Every top-level window of the class and name, gathered before any of them
// is asked to go (a window that goes would end a FindWindowEx walk).
std::vector<HWND> FindNamedWindows(const wchar_t* className, const wchar_t* name) {
  std::vector<HWND> windows;
  for (HWND window = FindWindowW(className, name); window != nullptr;
       window = FindWindowExW(nullptr, window, className, name))
    windows.push_back(window);
  return windows;
}

struct WindowSearch {
  DWORD processId;
  int told;
};

BOOL CALLBACK AskWindowIfOwned(HWND window, LPARAM parameter) {
  auto* search = reinterpret_cast<WindowSearch*>(parameter);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner == search->processId && PostMessageW(window, kBkgDownloaderExitMessage, 0, 0)) ++search->told;
  return TRUE;
}

// Posts the exit request to every top-level window of the process; answers
// how many took it.
int AskProcessWindowsToLeave(DWORD processId) {
  WindowSearch search = {processId, 0};
  EnumWindows(&AskWindowIfOwned, reinterpret_cast<LPARAM>(&search));
  return search.told;
}

// Gives an asked process its polls to leave, then terminates it when it is
// still there. False only when a needed termination failed.
bool WaitThenTerminate(HANDLE process, const wchar_t* programPath) {
  for (DWORD poll = 0; poll < kBkgDownloaderExitPolls && IsProcessStillActive(process); ++poll)
    WaitForSingleObject(process, kBkgDownloaderPollMs);  // returns early when it leaves
  if (!IsProcessStillActive(process)) return true;
  if (TerminateProcess(process, 0)) {
    Log::LogTrace(L"Terminate Process %s Success!LastErrorCode = %d", programPath, static_cast<int>(GetLastError()));
    OutputDebugStringW(L"Terminate Process BackDownloadProcess Success!");
    return true;
  }
  Log::LogTrace(L"Terminate Process %s fail!LastErrorCode = %d", programPath, static_cast<int>(GetLastError()));
  return false;
}

bool MutexExists() {
  ScopedHandle mutex(OpenMutexW(MUTEX_ALL_ACCESS, FALSE, kBkgDownloaderMutex));
  return mutex.valid();  // closed again at once: the launcher never holds it
}

}  // namespace

BOOL MakeBkgDownloaderPath(const wchar_t* directory, wchar_t* output, size_t capacity) {
  if (!EmptyClass::FormatText(output, capacity, FALSE, L"%s\\%s", directory != nullptr ? directory : L"",
                        kBkgDownloaderProgram))
    return FALSE;
  return EmptyClass::NormalizePath(output, capacity);
}

BOOL CloseBkgDownloader(const wchar_t* directory) {
  BOOL answer = TRUE;
  wchar_t programPath[kTextChars] = {};
  if (!MakeBkgDownloaderPath(directory, programPath, kTextChars)) {
    Log::LogTrace(L"BkgDownload Process %s exit fail!", programPath);
    return FALSE;
  }

  if (MutexExists()) {
    wchar_t windowName[kTextChars] = {};
    MakeBkgWindowName(directory, windowName, kTextChars);
    for (HWND window : FindNamedWindows(kBkgDownloaderWindowClass, windowName)) {
      DWORD processId = 0;
      GetWindowThreadProcessId(window, &processId);
      if (processId == 0) continue;
      ScopedHandle process(OpenProcess(kAllAccess, FALSE, processId));
      if (!process.valid()) continue;
      wchar_t modulePath[kModuleChars] = {};
      if (!ReadMainModulePath(process.get(), modulePath, kModuleChars) || _wcsicmp(modulePath, programPath) != 0)
        continue;  // another program's window with the same name
      PostMessageW(window, kBkgDownloaderExitMessage, 0, 0);
      if (!WaitThenTerminate(process.get(), programPath)) answer = FALSE;
    }
  }

  // A downloader without its window (or one that the walk missed) is found by
  // its path; it too is asked first, through any window it has.
  if (MutexExists()) {
    ScopedHandle process(FindProcessByNormalizedPath(programPath));
    if (process.valid()) {
      AskProcessWindowsToLeave(GetProcessId(process.get()));
      if (!WaitThenTerminate(process.get(), programPath)) answer = FALSE;
    }
  }

  if (answer) {
    Log::LogTrace(L"BkgDownload Process %s exit success!", programPath);
  } else {
    Log::LogTrace(L"BkgDownload Process %s exit fail!", programPath);
  }
  return answer;
}

// The process helpers' functions (util/ProcessHelp.h) are called directly:
// this file implements a helper in their namespace, with no mix-in of its own.
BOOL IsProcessRunningByPath(const wchar_t* path) {
  if (CheckProcessIsRuningByName_AddShell(path)) return TRUE;
  ScopedHandle process(FindProcessByPath(path));
  return process.valid() ? TRUE : FALSE;
}

HANDLE FindProcessByNormalizedPath(const wchar_t* path) {
  wchar_t fileName[kModuleChars] = {};
  if (path == nullptr || !EmptyClass::GetFileName(path, fileName, kModuleChars)) return nullptr;
  ScopedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot.valid()) return nullptr;
  PROCESSENTRY32W entry;
  entry.dwSize = sizeof(entry);
  for (BOOL more = Process32FirstW(snapshot.get(), &entry); more; more = Process32NextW(snapshot.get(), &entry)) {
    if (_wcsicmp(entry.szExeFile, fileName) != 0) continue;
    ScopedHandle process(OpenProcess(kAllAccess, FALSE, entry.th32ProcessID));
    if (!process.valid()) continue;
    wchar_t modulePath[kModuleChars] = {};
    if (ReadMainModulePath(process.get(), modulePath, kModuleChars) && _wcsicmp(modulePath, path) == 0)
      return process.release();
  }
  return nullptr;
}

BOOL IsProcessStillActive(HANDLE process) {
  if (process == nullptr) return FALSE;
  DWORD exitCode = 0;
  if (!GetExitCodeProcess(process, &exitCode)) {
    Log::LogError(L"GetExitCodeProcess handler 0x%x fail!LastErrorCode= %d", static_cast<unsigned>(
                      reinterpret_cast<UINT_PTR>(process)), static_cast<int>(GetLastError()));
    return FALSE;
  }
  if (exitCode == STILL_ACTIVE) return TRUE;
  Log::LogError(L"GetExitCodeProcess handler 0x%x Success!ExitCode %d",
                static_cast<unsigned>(reinterpret_cast<UINT_PTR>(process)), static_cast<int>(exitCode));
  return FALSE;
}

}  // namespace detail
}  // namespace Brisa
