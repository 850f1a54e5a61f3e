/*
 * Finds a launcher window by class and owning process, then reads and operates its controls with
 * window messages that cross the process boundary. Attach or AttachToProgram must succeed first,
 * since they set the window handle that the other members start from. Both, like the later waits,
 * go through one polling loop that retests a condition. Reads are sent with a time limit and fall
 * back to an empty or -1 result, while clicks and closing are posted and return before the
 * launcher has handled them.
 */
#include "LauncherDriver.h"

#include <commctrl.h>

#include <algorithm>

#include "util/ScopedHandle.h"

namespace {

constexpr DWORD kPollMs = 20;
// Limits each message, not a whole call: ListItems sends two per item, so a slow launcher can hold
// it for longer than this.
constexpr UINT kSendTimeoutMs = 5000;
constexpr wchar_t kMessageBoxClass[] = L"BrisaUILibDialog";

struct WindowSearch {
  const wchar_t* className;
  DWORD processId;
  HWND found;
  const std::wstring* program = nullptr;  // set: the process's executable, and processId is the one to skip
};

// Returns an empty string when the process cannot be opened or its path does not fit in MAX_PATH,
// so such a process never matches a non-empty program path.
std::wstring ProcessProgram(DWORD processId) {
  const Brisa::ScopedHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
  if (!process) return std::wstring();
  wchar_t path[MAX_PATH] = {};
  DWORD size = MAX_PATH;
  const BOOL known = QueryFullProcessImageNameW(process.get(), 0, path, &size);
  return known ? std::wstring(path, size) : std::wstring();
}

// processId has two meanings: without a program it is the process to accept, with 0 accepting any;
// with a program it is the one process to reject.
bool IsWanted(const WindowSearch& search, DWORD processId) {
  if (search.program == nullptr) return search.processId == 0 || search.processId == processId;
  return processId != search.processId && _wcsicmp(ProcessProgram(processId).c_str(), search.program->c_str()) == 0;
}

BOOL CALLBACK FindVisibleWindow(HWND window, LPARAM context) {
  auto* search = reinterpret_cast<WindowSearch*>(context);
  wchar_t className[64] = {};
  GetClassNameW(window, className, 63);
  DWORD processId = 0;
  GetWindowThreadProcessId(window, &processId);
  // The class is compared first, so the process lookup in IsWanted runs only for visible windows
  // of the right class.
  if (wcscmp(className, search->className) == 0 && IsWindowVisible(window) && IsWanted(*search, processId)) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

HWND FindVisible(const wchar_t* className, DWORD processId) {
  WindowSearch search = {className, processId, nullptr};
  EnumWindows(&FindVisibleWindow, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

struct ButtonSearch {
  const std::wstring* text;
  HWND found;
};

BOOL CALLBACK FindButtonByText(HWND child, LPARAM context) {
  auto* search = reinterpret_cast<ButtonSearch*>(context);
  std::wstring text = WindowText(child);
  // Drops the mnemonic marks, so a button whose text is "&OK" is found as "OK".
  text.erase(std::remove(text.begin(), text.end(), L'&'), text.end());
  if (text == *search->text && IsWindowVisible(child)) {
    search->found = child;
    return FALSE;
  }
  return TRUE;
}

// Tests the condition before the clock, so a timeout of 0 still gives one try. A condition that
// blocks on a slow message can overrun the deadline.
bool PollUntil(const std::function<bool()>& condition, DWORD timeoutMs) {
  const ULONGLONG deadline = GetTickCount64() + timeoutMs;
  for (;;) {
    if (condition()) return true;
    if (GetTickCount64() >= deadline) return false;
    Sleep(kPollMs);
  }
}

}  // namespace

// Sends WM_GETTEXT itself because GetWindowText does not read a control's text in another process.
// An empty result can mean either no text or no reply in time.
std::wstring WindowText(HWND window) {
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, kSendTimeoutMs, &length)) return L"";
  // The extra character holds the terminating null, which the copied count leaves out: "Play"
  // needs a buffer of 5 and is cut back to 4.
  std::wstring text(length + 1, L'\0');
  DWORD_PTR copied = 0;
  if (!SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(&text[0]), SMTO_ABORTIFHUNG,
                           kSendTimeoutMs, &copied))
    return L"";
  text.resize(copied);
  return text;
}

bool LauncherDriver::Attach(DWORD processId, DWORD timeoutMs) {
  m_processId = processId;
  m_window = nullptr;
  // The condition stores each search result, so m_window stays null after a timeout.
  return PollUntil([this] { return (m_window = FindVisible(launcher::kWindowClass, m_processId)) != nullptr; },
                   timeoutMs);
}

