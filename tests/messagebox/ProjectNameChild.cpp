// The child program of ProjectNameTest.cpp: run from a folder of its own,
// beside the "config\updateconfig.cfg" that the parent wrote, it shows the
// extended box and checks that the caption begins with the project name.
// Not a test of its own: only the parent runs it.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "DialogDriver.h"
#include "MessageBoxFixture.h"

namespace {

TEST(ProjectNameCaption, ShownInTheCopy) {
  CoreModule module;
  ASSERT_TRUE(module.loaded());
  auto* box = module.CreateAs<Brisa::IVexoMessageBox>(Brisa::IVexoMessageBox::kComponentId);
  ASSERT_NE(nullptr, box);
  struct {
    const wchar_t* caption;
    const wchar_t* shown;
  } cases[] = {{L"", L"Vexo Online Notice"}, {L"Sign in", L"Vexo Online Sign in"}};
  for (const auto& c : cases) {
    std::wstring seen;
    {
      DialogUser user([&](const Dialog& dialog) {
        seen = dialog.Text(L"Static_Caption");
        dialog.Click(L"Button_1");
      });
      EXPECT_EQ(1, box->DoModal_Ex(nullptr, L"t", c.caption, L"OK", L"", L"", L"", 1, FALSE));
    }
    EXPECT_EQ(c.shown, seen);
  }
  box->Release(FALSE);
}

}  // namespace
