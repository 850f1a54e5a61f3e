// The message box through the DLL, with real dialogs of the stand-in
// user-interface library, pressed the way a user presses them.
#include <windows.h>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "DialogDriver.h"
#include "MessageBoxFixture.h"

namespace {

enum class Press { kOkClick, kOkEnter, kCancelClick, kCancelEnter, kCloseClick, kWindowClose };

// Carries out one press on the running dialog. Clicks and Enter name a button of the layout, while
// kWindowClose goes to the window itself and needs no button.
void Perform(const Dialog& dialog, Press press) {
  switch (press) {
    case Press::kOkClick: dialog.Click(L"Button_Ok"); break;
    case Press::kOkEnter: dialog.PressEnter(L"Button_Ok"); break;
    case Press::kCancelClick: dialog.Click(L"Button_Cancel"); break;
    case Press::kCancelEnter: dialog.PressEnter(L"Button_Cancel"); break;
    case Press::kCloseClick: dialog.Click(L"Button_Close"); break;
    case Press::kWindowClose: dialog.Close(); break;
  }
}

struct StandardCase {
  UINT type;
  Press press;
  int answer;
};

void PrintTo(Press press, std::ostream* out) {
  // Indexed by the enumerator's value, so the names must keep the order of Press. A new enumerator
  // needs its name at the same position, or the lookup reads the wrong entry or runs past the end.
  static const char* const kNames[] = {"OkClick", "OkEnter", "CancelClick", "CancelEnter", "CloseClick",
                                       "WindowClose"};
  *out << kNames[static_cast<int>(press)];
}

// GoogleTest finds this overload by argument-dependent lookup and uses it to describe a parameter.
// The type is printed in hexadecimal, so MB_YESNO | MB_ICONQUESTION reads 0x24; std::dec is
// restored because the answer that follows is decimal.
void PrintTo(const StandardCase& c, std::ostream* out) {
  *out << "uType 0x" << std::hex << c.type << std::dec << ", ";
  PrintTo(c.press, out);
  *out << " -> " << c.answer;
}

class StandardAnswers : public MessageBoxTest, public ::testing::WithParamInterface<StandardCase> {};

TEST_P(StandardAnswers, TheButtonThatEndedTheBoxGivesTheAnswer) {
  const StandardCase c = GetParam();
  // The DialogUser has to exist before DoModal, which returns only when the box has ended; nothing
  // after that call could still press a button.
  DialogUser user([&](const Dialog& dialog) { Perform(dialog, c.press); });
  EXPECT_EQ(c.answer, m_box->DoModal(nullptr, L"Is everything in order?", L"Check", c.type, FALSE));
  EXPECT_TRUE(user.sawDialog());
}

// Ending the box without a choice depends on the type: with MB_OK it gives 0, with MB_YESNO and
// MB_YESNOCANCEL it gives IDNO, even though the latter type has a cancel answer. Button_Ok and
// Button_Cancel stand for the first and second answer of a type, so for MB_ABORTRETRYIGNORE they
// give IDABORT and IDRETRY.
INSTANTIATE_TEST_SUITE_P(
    Types, StandardAnswers,
    ::testing::Values(StandardCase{MB_OK, Press::kOkClick, IDOK}, StandardCase{MB_OK, Press::kCloseClick, 0},
                      StandardCase{MB_OK, Press::kWindowClose, 0}, StandardCase{MB_OK, Press::kOkEnter, IDOK},
                      StandardCase{MB_OKCANCEL, Press::kOkClick, IDOK},
                      StandardCase{MB_OKCANCEL, Press::kCancelClick, IDCANCEL},
                      StandardCase{MB_OKCANCEL, Press::kCancelEnter, IDCANCEL},
                      StandardCase{MB_ABORTRETRYIGNORE, Press::kOkClick, IDABORT},
                      StandardCase{MB_ABORTRETRYIGNORE, Press::kCancelClick, IDRETRY},
                      StandardCase{MB_YESNOCANCEL, Press::kOkClick, IDYES},
                      StandardCase{MB_YESNOCANCEL, Press::kCloseClick, IDNO},
                      StandardCase{MB_YESNO | MB_ICONQUESTION, Press::kOkEnter, IDYES},
                      StandardCase{MB_YESNO | MB_ICONQUESTION, Press::kWindowClose, IDNO},
                      StandardCase{MB_RETRYCANCEL, Press::kOkClick, IDRETRY},
                      StandardCase{MB_RETRYCANCEL, Press::kCancelClick, IDCANCEL},
                      StandardCase{MB_OK | MB_ICONHAND, Press::kOkClick, IDOK},
                      StandardCase{MB_OK | MB_ICONASTERISK, Press::kOkClick, IDOK}));

TEST_F(MessageBoxTest, APressFromATimerInsideTheModalLoopEndsTheBox) {
  TimerUser user([](const Dialog& dialog) { dialog.Click(L"Button_Cancel"); });
  EXPECT_EQ(IDCANCEL, m_box->DoModal(nullptr, L"Timer", L"", MB_OKCANCEL, FALSE));
  EXPECT_TRUE(user.sawDialog());
}

TEST_F(MessageBoxTest, EnterOnTheTextDoesNotEndTheBox) {
  std::wstring titleAfterEnter;
  DialogUser user([&](const Dialog& dialog) {
    dialog.PressEnterNow(L"RichTextBox_Text");
    titleAfterEnter = dialog.Title();  // empty once the window is gone
    // The box has survived Enter at this point, so a real press is needed to let DoModal return.
    dialog.Click(L"Button_Ok");
  });
  EXPECT_EQ(IDOK, m_box->DoModal(nullptr, L"Enter here does nothing", L"", MB_OK, FALSE));
  EXPECT_FALSE(titleAfterEnter.empty());
}

TEST_F(MessageBoxTest, RejectedTypesAnswerSixWithoutADialog) {
  // 6 and 15 lie above MB_RETRYCANCEL (5), 0x50 lies above MB_ICONASTERISK (0x40), and the last
  // three set bits outside the button and icon fields.
  for (UINT type : {6u, 15u, 0x50u, 0x100u, 0x1000u, 0x40000u}) {
    // Should a dialog appear against expectation, the guard closes it, so the test fails instead
    // of waiting in DoModal for good.
    DialogUser guard([](const Dialog& dialog) { dialog.Close(); });
    // 6 is also the value of IDYES, so the number alone does not prove a refusal. The check that
    // no dialog was seen does.
    EXPECT_EQ(6, m_box->DoModal(nullptr, L"text", L"caption", type, FALSE)) << "uType " << type;
    guard.StopWaiting();
    EXPECT_FALSE(guard.sawDialog()) << "uType " << type;
  }
}

class LayoutRootTest : public MessageBoxTest {
 protected:
  // The base SetUp comes first because it creates the box that takes the root path.
  void SetUp() override {
    MessageBoxTest::SetUp();
    m_box->SetRootPath(m_root.path().c_str());
  }
  TestLayoutRoot m_root;
};

// What a dialog looked like while it was up. The window is gone once DoModal returns, so a test
// fills this inside the DialogUser callback and checks it afterwards.
struct SeenBox {
  std::wstring layout;
  std::wstring caption;
  std::wstring markup;
  bool icon = false;
  RECT rect = {};
  HWND owner = nullptr;
  bool ownerEnabled = true;
};

SeenBox Look(const Dialog& dialog) {
  SeenBox seen;
  // The window title is the layout's file name only below a TestLayoutRoot, whose copies are
  // captioned that way. The caption a user sees is the separate Static_Caption control.
  seen.layout = dialog.Title();
  seen.caption = dialog.Text(L"Static_Caption");
  seen.markup = dialog.Text(L"RichTextBox_Text");
  seen.icon = dialog.HasIcon(L"Iconbox_Iditify");
  seen.rect = dialog.Rect();
  seen.owner = dialog.Owner();
  // A box without an owner counts as having an enabled one, so a check for a disabled owner must
  // also ask whether there is an owner.
  seen.ownerEnabled = seen.owner == nullptr || IsWindowEnabled(seen.owner);
  return seen;
}

TEST_F(LayoutRootTest, FiftyThreeCharactersUseTheSmallLayoutAndFiftyFourTheBigOne) {
  const std::wstring short53(53, L'a');
  const std::wstring long54(54, L'a');
  struct {
    // A reference, so short53 and long54 must outlive the table.
    const std::wstring& text;
    Press press;
    const wchar_t* layout;
    int answer;
  } cases[] = {{short53, Press::kOkClick, L"Dlg_ComSmall2", IDYES},
               {long54, Press::kOkClick, L"Dlg_ComBig2", IDYES},
               {long54, Press::kCancelClick, L"Dlg_ComBig2", IDNO}};
  for (const auto& c : cases) {
    SeenBox seen;
    DialogUser user([&](const Dialog& dialog) {
      // Look comes before the press, since the press ends the dialog whose controls are read.
      seen = Look(dialog);
      Perform(dialog, c.press);
    });
    EXPECT_EQ(c.answer, m_box->DoModal(nullptr, c.text.c_str(), L"Sizes", MB_YESNO | MB_ICONQUESTION, FALSE));
    EXPECT_EQ(c.layout, seen.layout);
    EXPECT_EQ(c.text, seen.markup);
    EXPECT_TRUE(seen.icon) << "the catalog's question image";
  }
}

TEST_F(LayoutRootTest, TheIconNameFollowsTheIconBits) {
  // The test catalog knows only "question": every other icon name finds no image.
  for (UINT type : {MB_OK, MB_ICONHAND, MB_ICONEXCLAMATION, MB_ICONASTERISK, MB_ICONQUESTION}) {
    SeenBox seen;
    DialogUser user([&](const Dialog& dialog) {
      seen = Look(dialog);
      dialog.Click(L"Button_Ok");
    });
    EXPECT_EQ(IDOK, m_box->DoModal(nullptr, L"icon", L"", type, FALSE));
    // A name that finds no image only leaves the icon out. The box is still shown and still
    // answers IDOK, which the check above confirms for all five types.
    EXPECT_EQ(type == MB_ICONQUESTION, seen.icon) << "uType " << type;
  }
}

TEST_F(LayoutRootTest, StandardCaptionIsTheCallersOrTheLayoutsOwn) {
  struct {
    const wchar_t* caption;
    // "Vexo" is the text the layout gives Static_Caption. The test root rewrites only the first
    // matching window caption, so this control keeps its shipped text, and an empty or null
    // caption argument leaves it standing.
    const wchar_t* shown;
  } cases[] = {{L"Update failed", L"Update failed"}, {L"", L"Vexo"}, {nullptr, L"Vexo"}};
  for (const auto& c : cases) {
    SeenBox seen;
    DialogUser user([&](const Dialog& dialog) {
      seen = Look(dialog);
      dialog.Click(L"Button_Ok");
    });
    m_box->DoModal(nullptr, L"caption", c.caption, MB_OK, FALSE);
    EXPECT_EQ(L"Dlg_ComSmall1", seen.layout);
    EXPECT_EQ(c.shown, seen.caption);
  }
}

// With no dialog to press, the box answers as if the first button had been chosen: IDOK for MB_OK,
// IDRETRY for MB_RETRYCANCEL. The caller cannot tell this from a real press, so the log is the
// only trace of the failure.
TEST_F(LayoutRootTest, AMissingOrBrokenLayoutAnswersTheFirstAnswerWithoutADialog) {
  struct {
    const char* content;
    const char* logged;
  } cases[] = {
      {"<Layout><Window caption=\"x\" x=\"1\" y=\"1\" width=\"10\" height=\"10\"/>", "Dlg_ComSmall1.tpf"},
      {"<Layout><Control name=\"Button_Ok\" type=\"button\" x=\"0\" y=\"0\" width=\"9\" height=\"9\"/></Layout>",
       "there is no <Window> element"},
      {"<Layout><Window caption=\"x\" x=\"1\" y=\"1\" width=\"wide\" height=\"10\"/></Layout>",
       "attribute width is not a number"},
      {"<Layout><Window caption=\"x\" x=\"1\" y=\"1\" width=\"10\" height=\"10\"/>"
       "<Control name=\"A\" type=\"slider\" x=\"0\" y=\"0\" width=\"9\" height=\"9\"/></Layout>",
       "unknown type"},
  };
  for (const auto& c : cases) {
    m_root.WriteLayout(L"Dlg_ComSmall1.tpf", c.content);
    DialogUser guard([](const Dialog& dialog) { dialog.Close(); });
    EXPECT_EQ(IDOK, m_box->DoModal(nullptr, L"broken", L"", MB_OK, FALSE));
    guard.StopWaiting();
    EXPECT_FALSE(guard.sawDialog());
    const std::string log = LogText();
    EXPECT_NE(std::string::npos, log.find("[UILib] cannot load the layout")) << log;
    EXPECT_NE(std::string::npos, log.find(c.logged)) << log;
  }
  // The 60 characters below exceed the 53 that fit the small layout, and MB_RETRYCANCEL has two
  // buttons, so the next call needs exactly the file deleted here.
  DeleteFileW((m_root.path() + L"\\ui\\Layout\\Dlg_ComBig2.tpf").c_str());
  EXPECT_EQ(IDRETRY, m_box->DoModal(nullptr, std::wstring(60, L'x').c_str(), L"", MB_RETRYCANCEL, FALSE));
  EXPECT_NE(std::string::npos, LogText().find("the file cannot be opened"));
}

TEST_F(LayoutRootTest, RootPathsOf520CharactersAreIgnored) {
  const std::wstring tooLong(520, L'r');
  m_box->SetRootPath(tooLong.c_str());  // ignored: the test root stays
  SeenBox seen;
  {
    // The inner block ends this DialogUser before the guard further down starts to wait for a
    // dialog of its own.
    DialogUser user([&](const Dialog& dialog) {
      seen = Look(dialog);
      dialog.Click(L"Button_Ok");
    });
    EXPECT_EQ(IDOK, m_box->DoModal(nullptr, L"root", L"", MB_OKCANCEL, FALSE));
  }
  // Only the copies in the test root carry a file name as window title, so this title proves that
  // the earlier root is still in use.
  EXPECT_EQ(L"Dlg_ComSmall2", seen.layout);

  // 519 characters are taken; no layout can be found below such a root.
  const std::wstring taken = L"C:\\" + std::wstring(516, L'r');
  m_box->SetRootPath(taken.c_str());
  DialogUser guard([](const Dialog& dialog) { dialog.Close(); });
  // IDOK is the first answer of MB_OKCANCEL and comes back without a dialog. That the test layouts
  // are no longer found shows the new root replaced the old one.
  EXPECT_EQ(IDOK, m_box->DoModal(nullptr, L"root", L"", MB_OKCANCEL, FALSE));
  guard.StopWaiting();
  EXPECT_FALSE(guard.sawDialog());
}

struct ExtendedCase {
  UINT type;
  const wchar_t* layout;
  const wchar_t* pressed;  // a button name, or null for the window's close command
  bool enter;
  // The number of the pressed button, or 0 when the box was closed without one.
  int answer;
};

void PrintTo(const ExtendedCase& c, std::ostream* out) {
  *out << "uType " << c.type << ", " << (c.enter ? "Enter on " : "click on ")
       << (c.pressed ? ToUtf8(c.pressed) : std::string("the window's close")) << " -> " << c.answer;
}

class ExtendedAnswers : public LayoutRootTest, public ::testing::WithParamInterface<ExtendedCase> {};

TEST_P(ExtendedAnswers, TheButtonPressedGivesItsNumber) {
  const ExtendedCase c = GetParam();
  SeenBox seen;
  std::wstring buttons[4];
  DialogUser user([&](const Dialog& dialog) {
    seen = Look(dialog);
    // All four buttons are asked for whatever the layout holds. A button the layout lacks reads as
    // "<no control>", so type 2 gives One, Two and twice that marker.
    for (int i = 0; i < 4; ++i) buttons[i] = dialog.Text((L"Button_" + std::to_wstring(i + 1)).c_str());
    if (c.pressed == nullptr) dialog.Close();
    else if (c.enter) dialog.PressEnter(c.pressed);
    else dialog.Click(c.pressed);
  });
  EXPECT_EQ(c.answer, m_box->DoModal_Ex(nullptr, L"Choose", L"Pick one", L"One", L"Two", L"Three", L"Four", c.type,
                                        FALSE));
  EXPECT_EQ(c.layout, seen.layout);
  // A type outside 1 to 4 falls back to the one-button box, so types 0 and 7 both expect only
  // "One".
  const UINT shown = c.type >= 1 && c.type <= 4 ? c.type : 1;
  const wchar_t* expected[] = {L"One", L"Two", L"Three", L"Four"};
  for (UINT i = 0; i < 4; ++i) EXPECT_EQ(i < shown ? expected[i] : L"<no control>", buttons[i]) << i;
}

// The last two rows use types outside the valid range and still expect Dlg_Security1 with a
// working first button. Closing by Button_Close or by the window gives 0, which no numbered button
// can give.
INSTANTIATE_TEST_SUITE_P(
    Types, ExtendedAnswers,
    ::testing::Values(ExtendedCase{1, L"Dlg_Security1", L"Button_1", false, 1},
                      ExtendedCase{2, L"Dlg_Security2", L"Button_2", false, 2},
                      ExtendedCase{2, L"Dlg_Security2", L"Button_2", true, 2},
                      ExtendedCase{3, L"Dlg_Security3", L"Button_3", false, 3},
                      ExtendedCase{4, L"Dlg_Security4", L"Button_4", false, 4},
                      ExtendedCase{4, L"Dlg_Security4", L"Button_1", true, 1},
                      ExtendedCase{4, L"Dlg_Security4", L"Button_Close", false, 0},
                      ExtendedCase{3, L"Dlg_Security3", nullptr, false, 0},
                      ExtendedCase{0, L"Dlg_Security1", L"Button_1", false, 1},
                      ExtendedCase{7, L"Dlg_Security1", L"Button_1", false, 1}));

TEST_F(LayoutRootTest, ExtendedTypeOutsideOneToFourIsLogged) {
  for (UINT type : {7u, 2u}) {
    // Button_1 exists in the one-button layout that type 7 falls back to as well as in the layout
    // of type 2, so the same press ends both boxes.
    DialogUser user([](const Dialog& dialog) { dialog.Click(L"Button_1"); });
    EXPECT_EQ(1, m_box->DoModal_Ex(nullptr, L"t", L"", L"a", L"b", L"c", L"d", type, FALSE));
  }
  const std::string log = LogText();
  EXPECT_NE(std::string::npos, log.find("[CVexoMessageBox::DoModal_Ex] uType = 7")) << log;
  EXPECT_EQ(std::string::npos, log.find("[CVexoMessageBox::DoModal_Ex] uType = 2")) << log;
}

TEST_F(LayoutRootTest, ExtendedCaptionIsPrefixedWithTheProjectName) {
  // No project name is configured beside the test program: the caption
  // begins with the blank that separates it.
  struct {
    const wchar_t* caption;
    const wchar_t* shown;
  } cases[] = {{L"", L" Notice"}, {nullptr, L" Notice"}, {L"Sign in", L" Sign in"}};
  // An empty or null caption is replaced by "Notice" before the prefix is added, so all three
  // cases start with the blank.
  for (const auto& c : cases) {
    SeenBox seen;
    DialogUser user([&](const Dialog& dialog) {
      seen = Look(dialog);
      dialog.Click(L"Button_1");
    });
    EXPECT_EQ(1, m_box->DoModal_Ex(nullptr, L"t", c.caption, L"a", L"b", L"c", L"d", 1, FALSE));
    EXPECT_EQ(c.shown, seen.caption);
  }
}

// A top-level window for the box to sit on, at a known place.
class ParentWindow {
 public:
  ParentWindow() {
    // STATIC is a window class Windows registers itself, so none has to be registered here. A
    // popup's position is in screen coordinates, and the expected box positions are computed from
    // this 100 and 80.
    m_window = CreateWindowExW(0, L"STATIC", L"parent", WS_POPUP | WS_VISIBLE, 100, 80, 900, 600, nullptr, nullptr,
                               nullptr, nullptr);
  }
  // DestroyWindow works only on the thread that created the window, so the object must be
  // destroyed where it was constructed.
  ~ParentWindow() { DestroyWindow(m_window); }
  HWND get() const { return m_window; }

