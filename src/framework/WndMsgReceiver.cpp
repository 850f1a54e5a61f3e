#include "framework/WndMsgReceiver.h"

#include <cwchar>

#include "util/FixedBuffer.h"

namespace Brisa {
namespace {

constexpr size_t kWindowNameChars = 255;

// SetWindowLongPtrW may answer 0 as a valid former value; only a last error
// then tells a failure.
bool SetWindowLongChecked(HWND hWnd, int index, LONG_PTR value, LONG_PTR* former) {
  SetLastError(0);
  const LONG_PTR result = SetWindowLongPtrW(hWnd, index, value);
  if (former != nullptr) *former = result;
  return result != 0 || GetLastError() == 0;
}

}  // namespace

WndMsgReceiver::~WndMsgReceiver() {
  if (m_bCreated) DestroyMessageWindow();
}

BOOL WndMsgReceiver::CreateMessageWindow(const wchar_t* name) {
  if (m_bCreated) return m_bCreated;
  wchar_t windowName[kWindowNameChars + 1] = {};
  if (name != nullptr) {
    CopyCut(windowName, name);  // at most kWindowNameChars characters
  } else {
    _snwprintf(windowName, kWindowNameChars, L"VEXO_CORE_WND_%u",
               static_cast<unsigned>(reinterpret_cast<UINT_PTR>(this)));
  }

  HWND hWnd = CreateWindowExW(0, L"static", windowName, 0, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                              CW_USEDEFAULT, nullptr, nullptr, nullptr, nullptr);
  if (hWnd == nullptr) return FALSE;

  LONG_PTR oldProc = 0;
  const bool subclassed =
      SetWindowLongChecked(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ReceiverWindowProc), &oldProc);
  const bool attached = subclassed && SetWindowLongChecked(hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this), nullptr);
  if (!attached) {
    DestroyWindow(hWnd);
    return FALSE;
  }
  m_pfnOldWndProc = reinterpret_cast<WNDPROC>(oldProc);
  ShowWindow(hWnd, SW_HIDE);
  UpdateWindow(hWnd);
  m_hWnd = hWnd;
  m_bCreated = TRUE;
  return m_bCreated;
}

BOOL WndMsgReceiver::DestroyMessageWindow() {
  // A window already gone (its thread ended) leaves nothing to destroy.
  if (m_hWnd == nullptr || !IsWindow(m_hWnd)) {
    m_hWnd = nullptr;
    m_bCreated = FALSE;
    m_pfnOldWndProc = nullptr;
    return TRUE;
  }
  // Only the window's own thread can destroy it; keep it working otherwise.
  if (GetWindowThreadProcessId(m_hWnd, nullptr) != GetCurrentThreadId()) return FALSE;
  // Detach first, so no message of the dying window reaches a half-destroyed
  // owner.
  if (m_pfnOldWndProc != nullptr) {
    SetWindowLongPtrW(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnOldWndProc));
    SetWindowLongPtrW(m_hWnd, GWLP_USERDATA, 0);
    m_pfnOldWndProc = nullptr;
  }
  if (!DestroyWindow(m_hWnd)) return FALSE;
  m_hWnd = nullptr;
  m_bCreated = FALSE;
  return TRUE;
}

BOOL WndMsgReceiver::PostToMessageWindow(UINT message, WPARAM wParam, LPARAM lParam) const {
  if (m_hWnd == nullptr) return FALSE;
  return PostMessageW(m_hWnd, message, wParam, lParam);
}

LRESULT CALLBACK WndMsgReceiver::ReceiverWindowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* receiver = reinterpret_cast<WndMsgReceiver*>(GetWindowLongPtrW(hWnd, GWLP_USERDATA));
  if (receiver != nullptr) receiver->OnWindowMessage(hWnd, message, wParam, lParam);
  return DefWindowProcW(hWnd, message, wParam, lParam);
}

}  // namespace Brisa
