#pragma once
// Handing an owned object to a window's thread through a posted message.
//
// Contract:
// - PostOwnedPayload moves the payload into the message's WPARAM. When the
//   post succeeds the receiver owns it and takes it back with
//   TakeOwnedPayload<T> in its handler; when it fails the payload is
//   destroyed at once and the last error of PostMessageW is kept.
// - A message that carries a payload must always be taken: the window that
//   receives such messages drains the ones still queued before it goes
//   (DrainOwnedPayloads<T>, on the window's own thread), so no payload is
//   leaked and none reaches a handler after its owner has gone.
// - One message number carries one payload type, always.
#include <windows.h>

#include <cstddef>
#include <memory>

namespace Brisa {

template <typename T>
[[nodiscard]] BOOL PostOwnedPayload(HWND window, UINT message, std::unique_ptr<T> payload, LPARAM lParam = 0) {
  if (window == nullptr || payload == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!PostMessageW(window, message, reinterpret_cast<WPARAM>(payload.get()), lParam)) {
    const DWORD error = GetLastError();
    payload.reset();
    SetLastError(error);
    return FALSE;
  }
  payload.release();  // the receiver takes it over
  return TRUE;
}

// The payload posted with a message; null for a WPARAM of 0.
template <typename T>
[[nodiscard]] std::unique_ptr<T> TakeOwnedPayload(WPARAM wParam) {
  return std::unique_ptr<T>(reinterpret_cast<T*>(wParam));
}

// Removes the next queued message of this number for window (on the window's
// thread). PeekMessage hands out WM_QUIT whatever its filter asks for, once
// nothing that matches the filter is queued: the quit belongs to the thread's
// own message loop (the host's, or the one a component ends on purpose), so it
// goes back to the queue with its exit code and the search ends.
inline bool TakeQueuedMessage(HWND window, UINT message, MSG* queued) {
  if (!PeekMessageW(queued, window, message, message, PM_REMOVE)) return false;
  if (queued->message != WM_QUIT) return true;
  PostQuitMessage(static_cast<int>(queued->wParam));
  return false;
}

// Removes the queued messages of this number for window (called on the
// window's thread) and destroys their payloads; answers how many there were.
template <typename T>
size_t DrainOwnedPayloads(HWND window, UINT message) {
  if (window == nullptr) return 0;
  size_t drained = 0;
  MSG queued;
  while (TakeQueuedMessage(window, message, &queued)) {
    TakeOwnedPayload<T>(queued.wParam).reset();
    ++drained;
  }
  return drained;
}

}  // namespace Brisa
