/*
 * Waits on the message queue in slices of at most 20 ms, so a condition that no message announces
 * is still looked at again soon.
 */
#include "MessagePump.h"

namespace {

void PumpOnce(DWORD waitMs) {
  MsgWaitForMultipleObjects(0, nullptr, FALSE, waitMs, QS_ALLINPUT);
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

}  // namespace

bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs) {
  const ULONGLONG deadline = GetTickCount64() + timeoutMs;
  // The condition is asked first, so one that already holds succeeds even with timeoutMs 0.
  while (!done()) {
    const ULONGLONG now = GetTickCount64();
    if (now >= deadline) return false;
    PumpOnce(static_cast<DWORD>(deadline - now < 20 ? deadline - now : 20));
  }
  return true;
}

void PumpFor(DWORD ms) {
  PumpUntil([] { return false; }, ms);
}