 private:
  HWND m_window;
};

TEST_F(LayoutRootTest, DefaultParentPlacesTheBoxOverTheStoredWindow) {
  ParentWindow parent;
  ASSERT_NE(nullptr, parent.get());
  EXPECT_TRUE(m_box->SetDefaultParentWindow(parent.get()));
  // Dlg_ComSmall1 lies at (310, 235) from its parent's top-left corner.
  struct {
    HWND given;
    BOOL useDefault;
    HWND owner;
    LONG left, top;
  } cases[] = {{nullptr, TRUE, parent.get(), 410, 315},
               {nullptr, FALSE, nullptr, 310, 235},
               {parent.get(), FALSE, parent.get(), 410, 315}};
  for (const auto& c : cases) {
    SeenBox seen;
    DialogUser user([&](const Dialog& dialog) {
      seen = Look(dialog);
      dialog.Click(L"Button_Ok");
    });
    EXPECT_EQ(IDOK, m_box->DoModal(c.given, L"placed", L"", MB_OK, c.useDefault));
    EXPECT_EQ(c.left, seen.rect.left);
    EXPECT_EQ(c.top, seen.rect.top);
    EXPECT_EQ(c.owner, seen.owner);
    EXPECT_FALSE(c.owner != nullptr && seen.ownerEnabled) << "the owner is disabled while the box is up";
    // DoModal has returned by now, so the owner that was disabled during the box must accept input
    // again.
    EXPECT_TRUE(IsWindowEnabled(parent.get()));
  }
  // The extended box finds the same default parent.
  SeenBox seen;
  DialogUser user([&](const Dialog& dialog) {
    seen = Look(dialog);
    dialog.Click(L"Button_2");
  });
  // Type 2 builds only two buttons, so the third and fourth labels may be empty.
  EXPECT_EQ(2, m_box->DoModal_Ex(nullptr, L"t", L"", L"a", L"b", L"", L"", 2, TRUE));
  EXPECT_EQ(parent.get(), seen.owner);
}

TEST_F(LayoutRootTest, ADefaultParentStoredByOneBoxServesAnother) {
  ParentWindow parent;
  EXPECT_TRUE(m_box->SetDefaultParentWindow(parent.get()));
  auto* other = m_module.CreateAs<Brisa::IVexoMessageBox>(Brisa::IVexoMessageBox::kComponentId);
  ASSERT_NE(nullptr, other);
  // The second box is told its root but never its parent, so the owner seen below can only come
  // from what m_box stored.
  other->SetRootPath(m_root.path().c_str());
  SeenBox seen;
  {
    DialogUser user([&](const Dialog& dialog) {
      seen = Look(dialog);
      dialog.Click(L"Button_Ok");
    });
    EXPECT_EQ(IDOK, other->DoModal(nullptr, L"shared", L"", MB_OK, TRUE));
  }
  // TearDown releases only m_box, so a second component has to be released by the test that
  // created it.
  other->Release(FALSE);
  EXPECT_EQ(parent.get(), seen.owner);
}

}  // namespace
