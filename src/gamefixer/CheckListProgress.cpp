#include "gamefixer/CheckListProgress.h"

#include <cwchar>

namespace Brisa {
namespace {

// Built on first use and never destroyed: messages may still point at the
// buffer while the module shuts down.
struct ProgressText {
  ProgressText() { InitializeCriticalSection(&lock); }
  CRITICAL_SECTION lock;
  wchar_t text[kCheckListProgressChars] = {};
};

ProgressText& Shared() {
  static ProgressText* shared = new ProgressText();
  return *shared;
}

class Locked {
 public:
  explicit Locked(ProgressText& progress) : m_lock(progress.lock) { EnterCriticalSection(&m_lock); }
  ~Locked() { LeaveCriticalSection(&m_lock); }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;

 private:
  CRITICAL_SECTION& m_lock;
};

}  // namespace

HWND FindCheckListProgressWindow() { return FindWindowW(L"static", L"VEXO20_CHECKWND"); }

void PostCheckListProgress(HWND window, const wchar_t* path) {
  if (window == nullptr) return;
  ProgressText& progress = Shared();
  {
    Locked locked(progress);
    _snwprintf(progress.text, kCheckListProgressChars - 1, L"Reading file information:%s", path);
    progress.text[kCheckListProgressChars - 1] = L'\0';
    PostMessageW(window, kCheckListProgressMessage, reinterpret_cast<WPARAM>(progress.text), 0);
  }
  Sleep(0);
}

void PostCheckListEnd(HWND window) {
  if (window != nullptr) PostMessageW(window, kCheckListProgressMessage, 0, 1);
}

std::wstring CopyCheckListProgressText(WPARAM wParam) {
  ProgressText& progress = Shared();
  if (wParam != reinterpret_cast<WPARAM>(progress.text)) return std::wstring();
  Locked locked(progress);
  return progress.text;
}

}  // namespace Brisa
