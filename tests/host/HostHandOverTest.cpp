// The commands that hand over to the programs a launcher ships, as a person
// runs them: bkgdownload (the background downloader started, found ended at
// once, asked to leave), repair-answer (a repair tool with nothing to work
// with is not started) and the whole demo, whose steps do all of it. These
// cases share the machine's background downloader mutex (RESOURCE_LOCK in
// CMakeLists.txt).
#include <gtest/gtest.h>

#include <string>

#include "HostTestSupport.h"
#include "HttpServer.h"
#include "LauncherInstall.h"
#include "LauncherWait.h"
#include "Publish.h"

namespace {

constexpr DWORD kRunMs = 30000;

class HostBkgDownload : public ::testing::Test {
 protected:
  void SetUp() override {
    std::wstring error;
    ASSERT_TRUE(VexoManifest::WriteSampleGame(game, error)) << ToUtf8(error);
    VexoManifest::SampleSetSummary summary;
    ASSERT_TRUE(VexoManifest::WriteSampleVersionSet(versions, false, &summary, error)) << ToUtf8(error);
  }
  void TearDown() override {
    RunHost(L"bkgdownload --stop");
    VexoTool::WaitForProcessesByPath(TestProgramDirectory() + L"BackgroundDownloader.exe", kRunMs);
  }
  ChildResult Start(const std::wstring& server) {
    return RunHost(L"bkgdownload --game \"" + game + L"\" --server " + server + L" --log \"" + folder.Child(L"bkg.log") +
                   L"\"");
  }

  TempDirectory folder;
  const std::wstring game = folder.Child(L"game");
  const std::wstring versions = folder.Child(L"versions");
};

TEST_F(HostBkgDownload, ADownloaderThatEndsAtOnceIsReportedWithItsExitCode) {
  VexoHttp::HttpServer stopped;
  ASSERT_TRUE(stopped.Start());
  const std::wstring address = stopped.BaseUrl();
  stopped.Stop();  // nothing answers there any more
  const ChildResult run = Start(address);
  EXPECT_EQ(1u, run.exitCode) << run.output;
  EXPECT_NE(std::string::npos, run.output.find("ended at once with exit code 3: it could not read the version list"))
      << run.output;
  EXPECT_EQ(std::string::npos, run.output.find("running")) << run.output;
}

TEST_F(HostBkgDownload, ARunningDownloaderLeavesWhenAskedToStop) {
  VexoHttp::HttpServer server(versions);
  ASSERT_TRUE(server.Start());
  ChildResult run = Start(server.BaseUrl());
  ASSERT_EQ(0u, run.exitCode) << run.output;
  EXPECT_NE(std::string::npos, run.output.find("background downloader running")) << run.output;

  run = RunHost(L"bkgdownload --stop");
  EXPECT_EQ(0u, run.exitCode) << run.output;
  EXPECT_NE(std::string::npos, run.output.find("left on request")) << run.output;
  EXPECT_TRUE(VexoTool::WaitForProcessesByPath(TestProgramDirectory() + L"BackgroundDownloader.exe", 1000));

  run = RunHost(L"bkgdownload --stop");
  EXPECT_EQ(1u, run.exitCode) << run.output;
  EXPECT_NE(std::string::npos, run.output.find("no background downloader")) << run.output;
}

// With no check list for the tool (no -u, no repair.ini naming one), a yes
// would start a tool that repairs nothing: the host says so instead.
TEST(HostRepairAnswer, AYesWithNothingForTheToolToWorkWithStartsNothing) {
  const TempDirectory folder;
  const demo::LauncherInstall install(folder.Child(L"Vexo Launcher"));
  ASSERT_TRUE(install.valid());
  const DWORD exitCode = install.RunLauncher(L"repair-answer --yes", kRunMs);
  const std::string output = ReadFileBytes(install.Path(L"launcher-output.txt"));
  EXPECT_EQ(1u, exitCode) << output;
  EXPECT_NE(std::string::npos, output.find("the repair tool would have nothing to work with (no check list")) << output;
  EXPECT_FALSE(FileExistsAt(install.Path(L"repair.log"))) << "the tool was not started";
}

// The demo into a file, as `make demo | tee` or a CI log has it: every line
// stands in its step, between the step's heading and its result line (the
// download step's expected failure is an error line of its own).
TEST(HostDemo, EveryLineStandsInItsStepWhenTheOutputGoesToAFile) {
  ChildOptions options;
  options.timeoutMs = 240000;
  const ChildResult run = RunHost(L"demo", options);
  EXPECT_EQ(0u, run.exitCode) << run.output;
  const size_t heading = run.output.find("== Step 3 of");
  const size_t failure = run.output.find("download: failed: the file arrived incomplete (1004)");
  ASSERT_NE(std::string::npos, heading) << run.output;
  ASSERT_NE(std::string::npos, failure) << run.output;
  const size_t result = run.output.find("result: ", heading);
  EXPECT_LT(heading, failure) << run.output;
  EXPECT_LT(failure, result) << run.output;
  EXPECT_LT(run.output.find("demo: 4 components"), run.output.find("logs: ")) << run.output;
  // The hand-over steps name the game's version and no internal object.
  EXPECT_NE(std::string::npos, run.output.find("the game is at version 2.0")) << run.output;
  EXPECT_NE(std::string::npos, run.output.find("the game is at version 1.0")) << run.output;
  EXPECT_EQ(std::string::npos, run.output.find("unknown version")) << run.output;
  EXPECT_EQ(std::string::npos, run.output.find("$repair")) << "a mutex name is shown\n" << run.output;
}

}  // namespace
