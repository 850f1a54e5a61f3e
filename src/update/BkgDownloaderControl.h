#pragma once
// Control of the separate background downloader ("BackgroundDownloader.exe"
// beside the launcher), which must be gone before an update goes on because
// both work on the same files. It publishes itself by the mutex
// "BKGDOWNLOADER" and a hidden "static" window named after the launcher's
// directory (MakeBkgWindowName), and leaves when that window receives 0x8889.
//
// Contract, for the whole helper:
// - A process is asked to leave first (0x8889 to its windows) and polled
//   5 times 300 ms apart; only a process still running after that is
//   terminated, and only when its main module is the background downloader
//   of the launcher's directory. A window of another program that happens to
//   carry the name is left alone.
// - The launcher never holds the mutex: it is opened only to see whether it
//   exists, and closed again at once.
// - Everything runs on the caller's thread, which blocks while it polls (up
//   to 1.5 s per process).
#include <windows.h>

#include "util/EmptyClass.h"

namespace Brisa {

constexpr wchar_t kBkgDownloaderProgram[] = L"BackgroundDownloader.exe";
constexpr wchar_t kBkgDownloaderMutex[] = L"BKGDOWNLOADER";
constexpr wchar_t kBkgDownloaderWindowClass[] = L"static";
constexpr wchar_t kBkgDownloaderWindowSuffix[] = L"VEXO_BKGDLOADER";
constexpr UINT kBkgDownloaderExitMessage = 0x8889;
constexpr DWORD kBkgDownloaderExitPolls = 5;
constexpr DWORD kBkgDownloaderPollMs = 300;
constexpr DWORD kBkgWaitTimerKey = 1;
constexpr UINT kBkgWaitTimerMs = 3000;

namespace detail {
BOOL MakeBkgWindowName(const wchar_t* directory, wchar_t* output, size_t capacity);
BOOL MakeBkgDownloaderPath(const wchar_t* directory, wchar_t* output, size_t capacity);
BOOL CloseBkgDownloader(const wchar_t* directory);
BOOL IsProcessRunningByPath(const wchar_t* path);
HANDLE FindProcessByNormalizedPath(const wchar_t* path);
BOOL IsProcessStillActive(HANDLE process);
}  // namespace detail

template <typename C>
class BkgDloaderhelper {
 public:
  // "<directory text>_VEXO_BKGDLOADER" for the executable directory: every
  // separator turned into '$', only the last 30 characters of a longer text.
  static BOOL MakeBkgWindowName(wchar_t* output, size_t capacity) {
    return detail::MakeBkgWindowName(EmptyClass::GetExeDir(), output, capacity);
  }
  // Asks every background downloader of the executable directory to leave
  // and terminates one that stays; 1 when every termination that was needed
  // succeeded (also when none was running).
  static BOOL CloseBkgDownloader() { return detail::CloseBkgDownloader(EmptyClass::GetExeDir()); }
  // 1 when a process runs from the executable at `path` (full path).
  static BOOL IsProcessRunningByPath(const wchar_t* path) { return detail::IsProcessRunningByPath(path); }
  // A process whose main module is `path` (normalised: lower case,
  // backslashes), opened with all access; null when none. The caller closes it.
  static HANDLE FindProcessByNormalizedPath(const wchar_t* path) {
    return detail::FindProcessByNormalizedPath(path);
  }
  // 1 while the process has not ended; 0 for null or an ended process.
  static BOOL IsProcessStillActive(HANDLE process) { return detail::IsProcessStillActive(process); }
};

}  // namespace Brisa
