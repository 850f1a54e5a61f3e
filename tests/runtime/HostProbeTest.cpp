// A host in a folder of its own, run as a child process: with only Brisa.ini
// beside it the stand-in factory serves its own and the module's components;
// with no factory at all, logging and intervals fail quietly.
#include <gtest/gtest.h>

#include <string>

#include "CoreModule.h"
#include "TestFiles.h"

namespace {

// Runs "<folder>\runtime-probe.exe <mode>" there and collects its output.
ChildResult RunProbe(const TempDirectory& folder, const wchar_t* mode) {
  return RunChild(L"\"" + (folder / L"runtime-probe.exe") + L"\" " + mode, folder.path());
}

bool CopyBeside(const TempDirectory& folder, const wchar_t* name) {
  return CopyFileW((HostDirectory() + name).c_str(), (folder / name).c_str(), FALSE) != FALSE;
}

TEST(HostProbe, OnlyBrisaIniBesideTheHostIsEnough) {
  TempDirectory folder;
  for (const wchar_t* name : {L"runtime-probe.exe", L"BrisaFact.dll", L"VexoCore.dll", L"Brisa.ini"})
    ASSERT_TRUE(CopyBeside(folder, name)) << "copy";
  const ChildResult result = RunProbe(folder, L"host");
  EXPECT_EQ(result.exitCode, 0u) << result.output;

  unsigned long threadId = 0;
  const size_t at = result.output.find("thread ");
  ASSERT_NE(at, std::string::npos) << result.output;
  sscanf(result.output.c_str() + at, "thread %lu", &threadId);
  const std::string log =
      ReadFileBytes(folder / (L"log\\runtime-probe_" + std::to_wstring(result.processId) + L".log"));
  EXPECT_NE(log.find("TRACE [probe] written by the host"), std::string::npos) << log;
  const std::string stamped = "TRACE [P" + std::to_string(result.processId) + "][T" + std::to_string(threadId) +
                              "][T][probe] through the log helper 100%";
  EXPECT_NE(log.find(stamped), std::string::npos) << log;
}

TEST(HostProbe, WithoutAFactoryLogAndIntervalFailQuietly) {
  TempDirectory folder;
  ASSERT_TRUE(CopyBeside(folder, L"runtime-probe.exe"));
  const ChildResult result = RunProbe(folder, L"alone");
  EXPECT_EQ(result.exitCode, 0u) << result.output;
  EXPECT_FALSE(FileExistsAt(folder / L"log")) << "nothing may be written";
}

}  // namespace
