// session-keeper: keeps the Wine session's desktop open while tests run.
//
//   session-keeper start   starts the keeper (unless one runs) and returns
//                          once it holds the desktop
//   session-keeper stop    ends the keeper and returns once it has gone
//
// Wine closes a desktop one second after its last user leaves, and ends its
// explorer.exe /desktop. The next program that needs a window starts a new
// explorer, which keeps that program's Unix stderr (Wine hands fd 2 to every
// child): under ctest that is the case's output pipe, so the case runs on
// until that explorer ends or its time-out comes. A keeper started before
// the tests, with its output sent away, is a desktop user for the whole run:
// the desktop never closes, and its one explorer holds nothing of a test.
#include <windows.h>

#include <cstdio>
#include <cwchar>

#include "util/ScopedHandle.h"

namespace {

using Brisa::ScopedHandle;

// Held by the keeper for its whole life: whoever waits on it sees it end.
constexpr wchar_t kAliveMutex[] = L"Local\\VexoSessionKeeper.Alive";
constexpr wchar_t kReadyEvent[] = L"Local\\VexoSessionKeeper.Ready";
constexpr wchar_t kStopEvent[] = L"Local\\VexoSessionKeeper.Stop";
// A keeper left behind (make interrupted) lets the session go in the end.
constexpr DWORD kLongestHoldMs = 3 * 60 * 60 * 1000;
constexpr DWORD kStartWaitMs = 60000;

int Hold() {
  ScopedHandle alive(CreateMutexW(nullptr, TRUE, kAliveMutex));
  if (!alive || GetLastError() == ERROR_ALREADY_EXISTS) return 0;  // another keeper holds the desktop
  ScopedHandle stop(CreateEventW(nullptr, TRUE, FALSE, kStopEvent));
  ScopedHandle ready(CreateEventW(nullptr, TRUE, FALSE, kReadyEvent));
  if (!stop || !ready) return 1;
  // Asking for the desktop window makes Wine start the desktop's explorer
  // now, from this process, whose output goes nowhere.
  if (GetDesktopWindow() == nullptr) return 1;
  SetEvent(ready.get());
  WaitForSingleObject(stop.get(), kLongestHoldMs);
  return 0;
}

int Start() {
  ScopedHandle ready(CreateEventW(nullptr, TRUE, FALSE, kReadyEvent));
  if (!ready) return 1;
  if (WaitForSingleObject(ready.get(), 0) == WAIT_OBJECT_0) return 0;  // one runs already
  wchar_t program[MAX_PATH] = {};
  if (GetModuleFileNameW(nullptr, program, MAX_PATH) == 0) return 1;
  wchar_t commandLine[MAX_PATH + 16] = {};
  _snwprintf(commandLine, MAX_PATH + 15, L"\"%s\" hold", program);
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION started = {};
  if (!CreateProcessW(program, commandLine, nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr, nullptr, &startup,
                      &started)) {
    fwprintf(stderr, L"session-keeper: cannot start the keeper (error %lu)\n", GetLastError());
    return 1;
  }
  ScopedHandle process(started.hProcess);
  ScopedHandle thread(started.hThread);
  HANDLE waits[] = {ready.get(), process.get()};
  switch (WaitForMultipleObjects(2, waits, FALSE, kStartWaitMs)) {
    case WAIT_OBJECT_0:
      return 0;
    case WAIT_OBJECT_0 + 1: {
      DWORD exitCode = 1;
      GetExitCodeProcess(process.get(), &exitCode);
      // Another keeper won the race and holds the desktop.
      if (exitCode == 0 && WaitForSingleObject(ready.get(), kStartWaitMs) == WAIT_OBJECT_0) return 0;
      fwprintf(stderr, L"session-keeper: the keeper ended (exit code %lu) before it held the desktop\n", exitCode);
      return 1;
    }
    default:
      fwprintf(stderr, L"session-keeper: the keeper did not hold the desktop within %lu s\n", kStartWaitMs / 1000);
      return 1;
  }
}

int Stop() {
  ScopedHandle alive(OpenMutexW(SYNCHRONIZE, FALSE, kAliveMutex));
  ScopedHandle stop(OpenEventW(EVENT_MODIFY_STATE, FALSE, kStopEvent));
  if (!alive || !stop) return 0;  // none runs
  SetEvent(stop.get());
  const DWORD waited = WaitForSingleObject(alive.get(), kStartWaitMs);
  if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) {
    ReleaseMutex(alive.get());
    return 0;
  }
  fwprintf(stderr, L"session-keeper: the keeper did not end within %lu s\n", kStartWaitMs / 1000);
  return 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc == 2 && wcscmp(argv[1], L"start") == 0) return Start();
  if (argc == 2 && wcscmp(argv[1], L"stop") == 0) return Stop();
  if (argc == 2 && wcscmp(argv[1], L"hold") == 0) return Hold();
  fwprintf(stderr, L"usage: session-keeper start|stop\n");
  return 2;
}
