// launcher-host.exe download, run as its own process against the local test
// server: its exit code, its output and the file it leaves.
#include <gtest/gtest.h>

#include <string>

#include "CoreModule.h"
#include "HttpServer.h"
#include "StandInFixture.h"

using StandInTest::PatternBytes;
using VexoHttp::Fault;
using VexoHttp::HttpServer;

namespace {

// Runs launcher-host.exe with `arguments` in `directory`, collecting output.
ChildResult RunHost(const std::wstring& arguments, const std::wstring& directory) {
  ChildOptions options;
  options.workingDirectory = directory;
  options.inheritInput = false;
  return RunChild(L"\"" + HostDirectory() + L"launcher-host.exe\" " + arguments, options);
}

class HostDownload : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server.Start()); }
  ChildResult Download(const std::string& path, const std::wstring& file) {
    return RunHost(L"download " + server.Url(path) + L" " + file, folder.path());
  }
  HttpServer server;
  TempDirectory folder;
};

TEST_F(HostDownload, FetchesTheFileWithAProgressBar) {
  const std::string body = PatternBytes(500000, 11);
  server.AddRoute("/files/game.pak", body);
  const ChildResult run = Download("/files/game.pak", L"game.pak");
  EXPECT_EQ(run.exitCode, 0u) << run.output;
  EXPECT_NE(run.output.find("100% 500000/500000 bytes"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("download: saved"), std::string::npos) << run.output;
  EXPECT_TRUE(ReadFileBytes(folder.Child(L"game.pak")) == body);
}

TEST_F(HostDownload, FailuresExitNonZero) {
  server.AddRoute("/files/broken.pak", PatternBytes(200000, 12));
  Fault drop;
  drop.dropAfterBytes = 30000;
  server.SetFault("/files/broken.pak", drop);

  ChildResult run = Download("/files/missing.pak", L"missing.pak");
  EXPECT_EQ(run.exitCode, 1u) << run.output;
  EXPECT_NE(run.output.find("failed with code 404"), std::string::npos) << run.output;

  run = Download("/files/broken.pak", L"broken.pak");
  EXPECT_EQ(run.exitCode, 1u) << run.output;

  run = Download("/files/x.pak", L"..\\x.pak");
  EXPECT_EQ(run.exitCode, 1u) << run.output;
  EXPECT_NE(run.output.find("could not be started"), std::string::npos) << run.output;

  EXPECT_EQ(folder.ListNames(), L"");
  EXPECT_EQ(RunHost(L"download only-one-argument", folder.path()).exitCode, 2u);
}

}  // namespace
