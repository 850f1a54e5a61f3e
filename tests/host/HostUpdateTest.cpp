// launcher-host update as a person runs it: its own process against a version
// server on 127.0.0.1, with the module's update component and the version
// updater stand-in. Exit codes, the result lines, a failure's tip (code page
// 936 in the record, UTF-8 on a pipe) and the statistics printout.
#include <gtest/gtest.h>

#include "DemoGame.h"
#include "HostTestSupport.h"
#include "HttpServer.h"
#include "Publish.h"

namespace {

class HostUpdate : public ::testing::Test {
 protected:
  void SetUp() override {
    std::wstring error;
    ASSERT_TRUE(VexoManifest::WriteSampleGame(game, error)) << ToUtf8(error);
    ASSERT_TRUE(demo::WriteSampleConfig(game, &error)) << ToUtf8(error);
    ASSERT_TRUE(VexoManifest::WriteSampleVersionSet(versions, false, &summary, error)) << ToUtf8(error);
    ASSERT_TRUE(server.Start());
  }
  ChildResult Update(const std::wstring& extra = std::wstring()) {
    return RunHost(L"update --game \"" + game + L"\" --server " + server.BaseUrl() + L" --timeout 60" + extra);
  }

  TempDirectory folder;
  const std::wstring game = folder.Child(L"game");
  const std::wstring versions = folder.Child(L"versions");
  VexoManifest::SampleSetSummary summary;
  VexoHttp::HttpServer server{versions};
};

TEST_F(HostUpdate, UpdatesToTheNewestVersionThenFindsItCurrent) {
  ChildResult run = Update(L" --stats");
  ASSERT_EQ(0u, run.exitCode) << run.output;
  EXPECT_NE(std::string::npos, run.output.find("update: updated 1.0 -> 1.2")) << run.output;
  EXPECT_NE(std::string::npos, run.output.find("%  downloading")) << run.output;
  EXPECT_NE(std::string::npos, run.output.find("statistics:")) << run.output;
  EXPECT_NE(std::string::npos, run.output.find("number  0 = 31")) << run.output;

  run = Update();
  EXPECT_EQ(0u, run.exitCode) << run.output;
  EXPECT_NE(std::string::npos, run.output.find("update: the game is up to date (version 1.2)")) << run.output;
}

TEST_F(HostUpdate, APreDownloadDownloadsButLeavesTheVersionInstalled) {
  const ChildResult run = Update(L" --predownload --speed-limit 1024");
  EXPECT_EQ(0u, run.exitCode) << run.output;
  EXPECT_NE(std::string::npos, run.output.find("the next versions are downloaded; the game stays at version 1.0"))
      << run.output;
  EXPECT_NE(std::string::npos, ReadFileBytes(game + L"\\mmog_data.xml").find("<Version>1.0</Version>"));
}

TEST_F(HostUpdate, AFailureExitsOneAndPrintsItsTipAndLink) {
  std::wstring error;
  ASSERT_TRUE(VexoManifest::WriteSampleVersionSet(versions, true, &summary, error)) << ToUtf8(error);
  const ChildResult run = Update();
  EXPECT_EQ(1u, run.exitCode) << run.output;
  EXPECT_NE(std::string::npos, run.output.find("update: failed with error 738198003")) << run.output;
  // The sample's own tip for that error, Chinese included, and its link.
  EXPECT_NE(std::string::npos, run.output.find("tip: \xE6\x96\x87\xE4\xBB\xB6\xE6\xA0\xA1\xE9\xAA\x8C\xE5\xA4\xB1\xE8\xB4\xA5"))
      << run.output;
  EXPECT_NE(std::string::npos, run.output.find("link: https://help.example.com/verify")) << run.output;
}

TEST_F(HostUpdate, MoreServersAreMirrorsTriedInTurnAndTheOneUsedIsNamed) {
  VexoHttp::HttpServer mirror{versions};
  ASSERT_TRUE(mirror.Start());
  const std::wstring down = server.BaseUrl();
  server.Stop();
  const ChildResult run = RunHost(L"update --game \"" + game + L"\" --server " + down + L"," + mirror.BaseUrl() +
                                  L" --timeout 60 --stats");
  ASSERT_EQ(0u, run.exitCode) << run.output;
  EXPECT_NE(std::string::npos, run.output.find("update: updated 1.0 -> 1.2")) << run.output;
  EXPECT_NE(std::string::npos, run.output.find("from the mirror 127.0.0.1:" + std::to_string(mirror.Port())))
      << run.output;
  EXPECT_EQ(2u, RunHost(L"update --game \"" + game + L"\" --server " + down + L",ftp://x").exitCode);
}

TEST_F(HostUpdate, AServerThatIsNotThereFailsWithATip) {
  server.Stop();
  const ChildResult run = Update();
  EXPECT_EQ(1u, run.exitCode) << run.output;
  EXPECT_NE(std::string::npos, run.output.find("update: failed with error")) << run.output;
  EXPECT_NE(std::string::npos, run.output.find("tip: Sample Game could not be updated")) << run.output;
}

}  // namespace
