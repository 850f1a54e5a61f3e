// launcher-host publish as a person runs it: two builds published into one
// server folder, read back with --check, and the check lists it wrote used by
// the fixer (launcher-host check --fix) against that folder served as it is.
#include <gtest/gtest.h>

#include "HostTestSupport.h"
#include "HttpServer.h"

namespace {

class HostPublish : public ::testing::Test {
 protected:
  // From b1 to b2 game.exe changes, old.txt goes, new.txt comes and the pack stays the same. These
  // are the counts the publish test expects. The space in the pack's name also takes a path
  // through the quoting and the URLs.
  void SetUp() override {
    folder.Write(L"b1\\game.exe", "game 1");
    folder.Write(L"b1\\data\\ui pack.dat", std::string(50000, 'u'));
    folder.Write(L"b1\\data\\old.txt", "old");
    folder.Write(L"b2\\game.exe", "game 2");
    folder.Write(L"b2\\data\\ui pack.dat", std::string(50000, 'u'));
    folder.Write(L"b2\\data\\new.txt", "new");
  }
  ChildResult Publish(const wchar_t* build, const wchar_t* key) {
    return RunHost(L"publish --build \"" + folder.Child(build) + L"\" --version " + key + L" --into \"" + www + L"\"");
  }
  // Reads the digest that publish wrote beside the list, so version 1.1 must be published first.
  // The two list forms need different bases: the quoted one starts at the Game folder, the pipe
  // one a level above it. The digest is widened byte by byte, which works because it is ASCII.
  ChildResult Check(bool quoted, bool fix) {
    const std::string md5 = ReadFileBytes(www + L"\\check\\1.1\\" + (quoted ? L"game_quoted.lst.md5" : L"game.lst.md5"));
    return RunHost(L"check --game \"" + game + L"\" --list " +
                   server.Url(quoted ? "/check/1.1/game_quoted.lst" : "/check/1.1/game.lst") + L" --md5 " +
                   std::wstring(md5.begin(), md5.end()) + L" --base " +
                   server.Url(quoted ? "/check/1.1/Game" : "/check/1.1") + (quoted ? L" --quoted --full" : L"") +
                   (fix ? L" --fix" : L""));
  }

  TempDirectory folder;
  const std::wstring www = folder.Child(L"www");
  const std::wstring game = folder.Child(L"game");
  VexoHttp::HttpServer server{www};
};

TEST_F(HostPublish, TwoBuildsPublishAndReadBackWhole) {
  ChildResult run = Publish(L"b1", L"1.0");
  ASSERT_EQ(0u, run.exitCode) << run.output;
  // The three files hold 6 + 50000 + 3 = 50009 bytes, about 0.05 MiB, which is shown as 0.0.
  EXPECT_NE(std::string::npos, run.output.find("publish: version 1.0: 3 files, 0.0 MiB; the first version")) << run.output;
  run = Publish(L"b2", L"1.1");
  ASSERT_EQ(0u, run.exitCode) << run.output;
  EXPECT_NE(std::string::npos, run.output.find("against 1.0 1 changed, 1 added, 1 removed")) << run.output;

  run = RunHost(L"publish --check \"" + www + L"\"");
  EXPECT_EQ(0u, run.exitCode) << run.output;
  EXPECT_NE(std::string::npos, run.output.find("is whole: 2 version(s)")) << run.output;

  // Still 32 hexadecimal digits, so the file looks like a digest but is not that of the list.
  ASSERT_TRUE(WriteFileBytes(www + L"\\check\\1.1\\game.lst.md5", std::string(32, 'f')));
  run = RunHost(L"publish --check \"" + www + L"\"");
  EXPECT_EQ(1u, run.exitCode) << run.output;
  EXPECT_NE(std::string::npos, run.output.find("wrong: check\\1.1\\game.lst.md5: is not the list's MD5 digest"))
      << run.output;
}

TEST_F(HostPublish, TheFixerRepairsAGameFromThePublishedCheckLists) {
  ASSERT_EQ(0u, Publish(L"b1", L"1.0").exitCode);
  ASSERT_EQ(0u, Publish(L"b2", L"1.1").exitCode);
  ASSERT_TRUE(server.Start());
  // An old file (the fast section checks sizes), and one missing.
  ASSERT_TRUE(WriteFileBytes(game + L"\\game.exe", "game one"));
  // The first round also replaces game.exe, whose 8 bytes differ in size from the published 6, and
  // brings new.txt. By the second round only the pack is missing again.
  for (bool quoted : {false, true}) {
    SCOPED_TRACE(quoted ? "quoted list" : "pipe list");
    // The result is ignored because the file does not exist yet in the first round.
    DeleteFileW((game + L"\\data\\ui pack.dat").c_str());
    const ChildResult run = Check(quoted, true);
    EXPECT_EQ(0u, run.exitCode) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("repaired")) << run.output;
    EXPECT_EQ(std::string(50000, 'u'), ReadFileBytes(game + L"\\data\\ui pack.dat"));
    EXPECT_EQ("game 2", ReadFileBytes(game + L"\\game.exe"));
    EXPECT_EQ("new", ReadFileBytes(game + L"\\data\\new.txt"));
  }
}

