// Deleting and writing inside folders that may hold links: nothing a link
// points at may be touched. The links are real (Unix links in a Wine drive,
// seen as reparse points).
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>
#include <string>

#include "TestFiles.h"
#include "UnixLink.h"
#include "util/LinkSafety.h"

namespace {

using Brisa::DeleteTreeWithoutFollowingLinks;
using Brisa::HasLinkBelow;
using Brisa::IsLinkPath;
using Brisa::StaysInsideFolder;

// Checks tree deletion and inside-the-folder tests where links may be present. game_ is the folder
// being worked on and outside_ is where the links lead, with outsideFile_ as the witness whose
// content must survive. Link() places a link below game_ and links_ owns it until the fixture is
// destroyed, so a case can still ask after the call whether the link is there.
class LinkSafetyTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(game_.valid());
    ASSERT_TRUE(outside_.valid());
    outsideFile_ = outside_.Write(L"users-file.txt", "keep me");
  }
  // Declared after the folders, so each link goes before the folders' own
  // clean-up could follow it.
  void Link(const std::wstring& relative, const std::wstring& target) {
    // Called for its effect only: the folders above the link have to exist before the link can be
    // made.
    game_.ChildWithParents(relative);
    links_.push_back(std::make_unique<UnixLink>(target, game_ / relative));
    ASSERT_TRUE(links_.back()->valid()) << "no link made at " << ToUtf8(game_ / relative);
  }

  TempDirectory game_;
  TempDirectory outside_;
  std::wstring outsideFile_;
  // Members are destroyed in reverse order of declaration, so adding this one above the folders
  // would undo that protection.
  std::vector<std::unique_ptr<UnixLink>> links_;
};

TEST_F(LinkSafetyTest, DeletesAPlainTreeWithReadOnlyFiles) {
  const std::wstring folder = game_ / L"FIX_TEMP_DIR";
  game_.Write(L"FIX_TEMP_DIR\\a.dat", "a");
  const std::wstring readOnly = game_.Write(L"FIX_TEMP_DIR\\sub\\deeper\\b.dat", "b");
  // A plain delete refuses this file, so the tree goes only if the attribute is handled on the
  // way.
  SetFileAttributesW(readOnly.c_str(), FILE_ATTRIBUTE_READONLY);
  std::wstring blockedBy;
  EXPECT_TRUE(DeleteTreeWithoutFollowingLinks(folder, &blockedBy));
  EXPECT_TRUE(blockedBy.empty());
  EXPECT_FALSE(FileExistsAt(folder));
  EXPECT_TRUE(DeleteTreeWithoutFollowingLinks(folder, &blockedBy)) << "a missing folder counts as deleted";
}

TEST_F(LinkSafetyTest, NeverDeletesThroughALinkInsideTheTree) {
  const std::wstring folder = game_ / L"FIX_TEMP_DIR";
  game_.Write(L"FIX_TEMP_DIR\\a.dat", "a");
  Link(L"FIX_TEMP_DIR\\sub\\elsewhere", outside_.path());
  std::wstring blockedBy;
  // False here means partly deleted, not untouched: a.dat goes while the link and the folders
  // leading to it stay.
  EXPECT_FALSE(DeleteTreeWithoutFollowingLinks(folder, &blockedBy));
  // Names the link itself, not the folder that holds it or the place it leads to.
  EXPECT_EQ(blockedBy, game_ / L"FIX_TEMP_DIR\\sub\\elsewhere");
  EXPECT_EQ(ReadFileBytes(outsideFile_), "keep me");
  EXPECT_FALSE(FileExistsAt(game_ / L"FIX_TEMP_DIR\\a.dat")) << "what is not behind the link still goes";
  EXPECT_TRUE(IsLinkPath(game_ / L"FIX_TEMP_DIR\\sub\\elsewhere"));
}

TEST_F(LinkSafetyTest, AFolderThatIsItselfALinkIsLeftAlone) {
  // The link is the root of the deletion, so a check limited to the entries found inside the
  // folder would miss it.
  Link(L"FIX_TEMP_DIR", outside_.path());
  std::wstring blockedBy;
  EXPECT_FALSE(DeleteTreeWithoutFollowingLinks(game_ / L"FIX_TEMP_DIR", &blockedBy));
  EXPECT_EQ(blockedBy, game_ / L"FIX_TEMP_DIR");
  EXPECT_EQ(ReadFileBytes(outsideFile_), "keep me");
  EXPECT_TRUE(IsLinkPath(game_ / L"FIX_TEMP_DIR"));
}

TEST_F(LinkSafetyTest, WritesStayInsideOnlyWithoutALinkOut) {
  game_.Write(L"data\\maps\\town.map", "map");
  Link(L"data\\linked", outside_.path());
  // Paths need not exist. The row with dots starts at data\new and climbs three levels, to data,
  // to the game folder and to its parent, so x.bin lands outside although the text begins with the
  // game folder.
  struct Case {
    std::wstring path;
    bool inside;
  } cases[] = {
      {game_ / L"data\\maps\\town.map", true},
      {game_ / L"data\\maps\\new.map", true},            // a file about to be created
      {game_ / L"data\\new\\folder\\x.bin", true},       // folders about to be created
      {game_ / L"data\\linked\\users-file.txt", false},  // through the link
      {game_ / L"data\\linked\\new.txt", false},
      {game_ / L"data\\new\\..\\..\\..\\x.bin", false},
      {outsideFile_, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.path));
    EXPECT_EQ(StaysInsideFolder(game_.path(), c.path), c.inside);
  }
  // The last part, x, does not exist; the answer comes from the linked folder before it.
  EXPECT_TRUE(HasLinkBelow(game_.path(), game_ / L"data\\linked\\x"));
  EXPECT_FALSE(HasLinkBelow(game_.path(), game_ / L"data\\maps\\x"));
  EXPECT_TRUE(HasLinkBelow(game_.path(), outsideFile_)) << "outside the base counts as linked";
  EXPECT_FALSE(HasLinkBelow(game_ / L"data\\linked", game_ / L"data\\linked\\x")) << "the base may be a link";
}

}  // namespace