bool LauncherDriver::AttachToProgram(const std::wstring& program, DWORD exceptProcessId, DWORD timeoutMs) {
  m_window = nullptr;
  WindowSearch search = {launcher::kWindowClass, exceptProcessId, nullptr, &program};
  // The result of EnumWindows is dropped because it is also FALSE when the callback stops at a
  // match; only search.found tells success.
  if (!PollUntil([&search] { return EnumWindows(&FindVisibleWindow, reinterpret_cast<LPARAM>(&search)), search.found != nullptr; },
                 timeoutMs))
    return false;
  m_window = search.found;
  GetWindowThreadProcessId(m_window, &m_processId);
  return true;
}

std::wstring LauncherDriver::Title() const { return WindowText(m_window); }

std::wstring LauncherDriver::Text(int id) const {
  HWND control = Control(id);
  return control != nullptr ? WindowText(control) : std::wstring();
}

// Returns -1 when the control is missing or does not answer, which keeps failure apart from
// position 0.
int LauncherDriver::Progress() const {
  DWORD_PTR position = 0;
  HWND control = Control(launcher::kProgressId);
  if (control == nullptr ||
      !SendMessageTimeoutW(control, PBM_GETPOS, 0, 0, SMTO_ABORTIFHUNG, kSendTimeoutMs, &position))
    return -1;
  return static_cast<int>(position);
}

bool LauncherDriver::Enabled(int id) const {
  HWND control = Control(id);
  return control != nullptr && IsWindowEnabled(control);
}

bool LauncherDriver::Visible(int id) const {
  HWND control = Control(id);
  return control != nullptr && IsWindowVisible(control);
}

std::vector<std::wstring> LauncherDriver::ListItems(int id) const {
  std::vector<std::wstring> items;
  HWND list = Control(id);
  DWORD_PTR count = 0;
  if (list == nullptr || !SendMessageTimeoutW(list, LB_GETCOUNT, 0, 0, SMTO_ABORTIFHUNG, kSendTimeoutMs, &count))
    return items;
  // LB_ERR is -1, a huge count once unsigned, so it is ruled out before any item is read.
  for (DWORD_PTR i = 0; i < count && count != static_cast<DWORD_PTR>(LB_ERR); ++i) {
    DWORD_PTR length = 0;
    SendMessageTimeoutW(list, LB_GETTEXTLEN, i, 0, SMTO_ABORTIFHUNG, kSendTimeoutMs, &length);
    std::wstring item(length + 1, L'\0');
    DWORD_PTR copied = 0;
    SendMessageTimeoutW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(&item[0]), SMTO_ABORTIFHUNG, kSendTimeoutMs,
                        &copied);
    // An item that cannot be read stays in the result as an empty string, so later items keep
    // their positions.
    item.resize(copied == static_cast<DWORD_PTR>(LB_ERR) ? 0 : copied);
    items.push_back(item);
  }
  return items;
}

void LauncherDriver::Click(int id) const {
  HWND control = Control(id);
  if (control != nullptr) PostMessageW(control, BM_CLICK, 0, 0);
}

void LauncherDriver::Close() const { PostMessageW(m_window, WM_CLOSE, 0, 0); }

bool LauncherDriver::WaitFor(const std::function<bool()>& condition, DWORD timeoutMs) const {
  return PollUntil(condition, timeoutMs);
}

bool LauncherDriver::WaitForStatus(const std::wstring& part, DWORD timeoutMs) const {
  return PollUntil([this, &part] { return Status().find(part) != std::wstring::npos; }, timeoutMs);
}

HWND LauncherDriver::WaitForMessageBox(DWORD timeoutMs) const {
  HWND box = nullptr;
  DWORD processId = m_processId;
  // After Attach(0, ...) the stored id is 0, which would match a box of any process, so the
  // window's real owner is looked up.
  if (processId == 0) GetWindowThreadProcessId(m_window, &processId);
  PollUntil([&box, processId] { return (box = FindVisible(kMessageBoxClass, processId)) != nullptr; }, timeoutMs);
  return box;
}

// The text must match exactly, including case. True means that the click was posted, not that the
// box has closed.
bool LauncherDriver::PressBoxButton(HWND box, const std::wstring& text) {
  ButtonSearch search = {&text, nullptr};
  EnumChildWindows(box, &FindButtonByText, reinterpret_cast<LPARAM>(&search));
  if (search.found == nullptr) return false;
  PostMessageW(search.found, BM_CLICK, 0, 0);
  return true;
}
