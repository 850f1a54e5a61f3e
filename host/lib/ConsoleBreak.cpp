#include "ConsoleBreak.h"

namespace {

std::atomic<ConsoleBreak*> g_instance{nullptr};

}  // namespace

ConsoleBreak::ConsoleBreak()
    : m_requested(CreateEventW(nullptr, TRUE, FALSE, nullptr)), m_done(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
  g_instance.store(this);
  SetConsoleCtrlHandler(&ConsoleBreak::OnControl, TRUE);
}

ConsoleBreak::~ConsoleBreak() {
  SetConsoleCtrlHandler(&ConsoleBreak::OnControl, FALSE);
  g_instance.store(nullptr);
  // A handler still holding a close lets the process end now.
  Done();
}

void ConsoleBreak::Done() { SetEvent(m_done.get()); }

BOOL WINAPI ConsoleBreak::OnControl(DWORD type) {
  ConsoleBreak* self = g_instance.load();
  if (self == nullptr) return FALSE;
  const bool interrupt = type == CTRL_C_EVENT || type == CTRL_BREAK_EVENT;
  int expected = 0;
  self->m_exitCode.compare_exchange_strong(expected, interrupt ? kInterruptedExitCode : kHangUpExitCode);
  SetEvent(self->m_requested.get());
  // Returning from a close, log-off or shutdown ends the process: it waits
  // for the owner to finish stopping.
  if (!interrupt) WaitForSingleObject(self->m_done.get(), kCloseGraceMs);
  return TRUE;
}
