// launcher-host sample and check together, as the README's walk-through uses
// them: a sample written by the host, served from its www folder, checked,
// damaged and fixed by separate host processes.
#include <gtest/gtest.h>

#include "DemoGame.h"
#include "HostTestSupport.h"
#include "HttpServer.h"

namespace {

// Runs launcher-host as a child process and judges it by its exit code, its output and the files
// it leaves. SetUp lets the host write a sample into try, then serves try\www over HTTP; a failed
// assertion there keeps the test body from running. CheckArguments turns that layout into a
// command line, and the tests change the game folder, the list or the digest around it. Exit code
// 0 stands for an intact or repaired game, 1 for damage found or a check that failed.
class HostCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    const ChildResult sample = RunHost(L"sample \"" + folder.Child(L"try") + L"\"");
    ASSERT_EQ(0u, sample.exitCode) << sample.output;
    ASSERT_TRUE(server.Start());
  }

  // Arguments of a check against the sample's pipe or quoted list.
  std::wstring CheckArguments(bool quoted) const {
    const std::string list = quoted ? "/lists/game_quoted.lst" : "/lists/game.lst";
    // The digest comes from the .md5 file the sample put beside the list, so it matches whatever
    // list was written. Widening it character by character is enough because the digits are plain
    // ASCII.
    const std::string md5 = ReadFileBytes(www + L"\\lists\\" + (quoted ? L"game_quoted.lst.md5" : L"game.lst.md5"));
    return L"check --game \"" + game + L"\" --list " + server.Url(list) + L" --md5 " +
           std::wstring(md5.begin(), md5.end()) + L" --base " + server.Url(quoted ? "/quoted" : "/pipe") +
           (quoted ? L" --quoted --full" : L"");
  }
  bool TemporaryFolderLeft() const { return FileExistsAt(game + L"\\FIX_TEMP_DIR"); }

  TempDirectory folder;
  const std::wstring game = folder.Child(L"try\\game");
  const std::wstring www = folder.Child(L"try\\www");
  VexoHttp::HttpServer server{www};
};

TEST_F(HostCheck, AnIntactSampleChecksCleanAndLeavesNoTemporaryFolder) {
  for (bool quoted : {false, true}) {
    SCOPED_TRACE(quoted ? "quoted list" : "pipe list");
    const ChildResult run = RunHost(CheckArguments(quoted));
    EXPECT_EQ(0u, run.exitCode) << run.output;
    // Every finished check says how many files it checked: the sample's 12.
    EXPECT_NE(std::string::npos, run.output.find("check: the game is intact, 0 broken file(s) of 12 checked"))
        << run.output;
    EXPECT_FALSE(TemporaryFolderLeft());
  }
}

// A list whose chosen section is missing (a misspelled name) checks nothing:
// that is no intact game.
TEST_F(HostCheck, AListWithoutFilesToCheckSaysSoAndFails) {
  std::string list = ReadFileBytes(www + L"\\lists\\game.lst");
  const size_t section = list.find("[full_check_files]");
  ASSERT_NE(std::string::npos, section);
  // The old name with its brackets is 18 characters. The digest passed below is computed from the
  // changed list, so the digest check succeeds and the run gets as far as the missing section.
  list.replace(section, 18, "[full_check_file]");
  server.AddRoute("/lists/misspelled.lst", list);
  const ChildResult run = RunHost(L"check --full --game \"" + game + L"\" --list " + server.Url("/lists/misspelled.lst") +
                                  L" --md5 " + demo::Widen(demo::Md5Hex(list)) + L" --base " + server.Url("/pipe"));
  EXPECT_EQ(1u, run.exitCode) << run.output;
  EXPECT_NE(std::string::npos,
            run.output.find("check: the check list held no files to check (check filelist all empty)"))
      << run.output;
  EXPECT_EQ(std::string::npos, run.output.find("intact")) << run.output;
  EXPECT_FALSE(TemporaryFolderLeft());
}

TEST_F(HostCheck, BrokenFilesAreListedAndRepairedOnlyWithFix) {
  const std::string readme = ReadFileBytes(game + L"\\bin\\readme.txt");
  ASSERT_TRUE(WriteFileBytes(game + L"\\bin\\readme.txt", readme + "x"));
  ASSERT_NE(0, DeleteFileW((game + L"\\data\\ui pack.dat").c_str()));

  ChildResult run = RunHost(CheckArguments(false));
  EXPECT_EQ(1u, run.exitCode) << run.output;
  EXPECT_NE(std::string::npos, run.output.find("2 broken file(s) of 12 checked")) << run.output;
  EXPECT_NE(std::string::npos, run.output.find("broken: Game\\bin\\readme.txt (readme.txt)")) << run.output;
  EXPECT_NE(std::string::npos, run.output.find("run again with --fix")) << run.output;
  EXPECT_FALSE(TemporaryFolderLeft());
  EXPECT_FALSE(FileExistsAt(game + L"\\data\\ui pack.dat"));

  for (bool quoted : {false, true}) {
    SCOPED_TRACE(quoted ? "quoted list" : "pipe list");
    // Damaged again for each list, since the round before repaired it. The other file is not
    // deleted again: the first round has to restore it and the second has to leave it in place.
    ASSERT_TRUE(WriteFileBytes(game + L"\\bin\\readme.txt", readme + "y"));
    run = RunHost(CheckArguments(quoted) + L" --fix");
    EXPECT_EQ(0u, run.exitCode) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("fix: ")) << run.output;
    EXPECT_EQ(readme, ReadFileBytes(game + L"\\bin\\readme.txt"));
    EXPECT_TRUE(FileExistsAt(game + L"\\data\\ui pack.dat"));
    EXPECT_FALSE(TemporaryFolderLeft());
  }
}

TEST_F(HostCheck, AFailedCheckSaysWhyByNameAndKeepsAFolderThatWasThere) {
  ASSERT_TRUE(WriteFileBytes(game + L"\\FIX_TEMP_DIR\\keep.txt", "mine"));
  std::wstring arguments = CheckArguments(false);
  // The six characters of "--md5 " are skipped, so exactly the 32 digits after them are replaced
  // and the command line stays well-formed.
  const size_t md5At = arguments.find(L"--md5 ") + 6;
  arguments.replace(md5At, 32, L"00000000000000000000000000000000");

  const ChildResult run = RunHost(arguments);
  EXPECT_EQ(1u, run.exitCode) << run.output;
  EXPECT_NE(std::string::npos,
            run.output.find("check: failed: a downloaded file has the wrong MD5 digest (51, ERROR_FILE_HASH_NOT_MATCHED)"))
      << run.output;
  EXPECT_EQ("mine", ReadFileBytes(game + L"\\FIX_TEMP_DIR\\keep.txt"));
}

}  // namespace
