// The caller-side helpers: plain text in, markup into the module's message
// box (reached through the factory, as any caller reaches it), answer out.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "DebugOutputCapture.h"
#include "DialogDriver.h"
#include "MessageBoxFixture.h"
#include "framework/BrisaPtr.h"
#include "messagebox/MessageBoxHelpers.h"

namespace {

// The factory and the module are loaded before a test starts its user
// thread: under Wine a thread's first window call can wait for the loader
// while the main thread is loading a library, and the test would stall.
class MessageBoxHelpers : public ::testing::Test {
 protected:
  void SetUp() override {
    Brisa::TBrisaPtr<Brisa::IVexoMessageBox, 1> warmUp;
    ASSERT_TRUE(warmUp) << "the factory gives no message box";
  }
};

struct Seen {
  std::wstring markup;
  std::wstring caption;
  HWND owner = nullptr;
  std::wstring button3;
};

Seen LookAndPress(const Dialog& dialog, const wchar_t* button) {
  Seen seen;
  seen.markup = dialog.Text(L"RichTextBox_Text");
  seen.caption = dialog.Text(L"Static_Caption");
  seen.owner = dialog.Owner();
  seen.button3 = dialog.Text(L"Button_3");
  dialog.Click(button);
  return seen;
}

TEST_F(MessageBoxHelpers, PlainTextReachesTheBoxAsMarkup) {
  DebugOutputCapture debugOutput;
  Seen seen;
  DialogUser user([&](const Dialog& dialog) { seen = LookAndPress(dialog, L"Button_Cancel"); });
  EXPECT_EQ(IDCANCEL, Brisa::ShowMessageBoxNoParent(L"first\nsecond\nthird", L"Three lines", MB_OKCANCEL));
  EXPECT_EQ(L"<font>first<br>second<br>third</font>", seen.markup);
  EXPECT_EQ(L"Three lines", seen.caption);
  EXPECT_EQ(nullptr, seen.owner);
  EXPECT_TRUE(debugOutput.Contains("VexoMessageBoxImpl : first\nsecond\nthird")) << debugOutput.Text();
}

TEST_F(MessageBoxHelpers, TextWithALinkIsNotWrapped) {
  Seen seen;
  DialogUser user([&](const Dialog& dialog) { seen = LookAndPress(dialog, L"Button_Ok"); });
  EXPECT_EQ(IDYES, Brisa::ShowMessageBox(nullptr, L"Read <a href=\"http://127.0.0.1:9/\">this</a>\nfirst", L"",
                                         MB_YESNO));
  EXPECT_EQ(L"Read <a href=\"http://127.0.0.1:9/\">this</a><br>first", seen.markup);
}

TEST_F(MessageBoxHelpers, ShowMessageBoxUsesTheDefaultParentAndNoParentDoesNot) {
  CoreModule module;
  auto* box = module.CreateAs<Brisa::IVexoMessageBox>(Brisa::IVexoMessageBox::kComponentId);
  ASSERT_NE(nullptr, box);
  HWND parent = CreateWindowExW(0, L"STATIC", L"parent", WS_POPUP | WS_VISIBLE, 50, 40, 800, 500, nullptr, nullptr,
                                nullptr, nullptr);
  EXPECT_TRUE(box->SetDefaultParentWindow(parent));
  box->Release(FALSE);
  Seen withDefault, without;
  {
    DialogUser user([&](const Dialog& dialog) { withDefault = LookAndPress(dialog, L"Button_Ok"); });
    EXPECT_EQ(IDOK, Brisa::ShowMessageBox(nullptr, L"over the parent", L"", MB_OK));
  }
  {
    DialogUser user([&](const Dialog& dialog) { without = LookAndPress(dialog, L"Button_Ok"); });
    EXPECT_EQ(IDOK, Brisa::ShowMessageBoxNoParent(L"alone", L"", MB_OK));
  }
  DestroyWindow(parent);
  EXPECT_EQ(parent, withDefault.owner);
  EXPECT_EQ(nullptr, without.owner);
}

TEST_F(MessageBoxHelpers, TheExtendedHelperAnswersTheButtonNumber) {
  Seen seen;
  DialogUser user([&](const Dialog& dialog) { seen = LookAndPress(dialog, L"Button_3"); });
  EXPECT_EQ(3, Brisa::ShowMessageBoxEx(nullptr, L"Pick\none", L"Choice", L"A", L"B", L"C", L"", 3));
  EXPECT_EQ(L"<font>Pick<br>one</font>", seen.markup);
  EXPECT_EQ(L"C", seen.button3);
}

TEST_F(MessageBoxHelpers, ANullTextShowsNothingAndWritesNothing) {
  DebugOutputCapture debugOutput;
  DialogUser guard([](const Dialog& dialog) { dialog.Close(); });
  EXPECT_EQ(0, Brisa::ShowMessageBoxNoParent(nullptr, L"caption", MB_OK));
  EXPECT_EQ(0, Brisa::ShowMessageBox(nullptr, nullptr, L"caption", MB_OK));
  EXPECT_EQ(0, Brisa::ShowMessageBoxEx(nullptr, nullptr, L"caption", L"a", L"b", L"c", L"d", 4));
  guard.StopWaiting();
  EXPECT_FALSE(guard.sawDialog());
  EXPECT_FALSE(debugOutput.Contains("VexoMessageBoxImpl"));
}

TEST_F(MessageBoxHelpers, LongTextsAreShownWhole) {
  std::wstring text;
  for (int i = 0; i < 150; ++i) text += L"line " + std::to_wstring(i) + L"\n";  // about 1,300 characters
  Seen seen;
  DialogUser user([&](const Dialog& dialog) { seen = LookAndPress(dialog, L"Button_Ok"); });
  EXPECT_EQ(IDOK, Brisa::ShowMessageBoxNoParent(text.c_str(), L"", MB_OK));
  std::wstring expected = text;
  for (size_t at = expected.find(L'\n'); at != std::wstring::npos; at = expected.find(L'\n', at))
    expected.replace(at, 1, L"<br>");
  EXPECT_EQ(L"<font>" + expected + L"</font>", seen.markup);
}

}  // namespace

