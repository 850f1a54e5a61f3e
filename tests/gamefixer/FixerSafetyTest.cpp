// The fixer against what a hostile list or a prepared game folder can do:
// records inside its own temporary folder, links planted where it writes or
// deletes, lists too large to hold, and results kept in list order when
// several files are hashed at once. Through VexoCore.dll.
#include <gmock/gmock.h>

#include <memory>

#include "FixerTestSupport.h"
#include "UnixLink.h"
#include "gamefixer/CheckList.h"

using ::testing::ElementsAre;

namespace {

TEST_F(FixerTest, RecordsInsideTheTempFolderAreRefused) {
  auto files = SmallFiles(2);
  Install(files);
  std::string list = demo::MakePipeList(files, L"Game", true);
  const std::string md5 = demo::Md5Hex("evil");
  for (const char* path : {"Game\\FIX_TEMP_DIR\\evil.txt", "Game\\fix_temp_dir/evil.txt", "Game\\FIX_TEMP_DIR"})
    list += std::string(path) + "|" + md5 + "|4|0\r\n";
  server.AddRoute("/pipe/FIX_TEMP_DIR/evil.txt", "evil");
  ServedList served = ServeList("temp.lst", list);
  FixerSession session(module, false);
  ASSERT_TRUE(session.Check(Request(served, false, true)));
  EXPECT_EQ(session.report().checkResult, 60) << "a list with refused records is not trusted whole";
  EXPECT_EQ(session.report().brokenCount, 0);
  ASSERT_TRUE(session.Fix());
  EXPECT_EQ(session.report().fixResult, 0);
  EXPECT_EQ(server.RequestCount("/pipe/FIX_TEMP_DIR/evil.txt"), 0);
  EXPECT_FALSE(FileExistsAt(game + L"\\FIX_TEMP_DIR"));
}

class FixerLinkTest : public FixerTest {
 protected:
  void SetUp() override {
    FixerTest::SetUp();
    ASSERT_TRUE(outside_.valid());
    usersFile_ = outside_.Write(L"users-file.txt", "keep me");
  }
  void Link(const std::wstring& relative) {
    links_.push_back(std::make_unique<UnixLink>(outside_.path(), game + L"\\" + relative));
    ASSERT_TRUE(links_.back()->valid());
  }

