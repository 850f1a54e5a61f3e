#pragma once
// What the update's flows ask of the system, behind one interface: the
// clock, the process list, window and mutex look-ups, starting a program.
// Production passes SystemEnvironment(); tests pass a scripted one, so a
// flow's waits and scans can be played without a real process or a real
// second of waiting.
#include <windows.h>

#include <string>

#include "util/ProcessLaunch.h"
#include "util/ScopedHandle.h"

namespace Brisa {

class UpdateEnvironment {
 public:
  virtual ~UpdateEnvironment() = default;

  // Milliseconds since the system started (GetTickCount).
  virtual DWORD TickCount() = 0;
  // The full path of the program this process runs (the launcher).
  virtual std::wstring OwnProgramPath() = 0;
  // The first running process whose main module is path (ignoring case),
  // opened for waiting; empty when none.
  virtual ScopedHandle FindProcessByModulePath(const wchar_t* path) = 0;
  // Waits up to waitMs for the process to end; true when it has.
  virtual bool WaitForProcessEnd(HANDLE process, DWORD waitMs) = 0;
  // True when a process runs from the executable at path (full path).
  virtual bool IsProgramRunning(const wchar_t* path) = 0;
  // Asks every background downloader of directory to leave (its windows,
  // then its mutex) and terminates one that stays (BkgDownloaderControl.h).
  virtual void CloseBkgDownloader(const wchar_t* directory) = 0;
  // Starts programPath with commandLine (util/ProcessLaunch.h).
  virtual BOOL StartProgram(const wchar_t* programPath, const wchar_t* commandLine,
                            const ProcessLaunchOptions& options, LaunchedProcess* launched) = 0;
};

// The real system; one for the module's life.
UpdateEnvironment& SystemEnvironment();

}  // namespace Brisa