namespace {

// Texts that once stalled the dialog: each one is shown, cut to the shown
// bound with an ellipsis, and the box answers as usual.
TEST_F(MessageBoxHelpers, HostileTextsAreShownCutAndTheBoxStillAnswers) {
  struct Case {
    const char* name;
    std::wstring text;
    bool cut;  // false: the markup shows nothing of it
  } cases[] = {
      {"one word of 20,000 letters", std::wstring(20000, L'x'), true},
      // The brackets run into the closing tag of the helper's <font>: one
      // long unknown tag, which shows nothing.
      {"32,000 opening brackets", std::wstring(32000, L'<'), false},
      {"32,000 ampersands", std::wstring(32000, L'&'), true},
      {"20,000 letters in short words", [] {
         std::wstring text;
         while (text.size() < 20000) text += L"word ";
         return text;
       }(), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::wstring shown;
    DialogUser user([&](const Dialog& dialog) {
      shown = dialog.ShownText(L"RichTextBox_Text");
      dialog.Click(L"Button_Ok");
    });
    EXPECT_EQ(IDOK, Brisa::ShowMessageBoxNoParent(c.text.c_str(), L"", MB_OK));
    EXPECT_TRUE(user.sawDialog());
    EXPECT_LE(shown.size(), 2001u);
    if (c.cut) {
      ASSERT_FALSE(shown.empty());
      EXPECT_EQ(shown.back(), L'\u2026');
    }
  }
}

TEST_F(MessageBoxHelpers, ATextWithinTheBoundIsShownWithoutAnEllipsis) {
  std::wstring shown;
  DialogUser user([&](const Dialog& dialog) {
    shown = dialog.ShownText(L"RichTextBox_Text");
    dialog.Click(L"Button_Ok");
  });
  EXPECT_EQ(IDOK, Brisa::ShowMessageBoxNoParent(L"Two &amp; three<br>lines", L"", MB_OK));
  EXPECT_EQ(shown, L"Two & three\nlines");
}

}  // namespace
