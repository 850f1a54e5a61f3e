/*
 * Finds the dialog of a thread, reads and works its controls through window messages, and runs a
 * test's script on it. Dialog wraps the window handle and looks controls up by the layout name
 * stored as a window property. DialogUser polls for the box from a second thread, while TimerUser
 * looks for it from a timer on the thread that runs the modal loop. Either one must exist before
 * the call that shows the box, because that call blocks until the box is answered. Clicks are
 * posted, so the script goes on before the dialog has handled them.
 */
#include "DialogDriver.h"

#include <gtest/gtest.h>

#include "uilib/UILibAutomation.h"

namespace {

struct ControlSearch {
  const wchar_t* name;
  HWND found;
};

// EnumChildWindows also visits nested children, so a control inside a panel is found. FALSE ends
// the search, so the first of several equal names wins.
BOOL CALLBACK FindNamedChild(HWND child, LPARAM context) {
  auto* search = reinterpret_cast<ControlSearch*>(context);
  auto* name = static_cast<const wchar_t*>(GetPropW(child, BrisaFactory::kUIControlNameProperty));
  if (name != nullptr && wcscmp(name, search->name) == 0) {
    search->found = child;
    return FALSE;
  }
  return TRUE;
}

// A user acts on a box once it is up: shown and taking input. It need not be
// the active window: parallel test processes take the foreground from one
// another, as other programs do on a desktop.
bool IsReady(HWND window) { return IsWindowVisible(window) && IsWindowEnabled(window); }

bool IsDialogWindow(HWND window) {
  wchar_t className[64] = {};
  GetClassNameW(window, className, 63);
  return wcscmp(className, BrisaFactory::kUIDialogClass) == 0;
}

BOOL CALLBACK FindReadyDialog(HWND window, LPARAM context) {
  if (IsDialogWindow(window) && IsReady(window)) {
    *reinterpret_cast<HWND*>(context) = window;
    return FALSE;
  }
  return TRUE;
}

// Unlike FindReadyDialog this accepts a disabled box, which is what remains to be closed when the
// wait has run out.
BOOL CALLBACK FindShownDialog(HWND window, LPARAM context) {
  if (IsDialogWindow(window) && IsWindowVisible(window)) {
    *reinterpret_cast<HWND*>(context) = window;
    return FALSE;
  }
  return TRUE;
}

// A timer procedure gets no pointer to its object, so OnTimer finds it here. A second live
// TimerUser would take the place of the first.
TimerUser* g_timerUser;

}  // namespace

HWND FindDialog(DWORD threadId) {
  HWND found = nullptr;
  EnumThreadWindows(threadId, &FindReadyDialog, reinterpret_cast<LPARAM>(&found));
  return found;
}

std::wstring Dialog::Title() const {
  wchar_t text[512] = {};
  GetWindowTextW(m_window, text, 511);
  return text;
}

RECT Dialog::Rect() const {
  RECT rect = {};
  GetWindowRect(m_window, &rect);
  return rect;
}