  TempDirectory outside_;
  std::wstring usersFile_;
  std::vector<std::unique_ptr<UnixLink>> links_;  // removed before the folders
};

TEST_F(FixerLinkTest, ALinkAsTheTempFolderIsNeitherWrittenNorDeleted) {
  auto files = SmallFiles(2);
  Install(files);
  Link(L"FIX_TEMP_DIR");
  ServedList list = ServePipe(files);
  FixerSession session(module, false);
  ASSERT_TRUE(session.Check(Request(list, false)));
  EXPECT_EQ(session.report().checkResult, 54) << "the list is not downloaded through the link";
  EXPECT_EQ(ReadFileBytes(usersFile_), "keep me");
  EXPECT_EQ(ListTree(outside_.path()), L"users-file.txt\n");
  EXPECT_TRUE(FileExistsAt(game + L"\\FIX_TEMP_DIR")) << "the link itself stays";
}

TEST_F(FixerLinkTest, AFolderLinkedOutOfTheGameIsNotWrittenThrough) {
  auto files = SmallFiles(3);
  Install(files);
  outside_.Write(L"f0.bin", "outside copy");
  // data\linked points outside the game; the list names a file below it.
  std::vector<demo::GameFile> listed = files;
  listed.push_back({L"data\\linked\\f0.bin", "new content", false});
  ServedList list = ServePipe(listed);
  Link(L"data\\linked");
  FixerSession session(module, false);
  ASSERT_TRUE(session.Check(Request(list, false, true)));
  ASSERT_EQ(session.report().brokenCount, 1);
  ASSERT_TRUE(session.Fix());
  EXPECT_EQ(session.report().fixResult, 49);
  EXPECT_EQ(ReadFileBytes(outside_.Child(L"f0.bin")), "outside copy");
  EXPECT_EQ(ReadFileBytes(usersFile_), "keep me");
  EXPECT_FALSE(FileExistsAt(game + L"\\FIX_TEMP_DIR"));
}

TEST_F(FixerLinkTest, ALinkPlantedInsideTheTempFolderSurvivesItsDeletion) {
  auto files = SmallFiles(2);
  Install(files);
  Damage(game + L"\\data\\f0.bin");
  ServedList list = ServePipe(files);
  FixerSession session(module, false);
  ASSERT_TRUE(session.Check(Request(list, false)));
  ASSERT_EQ(session.report().brokenCount, 1);
  // Between check and fix someone plants a link inside the temporary folder.
  CreateDirectoryW((game + L"\\FIX_TEMP_DIR").c_str(), nullptr);
  Link(L"FIX_TEMP_DIR\\planted");
  ASSERT_TRUE(session.Fix());
  EXPECT_EQ(session.report().fixResult, 0);
  EXPECT_EQ(Installed(L"data\\f0.bin"), files[0].content);
  EXPECT_EQ(ReadFileBytes(usersFile_), "keep me");
  EXPECT_EQ(ListTree(outside_.path()), L"users-file.txt\n");
}

// A link to a file shows as a plain file under Wine, where deleting it
// deletes what it points at: the temporary folder's deletion removes the link
// itself and the user's file stays.
TEST_F(FixerLinkTest, AFileLinkPlantedInsideTheTempFolderGoesAsALink) {
  auto files = SmallFiles(2);
  Install(files);
  Damage(game + L"\\data\\f0.bin");
  ServedList list = ServePipe(files);
  FixerSession session(module, false);
  ASSERT_TRUE(session.Check(Request(list, false)));
  ASSERT_EQ(session.report().brokenCount, 1);
  CreateDirectoryW((game + L"\\FIX_TEMP_DIR").c_str(), nullptr);
  links_.push_back(std::make_unique<UnixLink>(usersFile_, game + L"\\FIX_TEMP_DIR\\planted.txt"));
  ASSERT_TRUE(links_.back()->valid());
  ASSERT_TRUE(session.Fix());
  EXPECT_EQ(session.report().fixResult, 0);
  EXPECT_EQ(Installed(L"data\\f0.bin"), files[0].content);
  EXPECT_EQ(ReadFileBytes(usersFile_), "keep me");
  EXPECT_EQ(ListTree(outside_.path()), L"users-file.txt\n");
  EXPECT_FALSE(FileExistsAt(game + L"\\FIX_TEMP_DIR"));
}

TEST_F(FixerTest, BrokenFilesAreReportedInListOrderWhateverTheirHashingTime) {
  // A large file first and small ones after: with several hash workers the
  // small ones are hashed first, but the report keeps the list's order.
  std::vector<demo::GameFile> files;
  files.push_back({L"data\\big.bin", std::string(24 << 20, 'b'), false});
  for (int i = 0; i < 6; ++i) files.push_back({L"data\\s" + std::to_wstring(i) + L".bin", std::string(300, 'a' + i), false});
  Install(files);
  for (int i : {0, 2, 3, 5}) Damage(game + L"\\" + files[i].path);
  ServedList list = ServePipe(files);
  FixerSession session(module, false);
  ASSERT_TRUE(session.Check(Request(list, false, true)));
  EXPECT_EQ(session.report().checkResult, 0);
  EXPECT_THAT(BrokenPaths(session.report()), ElementsAre(L"Game\\data\\big.bin", L"Game\\data\\s1.bin",
                                                         L"Game\\data\\s2.bin", L"Game\\data\\s4.bin"));
  EXPECT_EQ(session.report().checkProgress.back(), std::make_pair(2, 100));
}

TEST_F(FixerTest, AListBeyondTheRecordLimitEndsTheCheckWithItsOwnResult) {
  std::string list = "[info]\nver=1\n[full_check_files]\n";
  list.reserve(Brisa::kMaxCheckListRecords * 9 + 64);
  for (size_t i = 0; i <= Brisa::kMaxCheckListRecords; ++i) list += "Game\\a|0|1|1\n";
  ServedList served = ServeList("huge.lst", list);
  FixerSession session(module, false);
  ASSERT_TRUE(session.Check(Request(served, false, true)));
  EXPECT_EQ(session.report().checkResult, 61);
  EXPECT_EQ(session.report().brokenCount, 0);
}

}  // namespace
