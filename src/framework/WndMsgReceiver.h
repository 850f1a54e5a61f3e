#pragma once
// A hidden top-level window owned by an object: any thread posts to it, and
// the thread that created it receives every message in OnWindowMessage.
#include <windows.h>

namespace Brisa {

class WndMsgReceiver {
 public:
  WndMsgReceiver(const WndMsgReceiver&) = delete;
  WndMsgReceiver& operator=(const WndMsgReceiver&) = delete;

  // Called on the window's thread for every message the window receives.
  virtual LRESULT OnWindowMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) = 0;

  // Creates the window on the calling thread. Without a name the window is
  // called "VEXO_CORE_WND_<address of this object>". Answers m_bCreated.
  [[nodiscard]] BOOL CreateMessageWindow(const wchar_t* name);
  // Answers 1 when no window remains (destroying fails on another thread).
  BOOL DestroyMessageWindow();

  HWND MessageWindow() const { return m_hWnd; }
  // Posts to the window from any thread; FALSE when there is no window.
  [[nodiscard]] BOOL PostToMessageWindow(UINT message, WPARAM wParam, LPARAM lParam) const;

 protected:
  WndMsgReceiver() = default;
  // Not virtual: owners are destroyed through their component base.
  ~WndMsgReceiver();

  HWND m_hWnd = nullptr;
  BOOL m_bCreated = FALSE;
  WNDPROC m_pfnOldWndProc = nullptr;

 private:
  static LRESULT CALLBACK ReceiverWindowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
};

}  // namespace Brisa
