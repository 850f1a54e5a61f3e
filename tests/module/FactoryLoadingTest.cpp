// A host with nothing but the module and a registry file beside it finds the
// factory library through the file, or traces the failure at every try.
#include <gtest/gtest.h>

#include <string>

#include "TestFiles.h"

namespace {

bool CopyInto(const TempDirectory& dir, const std::wstring& from, const std::wstring& to) {
  return CopyFileW((TestProgramDirectory() + from).c_str(), dir.ChildWithParents(to).c_str(), FALSE) != FALSE;
}

// A folder holding the probe host and the module, and nothing else yet.
class FactoryLoading : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(CopyInto(dir, L"module-factory-probe.exe", L"module-factory-probe.exe"));
    ASSERT_TRUE(CopyInto(dir, L"VexoCore.dll", L"VexoCore.dll"));
  }
  ChildResult RunProbe(const std::wstring& factoryName) const {
    return RunChild(L"\"" + dir.Child(L"module-factory-probe.exe") + L"\" \"" + factoryName + L"\"", dir.path());
  }
  TempDirectory dir;
};

TEST_F(FactoryLoading, WithoutARegistryFileEveryTryTracesTheFailure) {
  const ChildResult result = RunProbe(L"FakeFact.dll");
  EXPECT_EQ(result.exitCode, 0u) << result.output;
  EXPECT_NE(result.output.find("load-failures=5"), std::string::npos) << result.output;
}

TEST_F(FactoryLoading, LibraryWithoutTheExportIsTraced) {
  dir.Write(L"Brisa.ini", "[361]\r\nDLL=C:\\windows\\system32\\version.dll\r\n");
  const ChildResult result = RunProbe(L"none");
  EXPECT_EQ(result.exitCode, 0u) << result.output;
  EXPECT_NE(result.output.find("missing-export=5"), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("factory-failures=5"), std::string::npos) << result.output;
}

TEST_F(FactoryLoading, LibraryThatGivesNoFactoryIsNotKeptLoaded) {
  // A component library of the framework, but no factory: its export answers
  // null for id 361.
  ASSERT_TRUE(CopyInto(dir, L"VexoCore.dll", L"notfact.dll"));
  dir.Write(L"Brisa.ini", "[361]\r\nDLL=notfact.dll\r\n");
  const ChildResult result = RunProbe(L"notfact.dll");
  EXPECT_EQ(result.exitCode, 0u) << result.output;
  EXPECT_NE(result.output.find("factory-failures=5"), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("factory-library-loaded=0"), std::string::npos) << result.output;
}

TEST_F(FactoryLoading, WithoutALibraryEntryTheRegistryFoldersLoadFails) {
  // A factory under the usual name beside the file must not be guessed.
  ASSERT_TRUE(CopyInto(dir, L"FakeFact.dll", L"BrisaFact.dll"));
  dir.Write(L"Brisa.ini", "[Other]\r\nx=1\r\n");
  const ChildResult result = RunProbe(L"BrisaFact.dll");
  EXPECT_EQ(result.exitCode, 0u) << result.output;
  EXPECT_NE(result.output.find("load-failures=5"), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("factory-library-loaded=0"), std::string::npos) << result.output;
}

TEST_F(FactoryLoading, AbsoluteRedirectUsesTheLibraryEntryOfTheSecondFile) {
  ASSERT_TRUE(CopyInto(dir, L"FakeFact.dll", L"lib\\second fact.dll"));
  const std::wstring second = dir.ChildWithParents(L"conf\\second.ini");
  const std::wstring library = dir.ChildWithParents(L"lib\\second fact.dll");
  dir.Write(L"Brisa.ini",
            "[Redirect]\r\nPath=" + std::string(second.begin(), second.end()) + "\r\n[361]\r\nDLL=first.dll\r\n");
  // Its own redirect is blank: the chain ends here.
  dir.Write(L"conf\\second.ini",
            "[Redirect]\r\nPath= \r\n[361]\r\nDLL=" + std::string(library.begin(), library.end()) + "\r\n");
  const ChildResult result = RunProbe(L"second fact.dll");
  EXPECT_EQ(result.exitCode, 0u) << result.output;
  EXPECT_NE(result.output.find("load-failures=0"), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("export CreateComponent id=361 creator=0"), std::string::npos) << result.output;
}

TEST_F(FactoryLoading, RelativeRedirectAndATrimmedBareNameReachTheFactory) {
  ASSERT_TRUE(CopyInto(dir, L"FakeFact.dll", L"conf\\my fact.dll"));
  dir.Write(L"Brisa.ini", "[Redirect]\r\nPath=conf\\other.ini\r\n");
  // Its own redirect is not read; the library entry has blanks around it.
  dir.Write(L"conf\\other.ini", "[Redirect]\r\nPath=C:\\never\\read.ini\r\n[361]\r\nDLL=  \tmy fact.dll  \r\n");

  const ChildResult result = RunProbe(L"my fact.dll");
  EXPECT_EQ(result.exitCode, 0u) << result.output;
  EXPECT_NE(result.output.find("load-failures=0"), std::string::npos) << result.output;
  // Loaded once and kept: one factory creation for five pointers.
  const std::string created = "export CreateComponent id=361 creator=0";
  EXPECT_EQ(result.output.find(created), result.output.rfind(created)) << result.output;
  EXPECT_NE(result.output.find(created), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("RegisterSingleton id=33554457"), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("NotifyModuleIdle"), std::string::npos) << result.output;
}

}  // namespace
