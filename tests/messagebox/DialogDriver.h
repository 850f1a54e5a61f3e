#pragma once
// Drives the dialogs of the stand-in user-interface library the way a user
// does: finds the dialog window of the thread that runs its modal loop and
// clicks buttons, presses Enter or closes the window, through messages to
// the real control windows.
#include <windows.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

class Dialog {
 public:
  explicit Dialog(HWND window) : m_window(window) {}

  HWND window() const { return m_window; }
  // The layout's window caption (the window's own title).
  std::wstring Title() const;
  RECT Rect() const;
  HWND Owner() const { return GetWindow(m_window, GW_OWNER); }
  // The window of the control with that layout name, null when absent.
  HWND Control(const wchar_t* name) const;
  // The control's window text (for the rich-text control: its markup).
  std::wstring Text(const wchar_t* name) const;
  // What the rich-text control shows of its markup (line breaks as "\n").
  std::wstring ShownText(const wchar_t* name) const;
  bool HasIcon(const wchar_t* name) const;
  // The focused control's layout name (empty when none).
  std::wstring FocusedControl() const;

  // A click on the button (BM_CLICK: the button's own press and release).
  void Click(const wchar_t* name) const;
  // Enter pressed while the control has the keyboard.
  void PressEnter(const wchar_t* name) const;
  // The same, handled by the dialog before this returns.
  void PressEnterNow(const wchar_t* name) const;
  // The window's close command (Alt+F4).
  void Close() const;
  // A click on the link of the rich-text control; false when it has none.
  bool ClickLink(int index) const;

 private:
  HWND m_window;
};

// The visible dialog of a thread, or null.
HWND FindDialog(DWORD threadId);

// Runs script on a second thread as soon as a dialog of the calling thread is
// visible (at most timeoutMs later). The destructor waits for the thread.
class DialogUser {
 public:
  explicit DialogUser(std::function<void(const Dialog&)> script, DWORD timeoutMs = 15000);
  ~DialogUser();
  DialogUser(const DialogUser&) = delete;
  DialogUser& operator=(const DialogUser&) = delete;

  // Stops waiting for a dialog (for calls that must not show one).
  void StopWaiting() { m_stop = true; }
  bool sawDialog() const { return m_saw; }

 private:
  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_saw{false};
  std::wstring m_problem;  // written by the thread, read after it has ended
  std::thread m_thread;
};

// The same from a timer of the calling thread: the script runs inside the
// dialog's modal loop. One at a time.
class TimerUser {
 public:
  explicit TimerUser(std::function<void(const Dialog&)> script);
  ~TimerUser();
  TimerUser(const TimerUser&) = delete;
  TimerUser& operator=(const TimerUser&) = delete;
  bool sawDialog() const { return m_saw; }

 private:
  static void CALLBACK OnTimer(HWND, UINT, UINT_PTR, DWORD);
  UINT_PTR m_timer = 0;
  std::function<void(const Dialog&)> m_script;
  bool m_saw = false;
};
