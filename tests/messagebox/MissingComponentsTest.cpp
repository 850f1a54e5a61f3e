// The message box when the factory cannot supply the process register (991)
// or the user-interface library (186): the module is given a factory that
// hides them.
#include <windows.h>

#include <gtest/gtest.h>

#include "DialogDriver.h"
#include "MessageBoxFixture.h"

namespace {

class MissingComponentTest : public MessageBoxTest {
 protected:
  // Creates the box on a factory that leaves out the given component ids. The order matters: the
  // ids are in the environment before the factory library loads, and the module has its factory
  // before CreateBox asks for the component.
  void Hide(const wchar_t* ids) {
    SetEnvironmentVariableW(L"VEXO_TEST_HIDDEN_COMPONENTS", ids);
    m_factory = LoadLibraryW((TestProgramDirectory() + L"MsgboxHidingFact.dll").c_str());
    ASSERT_NE(nullptr, m_factory);
    m_module.SetFactoryHandle(m_factory);
    CreateBox();
  }
  void SetUp() override {
    // Must be set before the base SetUp, which would otherwise create the box before Hide has
    // replaced the factory.
    m_createInSetUp = false;
    MessageBoxTest::SetUp();
  }
  HMODULE m_factory = nullptr;
};

TEST_F(MissingComponentTest, WithoutTheRegisterTheStandardBoxAnswersSixAndShowsNothing) {
  Hide(L"991");
  for (BOOL useDefault : {FALSE, TRUE}) {
    DialogUser guard([](const Dialog& dialog) { dialog.Close(); });
    EXPECT_EQ(6, m_box->DoModal(nullptr, L"no register", L"", MB_OK, useDefault));
    guard.StopWaiting();
    EXPECT_FALSE(guard.sawDialog());
  }
  // The default parent is kept through the register, so without it there is nowhere to store one
  // and the call reports failure.
  EXPECT_FALSE(m_box->SetDefaultParentWindow(GetDesktopWindow()));
  // The extended box needs only the library.
  DialogUser user([](const Dialog& dialog) { dialog.Click(L"Button_2"); });
  EXPECT_EQ(2, m_box->DoModal_Ex(nullptr, L"still here", L"", L"a", L"b", L"", L"", 2, TRUE));
  EXPECT_TRUE(user.sawDialog());
}

TEST_F(MissingComponentTest, WithoutTheLibraryNeitherBoxShowsAnything) {
  Hide(L"186");
  DialogUser guard([](const Dialog& dialog) { dialog.Close(); });
  // The two boxes fail with different numbers: 6 here, 0 for the extended box. Here 6 equals
  // IDYES, a regular answer of MB_YESNO, so only the guard shows that nobody was asked.
  EXPECT_EQ(6, m_box->DoModal(nullptr, L"no library", L"", MB_YESNO, FALSE));
  EXPECT_EQ(0, m_box->DoModal_Ex(nullptr, L"no library", L"", L"a", L"b", L"c", L"d", 4, FALSE));
  guard.StopWaiting();
  EXPECT_FALSE(guard.sawDialog());
  // The register alone still keeps the default parent.
  EXPECT_TRUE(m_box->SetDefaultParentWindow(GetDesktopWindow()));
}

TEST_F(MissingComponentTest, TheFullFactoryShowsBothBoxes) {
  // An empty list hides nothing. This run shows that the failures above come from the hidden
  // components and not from replacing the factory.
  Hide(L"");
  {
    DialogUser user([](const Dialog& dialog) { dialog.Click(L"Button_Ok"); });
    EXPECT_EQ(IDOK, m_box->DoModal(nullptr, L"all there", L"", MB_OK, FALSE));
  }
  DialogUser user([](const Dialog& dialog) { dialog.Click(L"Button_1"); });
  EXPECT_EQ(1, m_box->DoModal_Ex(nullptr, L"all there", L"", L"a", L"", L"", L"", 1, FALSE));
}

}  // namespace
