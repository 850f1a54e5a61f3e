// An install cut short (the launcher or the updater ended mid-install) as the
// next launcher-host command finds it: before anything else it completes the
// install or rolls it back through the install journal, says which in its
// first line, and leaves the game one version whole. Nothing outside the game
// folder is touched.
#include <gtest/gtest.h>

#include "HostTestSupport.h"
#include "HttpServer.h"
#include "InstallJournal.h"
#include "InstalledVersion.h"
#include "Staging.h"

namespace {

struct GameFile {
  const wchar_t* path;
  const char* old;  // null: the file comes with the new version
  const char* now;
};
constexpr GameFile kFiles[] = {
    {L"bin\\game.exe", "old exe", "new exe"},
    {L"data\\items.txt", "old items", "new items"},
    {L"data\\new.txt", nullptr, "a new file"},
};
constexpr wchar_t kNewVersion[] = L"1.1";

// Where the install ended: after `moved` files were put in place; with the
// next file's backup made but the new file not yet in; with the version file
// written or not.
struct CutShort {
  const char* name;
  size_t moved;
  bool backupOfNext;
  bool versionWritten;
  bool completes;
};
constexpr CutShort kCases[] = {
    {"after the first file moved", 1, false, false, false},
    {"the backup in place, the new file not yet in", 1, true, false, false},
    {"every file moved, before the version file", 3, false, false, false},
    {"the version file written, the journal not yet gone", 3, false, true, true},
};

class HostRecovery : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server.Start()); }

  // The game at 1.0 with 1.1 staged, then the install of 1.1 as far as `cut`.
  void InstallUntil(const CutShort& cut) {
    std::wstring error;
    for (const GameFile& file : kFiles) {
      if (file.old != nullptr) {
        ASSERT_TRUE(WriteFileBytes(game + L"\\" + file.path, file.old));
      }
      ASSERT_TRUE(WriteFileBytes(VexoManifest::StagedFilePath(game, kNewVersion, file.path), file.now));
    }
    ASSERT_TRUE(VexoManifest::WriteInstalledVersion(game, L"1.0", error)) << ToUtf8(error);
    ASSERT_TRUE(WriteFileBytes(folder.Child(L"beside\\items.txt"), "not the game's"));
    outsideBefore = OutsideTheGame();

    VexoManifest::InstallJournal journal;
    ASSERT_TRUE(journal.Open(game, kNewVersion, error)) << ToUtf8(error);
    for (size_t i = 0; i < cut.moved || (i == cut.moved && cut.backupOfNext); ++i) {
      const GameFile& file = kFiles[i];
      const std::wstring target = game + L"\\" + file.path;
      const std::wstring staged = VexoManifest::StagedFilePath(game, kNewVersion, file.path);
      const std::wstring backup = VexoManifest::BackupFilePath(game, kNewVersion, file.path);
      ASSERT_TRUE(journal.Step(target, staged, file.old != nullptr ? backup : std::wstring()));
      if (file.old != nullptr) {
        ASSERT_TRUE(VexoManifest::CreateParentFolders(backup));
        ASSERT_TRUE(MoveFileW(target.c_str(), backup.c_str()));
      }
      if (i == cut.moved) break;  // ended between the two moves
      ASSERT_TRUE(VexoManifest::CreateParentFolders(target));
      ASSERT_TRUE(MoveFileW(staged.c_str(), target.c_str()));
    }
    if (cut.versionWritten) {
      ASSERT_TRUE(VexoManifest::WriteInstalledVersion(game, kNewVersion, error)) << ToUtf8(error);
    }
  }  // the process ended here: the journal stays

  // The game is the old version whole, or the new one whole.
  void ExpectWhole(bool atNewVersion) const {
    std::wstring version, error;
    ASSERT_TRUE(VexoManifest::ReadInstalledVersion(game, version, error)) << ToUtf8(error);
    EXPECT_EQ(atNewVersion ? L"1.1" : L"1.0", version);
    for (const GameFile& file : kFiles) {
      const char* expected = atNewVersion ? file.now : file.old;
      if (expected == nullptr)
        EXPECT_FALSE(FileExistsAt(game + L"\\" + file.path)) << ToUtf8(file.path);
      else
        EXPECT_EQ(expected, ReadFileBytes(game + L"\\" + file.path)) << ToUtf8(file.path);
    }
    EXPECT_FALSE(FileExistsAt(VexoManifest::InstallJournalPath(game)));
  }

  // Everything in the test's folder but the game folder.
  std::string OutsideTheGame() const {
    std::string all = FolderSnapshot(folder.path());
    const std::string inGame = ToUtf8(game.substr(folder.path().size() + 1)) + "/{" + FolderSnapshot(game) + "} ";
    const size_t at = all.find(inGame);
    if (at != std::string::npos) all.erase(at, inGame.size());
    return all;
  }

  std::wstring CommandLine(const std::wstring& command) const {
    if (command == L"check")
      return L"check --game \"" + game + L"\" --list " + server.Url("/game.lst") +
             L" --md5 00000000000000000000000000000000 --base " + server.Url("/files");
    return L"update --game \"" + game + L"\" --server " + server.BaseUrl() + L" --timeout 30";
  }

  TempDirectory folder;
  std::wstring game = folder.Child(L"game");
  int round = 0;
  // Serves nothing: the command fails after its first line, the game untouched.
  VexoHttp::HttpServer server{folder.Child(L"www")};
  std::string outsideBefore;
};

TEST_F(HostRecovery, TheNextCommandCompletesOrRollsBackTheInstallFirstAndSaysWhich) {
  for (const wchar_t* command : {L"check", L"update"}) {
    for (const CutShort& cut : kCases) {
      SCOPED_TRACE(ToUtf8(command) + ": " + cut.name);
      game = folder.Child(L"game " + std::to_wstring(++round));
      InstallUntil(cut);
      if (HasFatalFailure()) return;
      const ChildResult run = RunHost(CommandLine(command));
      const std::string said = ToUtf8(command) + ": an install of 1.1 " +
                               (cut.completes ? "had finished; completed" : "was cut short; rolled back");
      // The first thing the command says.
      EXPECT_NE(std::string::npos, run.output.find(said)) << run.output;
      EXPECT_EQ(run.output.find(ToUtf8(command) + ":"), run.output.find(said)) << run.output;
      ExpectWhole(cut.completes);
      EXPECT_EQ(outsideBefore, OutsideTheGame());
    }
  }
}

// A journal that cannot be read is left for a person to look at, and the
// command does not go on with a game in an unknown state.
TEST_F(HostRecovery, AJournalThatIsNotOneStopsTheCommandAndIsLeftAlone) {
  InstallUntil(kCases[0]);
  ASSERT_TRUE(WriteFileBytes(VexoManifest::InstallJournalPath(game), "not a journal"));
  const std::string gameBefore = FolderSnapshot(game);
  const ChildResult run = RunHost(CommandLine(L"update"));
  EXPECT_EQ(1u, run.exitCode) << run.output;
  EXPECT_NE(std::string::npos, run.output.find("is not an install journal; left alone")) << run.output;
  EXPECT_EQ(std::string::npos, run.output.find("update: " + ToUtf8(game) + " from")) << run.output;
  EXPECT_EQ(gameBefore, FolderSnapshot(game));
  EXPECT_EQ(outsideBefore, OutsideTheGame());
}

}  // namespace
