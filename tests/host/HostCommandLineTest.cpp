// What the host says about a command line it refuses, and its help.
#include <gtest/gtest.h>

#include <algorithm>

#include "HostTestSupport.h"

namespace {

TEST(HostCommandLine, RefusesBadCommandLinesSayingWhy) {
  const TempDirectory folder;
  const std::wstring game = L"\"" + folder.path() + L"\"";
  const std::wstring missing = L"\"" + folder.Child(L"no such game") + L"\"";
  const std::wstring md5 = L"0123456789abcdef0123456789ABCDEF";
  const struct {
    std::wstring arguments;
    const char* reason;
  } cases[] = {
      {L"frobnicate", "unknown command \"frobnicate\""},
      {L"msgbox --text t --close-after -5", "--close-after \"-5\" is not a number of milliseconds"},
      {L"msgbox --text t --close-after soon", "--close-after \"soon\" is not a number of milliseconds"},
      {L"msgbox --text t --ex A,B,C,D,E", "--ex takes at most 4 buttons"},
      {L"msgbox --text t --colour red", "unknown option \"--colour\""},
      {L"msgbox --caption only", "--text is required"},
      {L"check --game " + game + L" --list http://127.0.0.1:1/a.lst --md5 abc --base http://127.0.0.1:1",
       "--md5 \"abc\" is not an MD5 digest (32 hexadecimal digits)"},
      {L"check --game " + game + L" --list http://127.0.0.1:1/a.lst --md5 0123456789abcdef0123456789abcdeg "
                                 L"--base http://127.0.0.1:1",
       "is not an MD5 digest"},
      {L"check --game " + missing + L" --list http://127.0.0.1:1/a.lst --md5 " + md5 + L" --base http://127.0.0.1:1",
       "does not exist"},
      {L"check --game " + game + L" --fast", "unknown option \"--fast\""},
      {L"check --game", "option --game needs a value"},
      {L"check --game " + game, "--game, --list, --md5 and --base are required"},
      {L"serve", "name the folder to serve"},
      {L"serve " + game + L" --port 70000", "--port \"70000\" is not a port number"},
      {L"serve " + missing, "does not exist"},
      {L"sample", "name the folder"},
      {L"update --server http://127.0.0.1:1", "--game and --server are required"},
      {L"update --game " + game + L" --server 127.0.0.1:1", "must begin with http://"},
      {L"update --game " + game + L" --server http://127.0.0.1:1/versions", "a path is not used"},
      {L"update --game " + game + L" --server http://127.0.0.1:1 --speed-limit fast",
       "--speed-limit \"fast\" is not a number of KiB per second"},
      {L"update --game " + game + L" --server http://127.0.0.1:1 --speed-limit -1", "is not a number of KiB"},
      {L"update --game " + missing + L" --server http://127.0.0.1:1", "does not exist"},
      {L"update --game " + game + L" --server http://127.0.0.1:1 --fast", "unknown option \"--fast\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(ToUtf8(c.arguments));
    const ChildResult run = RunHost(c.arguments);
    EXPECT_EQ(2u, run.exitCode) << run.output;
    EXPECT_NE(std::string::npos, run.output.find(c.reason)) << run.output;
  }
  // The refused check created nothing.
  EXPECT_FALSE(FileExistsAt(folder.Child(L"no such game")));
}

TEST(HostCommandLine, HelpExitsZeroAndListsTheCommands) {
  for (const wchar_t* arguments : {L"--help", L"help", L"-h"}) {
    SCOPED_TRACE(ToUtf8(arguments));
    const ChildResult run = RunHost(arguments);
    EXPECT_EQ(0u, run.exitCode) << run.output;
    for (const char* command : {"demo", "check --game DIR", "msgbox --text T", "serve DIR", "sample DIR", "update --game DIR"})
      EXPECT_NE(std::string::npos, run.output.find(command)) << command << "\n" << run.output;
  }
  const ChildResult run = RunHost(L"check --help");
  EXPECT_EQ(0u, run.exitCode) << run.output;
  EXPECT_NE(std::string::npos, run.output.find("usage: launcher-host check --game DIR")) << run.output;
  // Without a command: the list, as a bad command line.
  EXPECT_EQ(2u, RunHost(L"").exitCode);
}

// The project's one version: in launcher-host's own text and in the version
// resource of the module beside it, which the build writes from the same number.
TEST(HostCommandLine, VersionNamesTheHostsAndTheModulesVersion) {
  const ChildResult run = RunHost(L"--version");
  ASSERT_EQ(0u, run.exitCode) << run.output;
  const size_t hostLine = run.output.find("launcher-host ");
  ASSERT_EQ(0u, hostLine) << run.output;
  const std::string version = run.output.substr(14, run.output.find_first_of("\r\n") - 14);
  ASSERT_EQ(2, std::count(version.begin(), version.end(), '.')) << run.output;
  EXPECT_NE(std::string::npos, run.output.find("VexoCore.dll " + version + ".0")) << run.output;
}

}  // namespace
