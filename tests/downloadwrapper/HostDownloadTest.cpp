// launcher-host.exe download, run as its own process against the local test
// server: its exit code, its output and the file it leaves.
#include <gtest/gtest.h>

#include <string>

#include "CoreModule.h"
#include "HostileServerCases.h"
#include "HttpServer.h"
#include "StandInFixture.h"

using StandInTest::PatternBytes;
using VexoHttp::Fault;
using VexoHttp::HttpServer;

namespace {

// Runs `host` with `arguments` in `directory`, collecting output.
ChildResult RunHostAt(const std::wstring& host, const std::wstring& arguments, const std::wstring& directory) {
  ChildOptions options;
  // The child resolves a relative FILE against this directory, which is why the tests look for the
  // result there.
  options.workingDirectory = directory;
  options.inheritInput = false;
  // Only the program path is quoted, as it may contain spaces. The arguments go in as written, so
  // a caller has to quote any that contain spaces.
  return RunChild(L"\"" + host + L"\" " + arguments, options);
}

ChildResult RunHost(const std::wstring& arguments, const std::wstring& directory) {
  return RunHostAt(HostDirectory() + L"launcher-host.exe", arguments, directory);
}

// Each test gets its own server and an empty folder, so request counts and folder listings start
// from nothing.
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
  // Compared as a condition because EXPECT_EQ would print the two 500000-byte strings on a
  // mismatch.
  EXPECT_TRUE(ReadFileBytes(folder.Child(L"game.pak")) == body);
}

TEST_F(HostDownload, FailuresExitNonZeroWithTheReason) {
  server.AddRoute("/files/broken.pak", PatternBytes(200000, 12));
  Fault drop;
  // The connection ends after 30000 of the 200000 bytes, so the host has received part of the file
  // when it has to give up.
  drop.dropAfterBytes = 30000;
  server.SetFault("/files/broken.pak", drop);

  // No route was added for this path, so the server answers 404.
  ChildResult run = Download("/files/missing.pak", L"missing.pak");
  EXPECT_EQ(run.exitCode, 1u) << run.output;
  EXPECT_NE(run.output.find("download: failed: the server has no such file (404)"), std::string::npos)
      << run.output;

  run = Download("/files/broken.pak", L"broken.pak");
  EXPECT_EQ(run.exitCode, 1u) << run.output;
  EXPECT_NE(run.output.find("download: failed: the file arrived incomplete (1004)"), std::string::npos)
      << run.output;
  EXPECT_EQ(run.output.find("saved"), std::string::npos) << run.output;

  // Neither failure may leave anything behind, not even the part that had arrived.
  EXPECT_EQ(folder.ListNames(), L"");
  // A wrong number of arguments exits with 2, which sets it apart from a download that failed with
  // 1.
  EXPECT_EQ(RunHost(L"download only-one-argument", folder.path()).exitCode, 2u);
}

TEST_F(HostDownload, SaysWhichArgumentWasRefused) {
  // `says` is only a piece of the output, long enough to show which argument was refused and why.
  struct Case {
    std::wstring url;
    const wchar_t* file;
    const char* says;
  } cases[] = {
      {server.Url("/files/x.pak"), L"..\\x.pak", "could not be started: FILE \"..\\x.pak\" is not a relative path"},
      {server.Url("/files/x.pak"), L"C:\\x.pak", "could not be started: FILE \"C:\\x.pak\" is not a relative path"},
      {server.Url("/files/x.pak"), L"COM1", "could not be started: FILE \"COM1\" names a DOS device"},
      {server.Url("/files/x.pak"), L"sub\\com2.log", "FILE \"sub\\com2.log\" names a DOS device"},
      {server.Url("/files/x.pak"), L"LPT1.bin", "FILE \"LPT1.bin\" names a DOS device"},
      {L"ftp://127.0.0.1/files/x.pak", L"x.pak", "could not be started: URL \"ftp://127.0.0.1/files/x.pak\" is not"},
      {L"http://127.0.0.1", L"x.pak", "could not be started: URL \"http://127.0.0.1\" names no server and folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    const ChildResult run = RunHost(L"download " + c.url + L" " + c.file, folder.path());
    EXPECT_EQ(run.exitCode, 1u) << run.output;
    EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
  }
  // The refusals happen before any network traffic: the server is running and most of the URLs
  // point to it, yet it has seen no request.
  EXPECT_EQ(server.TotalRequests(), 0);
  EXPECT_EQ(folder.ListNames(), L"");
}

// A host of its own (the programs linked into a folder with a registry file
// whose [Download] limits are one second), so that stalls end quickly.
class StalledHostDownload : public HostDownload, public ::testing::WithParamInterface<HostileServer::Case> {
 protected:
  void SetUp() override {
    // The override replaces the base's SetUp, so the server starts only through this call.
    HostDownload::SetUp();
    for (const wchar_t* name : {L"launcher-host.exe", L"VexoCore.dll", L"BrisaFact.dll"}) {
      const std::wstring from = HostDirectory() + name;
      const std::wstring to = programs.Child(name);
      // A hard link avoids copying the program but works only within one volume; the copy is for a
      // temporary folder on another one.
      ASSERT_TRUE(CreateHardLinkW(to.c_str(), from.c_str(), nullptr) || CopyFileW(from.c_str(), to.c_str(), TRUE));
    }
    // Written as a new file, not linked like the programs: a hard link shares its contents, so
    // adding the limits through one would also change the Brisa.ini beside the test.
    ASSERT_TRUE(WriteFileBytes(programs.Child(L"Brisa.ini"),
                               ReadFileBytes(HostDirectory() + L"Brisa.ini") +
                                   "\r\n[Download]\r\nConnectTimeoutMs=1000\r\nFirstByteTimeoutMs=1000\r\n"
                                   "LowSpeedSeconds=1\r\n"));
  }
  // Kept apart from `folder`, so that the listing at the end of the test shows only what the
  // download left.
  TempDirectory programs;
};

TEST_P(StalledHostDownload, EndsWithinItsLimitAndSaysWhy) {
  server.AddRoute("/files/game.pak", PatternBytes(300000, 13));
  // The old file stands where the download would be saved, to show that a failed one does not
  // replace it.
  folder.Write(L"game.pak", "the installed file");
  GetParam().arrange(server, "/files/game.pak");
  const ULONGLONG start = GetTickCount64();
  const ChildResult run = RunHostAt(programs.Child(L"launcher-host.exe"),
                                    L"download " + server.Url("/files/game.pak") + L" game.pak", folder.path());
  // Leaves room for starting the process and for several one-second limits in a row, yet still
  // catches a host that hangs.
  EXPECT_LT(GetTickCount64() - start, 8000u);  // a whole host process, one-second limits
  EXPECT_EQ(run.exitCode, 1u) << run.output;
  EXPECT_NE(run.output.find("download: failed: "), std::string::npos) << run.output;
  // The code is searched with its parentheses, so it cannot match digits inside a longer number
  // such as a byte count.
  EXPECT_NE(run.output.find("(" + std::to_string(GetParam().code) + ")"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("saved"), std::string::npos) << run.output;
  EXPECT_EQ(ReadFileBytes(folder.Child(L"game.pak")), "the installed file");
  // Only the old name may be listed, so a partial or temporary file left in the folder fails the
  // test.
  EXPECT_EQ(folder.ListNames(), L"game.pak");
}

INSTANTIATE_TEST_SUITE_P(Faults, StalledHostDownload, ::testing::ValuesIn(HostileServer::kCases),
                         HostileServer::CaseName);

}  // namespace
