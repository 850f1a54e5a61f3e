#include "gamefixer/CheckListProgress.h"

#include <cwchar>

namespace Brisa {
namespace {

// Slots are used in turn, so a window that lags behind by fewer messages
// than there are slots still reads the text each message was posted with.
constexpr size_t kProgressSlots = 32;

// Built on first use and never destroyed: messages may still point at the
// slots while the module shuts down.
struct ProgressText {
  ProgressText() { InitializeCriticalSection(&lock); }
  CRITICAL_SECTION lock;
  size_t next = 0;
  wchar_t slots[kProgressSlots][kCheckListProgressChars] = {};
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
    wchar_t* text = progress.slots[progress.next];
    progress.next = (progress.next + 1) % kProgressSlots;
    _snwprintf(text, kCheckListProgressChars - 1, L"Reading file information:%s", path);
    text[kCheckListProgressChars - 1] = L'\0';
    PostMessageW(window, kCheckListProgressMessage, reinterpret_cast<WPARAM>(text), 0);
  }
  Sleep(0);
}

void PostCheckListEnd(HWND window) {
  if (window != nullptr) PostMessageW(window, kCheckListProgressMessage, 0, 1);
}

std::wstring CopyCheckListProgressText(WPARAM wParam) {
  ProgressText& progress = Shared();
  for (const wchar_t* slot : progress.slots) {
    if (wParam != reinterpret_cast<WPARAM>(slot)) continue;
    Locked locked(progress);
    return slot;
  }
  return std::wstring();
}

}  // namespace Brisa
