// The extended box's caption begins with the project name of
// "config\updateconfig.cfg" beside the program. The configuration is read
// from the executable's folder, so the boxes are shown by a child program
// (ProjectNameChild.cpp) copied into a folder of its own, beside a
// configuration written for it.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "DialogDriver.h"
#include "MessageBoxFixture.h"
#include "TestText.h"

namespace {

// Runs a program in folder with its output sent to a file there, and waits.
ChildResult RunProgram(const std::wstring& commandLine, const TempDirectory& folder, DWORD timeoutMs = 90000) {
  ChildOptions options;
  options.workingDirectory = folder.path();
  options.timeoutMs = timeoutMs;
  options.inheritInput = false;
  options.outputFile = folder.Child(L"output.txt");
  return RunChild(commandLine, options);
}

TEST(ProjectNameCaption, ExtendedCaptionBeginsWithTheProjectName) {
  TempDirectory copy;
  const std::wstring bin = TestProgramDirectory();
  for (const wchar_t* file : {L"messagebox_project_name_child.exe", L"VexoCore.dll", L"BrisaFact.dll", L"Brisa.ini",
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

  const ChildResult child = RunProgram(Quote(copy.Child(L"messagebox_project_name_child.exe")), copy);
  EXPECT_EQ(0u, child.exitCode) << child.output;
  EXPECT_NE(std::string::npos, child.output.find("[  PASSED  ] 1 test")) << child.output;
}

}  // namespace
