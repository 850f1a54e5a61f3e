// The extended box's caption begins with the project name of
// "config\updateconfig.cfg" beside the program. The configuration is read
// from the executable's folder, so the case runs in a copy of this test
// program in a folder of its own, beside a configuration written for it.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "DialogDriver.h"
#include "MessageBoxFixture.h"
#include "TestText.h"

namespace {

constexpr wchar_t kChildVariable[] = L"VEXO_TEST_PROJECT_NAME_CHILD";

bool InChild() { return GetEnvironmentVariableW(kChildVariable, nullptr, 0) != 0; }

// Runs a program in folder with its output sent to a file there, and waits.
ChildResult RunProgram(const std::wstring& commandLine, const TempDirectory& folder, DWORD timeoutMs = 90000) {
  ChildOptions options;
  options.workingDirectory = folder.path();
  options.timeoutMs = timeoutMs;
  options.inheritInput = false;
  options.outputFile = folder.Child(L"output.txt");
  return RunChild(commandLine, options);
}

TEST(ProjectNameCaption, ShownInTheCopy) {
  if (!InChild()) GTEST_SKIP() << "runs inside ProjectNameCaption.ExtendedCaptionBeginsWithTheProjectName";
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

TEST(ProjectNameCaption, ExtendedCaptionBeginsWithTheProjectName) {
  if (InChild()) GTEST_SKIP();
  TempDirectory copy;
  const std::wstring bin = TestProgramDirectory();
  for (const wchar_t* file : {L"messagebox_test.exe", L"VexoCore.dll", L"BrisaFact.dll", L"Brisa.ini",
                              L"ui\\Layout\\Dlg_Security1.tpf"})
    ASSERT_TRUE(CopyFileW((bin + file).c_str(), copy.ChildWithParents(file).c_str(), FALSE)) << ToUtf8(file);
  const std::wstring plain = copy.Write(
      L"updateconfig.xml",
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
      "<UpdateConfig><ProjectOption><projectname>Vexo Online</projectname></ProjectOption></UpdateConfig>\n");
  const std::wstring sealed = copy.ChildWithParents(L"config\\updateconfig.cfg");
  const ChildResult encrypted = RunProgram(Quote(bin + L"cfgtool.exe") + L" encrypt " + Quote(plain) + L" " +
                                               Quote(sealed) + L" --registry " + Quote(copy.Child(L"Brisa.ini")),
                                           copy);
  ASSERT_EQ(0u, encrypted.exitCode) << encrypted.output;

  SetEnvironmentVariableW(kChildVariable, L"1");
  const ChildResult child = RunProgram(
      Quote(copy.Child(L"messagebox_test.exe")) + L" --gtest_filter=ProjectNameCaption.ShownInTheCopy", copy);
  SetEnvironmentVariableW(kChildVariable, nullptr);
  EXPECT_EQ(0u, child.exitCode) << child.output;
  EXPECT_NE(std::string::npos, child.output.find("[  PASSED  ] 1 test")) << child.output;
}

}  // namespace
