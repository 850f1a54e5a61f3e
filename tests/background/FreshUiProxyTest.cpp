// The freshness proxy of BrisaFact.dll: Command11 tells the process's own
// user-interface windows to reload, and nobody else.
#include <gtest/gtest.h>

#include <string>

#include "MessagePump.h"
#include "StandInFixture.h"
#include "vexo/FreshUiNotice.h"
#include "interfaces/IFreshUiProxy.h"

namespace {

// A hidden window whose title is built from a process id and whose procedure counts the reload
// messages it gets. The case opens one for this process and one for another id, then compares the
// number Command11 answers with the notices that arrive once messages are pumped.
class NoticeWindow {
 public:
  explicit NoticeWindow(DWORD processId) {
    wchar_t title[64] = {};
    // At most 63 characters are written into the zeroed 64, so the text stays terminated even if
    // it fills the limit.
    _snwprintf(title, 63, Brisa::kFreshUiHostWindowFormat, static_cast<unsigned>(processId));
    m_window = CreateWindowExW(0, L"static", title, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    // Set before the procedure is replaced, because Proc uses this pointer without checking it.
    SetWindowLongPtrW(m_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetWindowLongPtrW(m_window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Proc));
  }
  ~NoticeWindow() { DestroyWindow(m_window); }
  bool valid() const { return m_window != nullptr; }
  int notices = 0;

 private:
  static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == Brisa::kFreshUiReloadMessage)
      ++reinterpret_cast<NoticeWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA))->notices;
    return DefWindowProcW(window, message, wParam, lParam);
  }
  HWND m_window = nullptr;
};

TEST(FreshUiProxy, Command11NoticesTheProcessInterfaceWindowsAndAnswersHowMany) {
  StandInTest::Component<Brisa::IFreshUiProxy> proxy;
  ASSERT_TRUE(proxy);
  EXPECT_EQ(proxy->Command11(), 0) << "no interface listens";

  NoticeWindow own(GetCurrentProcessId());
  NoticeWindow otherTitle(GetCurrentProcessId() + 4);
  ASSERT_TRUE(own.valid() && otherTitle.valid());
  EXPECT_EQ(proxy->Command11(), 1);
  EXPECT_EQ(proxy->Command11(), 1);
  ASSERT_TRUE(PumpUntil([&] { return own.notices == 2; }, 5000));
  PumpFor(50);  // no third notice may follow
  EXPECT_EQ(own.notices, 2);
  EXPECT_EQ(otherTitle.notices, 0);
}

}  // namespace