HWND Dialog::Control(const wchar_t* name) const {
  ControlSearch search = {name, nullptr};
  EnumChildWindows(m_window, &FindNamedChild, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

std::wstring Dialog::Text(const wchar_t* name) const {
  HWND control = Control(name);
  // The marker differs from an empty text, so a missing control cannot pass for an empty one.
  if (control == nullptr) return L"<no control>";
  const int length = GetWindowTextLengthW(control);
  // One extra element holds the terminating null: for "OK" the buffer is 3 long and is cut back to
  // 2.
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  GetWindowTextW(control, &text[0], length + 1);
  text.resize(static_cast<size_t>(length));
  return text;
}

std::wstring Dialog::ShownText(const wchar_t* name) const {
  HWND control = Control(name);
  if (control == nullptr) return L"<no control>";
  // Asked without a buffer, the control answers the length; the second call fills the buffer.
  const LRESULT length = SendMessageW(control, BrisaFactory::kUIRichTextGetShownText, 0, 0);
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  SendMessageW(control, BrisaFactory::kUIRichTextGetShownText, text.size(), reinterpret_cast<LPARAM>(&text[0]));
  text.resize(static_cast<size_t>(length));
  return text;
}

bool Dialog::HasIcon(const wchar_t* name) const {
  HWND control = Control(name);
  return control != nullptr && SendMessageW(control, STM_GETICON, 0, 0) != 0;
}

std::wstring Dialog::FocusedControl() const {
  // The call fails unless the structure's size is set. It asks about the dialog's thread, since
  // GetFocus knows only the caller's own.
  GUITHREADINFO info = {sizeof(info)};
  if (!GetGUIThreadInfo(GetWindowThreadProcessId(m_window, nullptr), &info) || info.hwndFocus == nullptr)
    return L"";
  auto* name = static_cast<const wchar_t*>(GetPropW(info.hwndFocus, BrisaFactory::kUIControlNameProperty));
  return name != nullptr ? name : L"";
}

void Dialog::Click(const wchar_t* name) const {
  HWND control = Control(name);
  // The button presses and releases itself in one go, so no change of the
  // active window in between can cancel the press.
  if (control != nullptr) PostMessageW(control, BM_CLICK, 0, 0);
}

void Dialog::PressEnter(const wchar_t* name) const {
  HWND control = Control(name);
  if (control == nullptr) return;
  // The key data holds repeat count 1 and Enter's scan code 0x1C; the release also sets the two
  // top bits, for a key that was down and goes up.
  PostMessageW(control, WM_KEYDOWN, VK_RETURN, 0x001C0001);
  PostMessageW(control, WM_KEYUP, VK_RETURN, 0xC01C0001);
}

void Dialog::PressEnterNow(const wchar_t* name) const {
  HWND control = Control(name);
  if (control == nullptr) return;
  DWORD_PTR answer = 0;
  // The time limit keeps a dialog that hangs on another thread from blocking the test for more
  // than 5 seconds a message.
  SendMessageTimeoutW(control, WM_KEYDOWN, VK_RETURN, 0x001C0001, SMTO_NORMAL, 5000, &answer);
  SendMessageTimeoutW(control, WM_KEYUP, VK_RETURN, 0xC01C0001, SMTO_NORMAL, 5000, &answer);
}

void Dialog::Close() const { PostMessageW(m_window, WM_CLOSE, 0, 0); }

bool Dialog::ClickLink(int index) const {
  HWND text = Control(L"RichTextBox_Text");
  RECT link = {};
  if (text == nullptr ||
      !SendMessageW(text, BrisaFactory::kUIRichTextGetLinkRect, static_cast<WPARAM>(index),
                    reinterpret_cast<LPARAM>(&link)))
    return false;
  // The middle of the link: x from 10 to 50 and y from 4 to 20 give the point 30, 12.
  const LPARAM at = MAKELPARAM((link.left + link.right) / 2, (link.top + link.bottom) / 2);
  PostMessageW(text, WM_LBUTTONDOWN, MK_LBUTTON, at);
  PostMessageW(text, WM_LBUTTONUP, 0, at);
  return true;
}

DialogUser::DialogUser(std::function<void(const Dialog&)> script, DWORD timeoutMs) {
  // Taken outside the lambda, where it would be the id of the new thread.
  const DWORD uiThread = GetCurrentThreadId();
  HANDLE started = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  m_thread = std::thread([this, uiThread, timeoutMs, script, started] {
    // The thread's first window call sets it up for windows, which under
    // Wine can wait for the loader: done here, while the test thread waits,
    // it cannot meet a library load of the test thread.
    FindDialog(uiThread);
    SetEvent(started);
    const DWORD start = GetTickCount();
    // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is 32
    // ms.
    while (!m_stop && GetTickCount() - start < timeoutMs) {
      if (HWND window = FindDialog(uiThread)) {
        m_saw = true;
        Sleep(50);  // the time a user takes to react
        script(Dialog(window));
        return;
      }
      Sleep(20);
    }
    // A box that never became ready is closed, so that the test fails
    // instead of waiting for ever.
    HWND shown = nullptr;
    EnumThreadWindows(uiThread, &FindShownDialog, reinterpret_cast<LPARAM>(&shown));
    if (shown != nullptr) {
      GUITHREADINFO info = {sizeof(info)};
      GetGUIThreadInfo(uiThread, &info);
      wchar_t text[160];
      _snwprintf(text, 159, L"a dialog was shown but never took input (active %p, focus %p, dialog %p)",
                 static_cast<void*>(info.hwndActive), static_cast<void*>(info.hwndFocus), static_cast<void*>(shown));
      // _snwprintf writes no terminator when the text fills the buffer.
      text[159] = L'\0';
      m_problem = text;
      PostMessageW(shown, WM_CLOSE, 0, 0);
    }
  });
  WaitForSingleObject(started, INFINITE);
  CloseHandle(started);
}

DialogUser::~DialogUser() {
  // The join comes first: the thread uses the members until it ends, and m_problem has no lock.
  if (m_thread.joinable()) m_thread.join();
  if (!m_problem.empty()) ADD_FAILURE() << std::string(m_problem.begin(), m_problem.end());
}

TimerUser::TimerUser(std::function<void(const Dialog&)> script) : m_script(std::move(script)) {
  g_timerUser = this;
  m_timer = SetTimer(nullptr, 0, 50, &TimerUser::OnTimer);
}

TimerUser::~TimerUser() {
  if (m_timer != 0) KillTimer(nullptr, m_timer);
  g_timerUser = nullptr;
}

void CALLBACK TimerUser::OnTimer(HWND, UINT, UINT_PTR, DWORD) {
  TimerUser* self = g_timerUser;
  if (self == nullptr || self->m_saw) return;
  HWND window = FindDialog(GetCurrentThreadId());
  if (window == nullptr) return;
  // Marked and stopped before the script runs, because a script that lets messages through could
  // otherwise be entered again by the next tick.
  self->m_saw = true;
  KillTimer(nullptr, self->m_timer);
  self->m_timer = 0;
  self->m_script(Dialog(window));
}