TEST_F(HostPublish, TheFixerGoesOnFromAMirrorWhenTheServerFails) {
  ASSERT_EQ(0u, Publish(L"b1", L"1.0").exitCode);
  ASSERT_EQ(0u, Publish(L"b2", L"1.1").exitCode);
  ASSERT_TRUE(server.Start());
  // Serves the same folder as the first server, so both offer identical lists and files under
  // their own addresses.
  VexoHttp::HttpServer mirror{www};
  ASSERT_TRUE(mirror.Start());
  VexoHttp::Fault busy;
  busy.status = 503;
  // The fault covers this one path, with the space of the file name written as a plus sign. The
  // list can still be read from the first server.
  server.SetFault("/check/1.1/Game/data/ui+pack.dat", busy);
  // Already the published content, so only the pack and new.txt are left to fetch.
  ASSERT_TRUE(WriteFileBytes(game + L"\\game.exe", "game 2"));
  const std::string md5 = ReadFileBytes(www + L"\\check\\1.1\\game.lst.md5");
  const ChildResult run =
      RunHost(L"check --game \"" + game + L"\" --list " + server.Url("/check/1.1/game.lst") + L"," +
              mirror.Url("/check/1.1/game.lst") + L" --md5 " + std::wstring(md5.begin(), md5.end()) + L" --base " +
              server.Url("/check/1.1") + L"," + mirror.Url("/check/1.1") + L" --fix");
  EXPECT_EQ(0u, run.exitCode) << run.output;
  EXPECT_NE(std::string::npos, run.output.find("check: going on from the mirror " + ToUtf8(mirror.Url("/check/1.1"))))
      << run.output;
  EXPECT_EQ(std::string(50000, 'u'), ReadFileBytes(game + L"\\data\\ui pack.dat"));
  EXPECT_EQ("new", ReadFileBytes(game + L"\\data\\new.txt"));
  // The count shows that the pack really came through the mirror, and with a single request.
  EXPECT_EQ(1, mirror.RequestCount("/check/1.1/Game/data/ui+pack.dat"));
  // One list address for two bases is refused.
  EXPECT_EQ(2u, RunHost(L"check --game \"" + game + L"\" --list " + server.Url("/check/1.1/game.lst") + L" --md5 " +
                        std::wstring(md5.begin(), md5.end()) + L" --base " + server.Url("/check/1.1") + L"," +
                        mirror.Url("/check/1.1"))
                    .exitCode);
}

TEST_F(HostPublish, ABadCommandLineOrBuildIsRefused) {
  // Exit code 2 stands for a command line that cannot be used: here the version is missing, and
  // below --check is combined with --version. A build that is refused ends with 1 instead.
  EXPECT_EQ(2u, RunHost(L"publish --build \"" + folder.Child(L"b1") + L"\" --into \"" + www + L"\"").exitCode);
  EXPECT_EQ(2u, RunHost(L"publish --check \"" + www + L"\" --version 1.0").exitCode);
  folder.Write(L"b3\\mmog_data.xml", "<x/>");
  const ChildResult run = Publish(L"b3", L"1.0");
  EXPECT_EQ(1u, run.exitCode) << run.output;
  EXPECT_NE(std::string::npos, run.output.find("refused, nothing was changed: mmog_data.xml")) << run.output;
  // Nothing was published into www before this, so a manifest here could only come from the
  // refused build.
  EXPECT_FALSE(FileExistsAt(www + L"\\manifest.xml"));
}

}  // namespace
