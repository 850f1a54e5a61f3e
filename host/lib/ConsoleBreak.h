#pragma once
// Ctrl+C, Ctrl+Break and a closed console, turned from the system's handler
// thread into an event the user-interface thread waits on beside its
// messages, so that a command ends its work the way the component stops and
// not in the middle of it.
//
//   ConsoleBreak consoleBreak;              // installs the handler
//   ... MsgWaitForMultipleObjects(1, &consoleBreak.event(), ...) ...
//   if (consoleBreak.requested()) return consoleBreak.exitCode();
//
// A closed console (or a log-off or shutdown) ends the process once the
// handler returns: the handler holds it until the owner is done (Done, or
// the destructor), for at most kCloseGraceMs. One instance at a time.
#include <windows.h>

#include <atomic>

#include "util/ScopedHandle.h"

class ConsoleBreak {
 public:
  static constexpr int kInterruptedExitCode = 130;   // Ctrl+C or Ctrl+Break, as shells give it
  static constexpr int kHangUpExitCode = 129;        // the console was closed
  static constexpr DWORD kCloseGraceMs = 4500;       // the system ends the process after about 5 s

  ConsoleBreak();
  ~ConsoleBreak();
  ConsoleBreak(const ConsoleBreak&) = delete;
  ConsoleBreak& operator=(const ConsoleBreak&) = delete;

  // Signalled (manual reset) once a break arrived.
  HANDLE event() const { return m_requested.get(); }
  bool requested() const { return WaitForSingleObject(m_requested.get(), 0) == WAIT_OBJECT_0; }
  // 130 for Ctrl+C and Ctrl+Break, 129 for a closed console; 0 before any break.
  int exitCode() const { return m_exitCode.load(); }
  // The owner has finished what it does on a break: a held close may end the process.
  void Done();

 private:
  static BOOL WINAPI OnControl(DWORD type);

  Brisa::ScopedHandle m_requested;
  Brisa::ScopedHandle m_done;
  std::atomic<int> m_exitCode{0};
};
