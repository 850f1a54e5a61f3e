// VexoAssistant.exe as the launcher starts it: a real launcher stand-in that
// must end first, a game folder with old client files and a backup folder
// with the new ones.
#include <gtest/gtest.h>

#include "LauncherWait.h"
#include "RepairChildren.h"
#include "TestFiles.h"
#include "UnixLink.h"
#include "update/AssistantCommandLine.h"

namespace {

class AssistantProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp.valid());
    ASSERT_TRUE(CreateDirectoryW(game.c_str(), nullptr));
    ASSERT_TRUE(CopyTestChild(launcher));
    ASSERT_TRUE(CopyFileW((TestProgramDirectory() + L"VexoAssistant.exe").c_str(), assistant.c_str(), FALSE));
    ASSERT_TRUE(WriteFileBytes(game + L"\\a.txt", "old a"));
    ASSERT_TRUE(WriteFileBytes(game + L"\\sub dir\\b.dat", "old b"));
    ASSERT_TRUE(WriteFileBytes(backup + L"\\a.txt", "new a"));
    ASSERT_TRUE(WriteFileBytes(backup + L"\\new.txt", "new c"));
    ASSERT_TRUE(WriteFileBytes(backup + L"\\sub dir\\b.dat", "new b"));
  }

  std::wstring CommandLine() const {
    Brisa::AssistantCommandLineValues values;
    values.assistantPath = assistant;
    values.backupPattern = backup + L"\\*.*";
    values.gameDirectory = game;
    values.launcherPath = launcher;
    values.userNumber = L"4242";
    values.serviceId = 26;
    values.dns = L"qos host";
    values.port = L"80";
    values.qosId = L"9";
    values.projectName = L"vexo \"demo\"";
    values.hasVersionEntries = true;
    values.versionEntries = L"1.0";
    return Brisa::BuildAssistantCommandLine(values);
  }

  // Runs the assistant while the launcher runs; the launcher ends once the
  // assistant is waiting for it. Answers the assistant's exit code.
  DWORD RunWithLauncher() {
    ChildSignals signals(L"launcher");
    RunningChild running;
    if (!running.Start(launcher, L"wait " + signals.readyName() + L" " + signals.releaseName()) ||
        !signals.WaitReady())
      return 0xFFFFFFFE;
    const ChildResult result = RunChildWhile(signals);
    // The launcher started again may still be running.
    VexoTool::WaitForProcessesByPath(launcher, 10000);
    output = result.output;
    return result.exitCode;
  }

  ChildResult RunChildWhile(const ChildSignals& signals) {
    ChildOptions options;
    options.timeoutMs = 30000;
    // While the launcher runs the assistant waits and touches nothing; the
    // launcher is told to end once that was seen.
    options.whileRunning = [this, &signals](DWORD processId) {
      Brisa::ScopedHandle assistantProcess(OpenProcess(SYNCHRONIZE, FALSE, processId));
      waitedForLauncher = assistantProcess && WaitForSingleObject(assistantProcess.get(), 500) == WAIT_TIMEOUT &&
                          Game(L"a.txt") == "old a";
      signals.Release();
    };
    return RunChild(CommandLine(), options);
  }

  std::string Game(const std::wstring& path) const { return ReadFileBytes(game + L"\\" + path); }

  TempDirectory temp;
  const std::wstring game = temp.Child(L"My Game");
  const std::wstring backup = game + L"\\ClientBack";
  const std::wstring launcher = game + L"\\launcher.exe";
  const std::wstring assistant = game + L"\\VexoAssistant.exe";
  std::string output;
  bool waitedForLauncher = false;
};

TEST_F(AssistantProgramTest, ReplacesTheClientAndStartsTheLauncherAgain) {
  ASSERT_EQ(RunWithLauncher(), 0u) << output;
  EXPECT_TRUE(waitedForLauncher);
  EXPECT_EQ(Game(L"a.txt"), "new a");
  EXPECT_EQ(Game(L"sub dir\\b.dat"), "new b");
  EXPECT_EQ(Game(L"new.txt"), "new c");
  EXPECT_FALSE(FileExistsAt(backup));
  EXPECT_FALSE(FileExistsAt(game + L"\\a.txt.assistant-old"));
  // Started once to wait, once again by the assistant with its path alone.
  const std::wstring starts = StartsOf(launcher);
  EXPECT_NE(starts.find(L"\n\"" + launcher + L"\"\n"), std::wstring::npos) << ToUtf8(starts);
  // Every option it got is in its log.
  const std::string log = ReadFileBytes(game + L"\\VexoAssistant.log");
  for (const char* line : {"option -q (user number): 4242", "option -s (service id): 26",
                           "option -i (network): qos host,80,9,", "option -g (project): vexo \"demo\"",
                           "option -v (version entries): 1.0"})
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
}

TEST_F(AssistantProgramTest, AFileThatCannotBeReplacedPutsEveryOldFileBack) {
  // Held open without sharing: it can be neither renamed nor replaced.
  Brisa::ScopedHandle held(CreateFileW((game + L"\\sub dir\\b.dat").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(held);
  EXPECT_EQ(RunWithLauncher(), 3u) << output;
  held.reset();
  EXPECT_EQ(Game(L"a.txt"), "old a");
  EXPECT_EQ(Game(L"sub dir\\b.dat"), "old b");
  EXPECT_FALSE(FileExistsAt(game + L"\\new.txt"));
  EXPECT_FALSE(FileExistsAt(game + L"\\a.txt.assistant-new"));
  EXPECT_FALSE(FileExistsAt(game + L"\\a.txt.assistant-old"));
  // The backup stays for another try; the launcher comes back with its old files.
  EXPECT_EQ(ReadFileBytes(backup + L"\\a.txt"), "new a");
  EXPECT_NE(StartsOf(launcher).find(L"\n\"" + launcher + L"\"\n"), std::wstring::npos);
}

TEST_F(AssistantProgramTest, MissingOptionsTouchNothing) {
  const ChildResult result = RunChild(L"\"" + assistant + L"\" -e \"" + launcher + L"\"", std::wstring(), 30000);
  EXPECT_EQ(result.exitCode, 1u) << result.output;
  EXPECT_EQ(Game(L"a.txt"), "old a");
  EXPECT_FALSE(FileExistsAt(launcher + L".starts"));
}

// The exact lines the module builds, with and without the user number (the
// module then writes "-q" with an empty value) and the version entries: every
// option arrives as the module meant it.
TEST_F(AssistantProgramTest, ReadsEveryOptionOfTheLinesTheModuleBuilds) {
  struct Case {
    const char* name;
    const wchar_t* userNumber;
    bool versionEntries;
  } cases[] = {
      {"all options", L"4242", true},
      {"no user number", L"", true},
      {"no user number, no version entries", L"", false},
      {"no version entries", L"4242", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Brisa::AssistantCommandLineValues values;
    values.assistantPath = assistant;
    values.backupPattern = game + L"\\NoBackup\\*.*";  // nothing to replace: the options alone are read
    values.gameDirectory = game;
    values.launcherPath = launcher;
    values.userNumber = c.userNumber;
    values.serviceId = 26;
    values.dns = L"qos host";
    values.port = L"80";
    values.qosId = L"9";
    values.projectName = L"vexo";
    values.hasVersionEntries = c.versionEntries;
    values.versionEntries = L"1.0";
    DeleteFileW((game + L"\\VexoAssistant.log").c_str());
    const ChildResult result = RunChild(Brisa::BuildAssistantCommandLine(values), std::wstring(), 30000);
    EXPECT_EQ(result.exitCode, 0u) << result.output;
    VexoTool::WaitForProcessesByPath(launcher, 10000);
    const std::string log = ReadFileBytes(game + L"\\VexoAssistant.log");
    const std::string expected[] = {
        "option -q (user number): " + ToUtf8(c.userNumber) + "\n",
        "option -s (service id): 26\n",
        "option -i (network): qos host,80,9,\n",
        "option -g (project): vexo\n",
        std::string("option -v (version entries): ") + (c.versionEntries ? "1.0" : "(none)") + "\n",
    };
    for (const std::string& line : expected) EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  }
}

// A link where the assistant would write, and a backup folder outside the
// game: nothing outside changes, the old files stay, and the launcher comes back.
TEST_F(AssistantProgramTest, NoClientFileIsReplacedThroughALinkNorTakenFromOutside) {
  TempDirectory outside;
  const std::wstring canary = outside.Write(L"a.txt", "canary");
  const std::string before = FolderSnapshot(outside.path());
  {
    // The game's a.txt is a link to a file outside.
    ASSERT_TRUE(DeleteFileW((game + L"\\a.txt").c_str()));
    UnixLink link(canary, game + L"\\a.txt");
    ASSERT_TRUE(link.valid());
    EXPECT_EQ(RunWithLauncher(), 3u) << output;
    EXPECT_EQ(ReadFileBytes(backup + L"\\a.txt"), "new a") << "the backup stays";
  }
  EXPECT_EQ(FolderSnapshot(outside.path()), before);
  EXPECT_EQ(Game(L"sub dir\\b.dat"), "old b");

  // A backup folder outside the game: refused before anything is read.
  const std::wstring moved = outside / L"ClientBack";
  ASSERT_TRUE(MoveFileExW(backup.c_str(), moved.c_str(), 0));
  const std::string withBackup = FolderSnapshot(outside.path());
  Brisa::AssistantCommandLineValues values;
  values.assistantPath = assistant;
  values.backupPattern = moved + L"\\*.*";
  values.gameDirectory = game;
  values.launcherPath = launcher;
  const ChildResult result = RunChild(Brisa::BuildAssistantCommandLine(values), std::wstring(), 30000);
  EXPECT_EQ(result.exitCode, 1u) << result.output;
  EXPECT_NE(result.output.find("outside the game folder"), std::string::npos) << result.output;
  EXPECT_EQ(FolderSnapshot(outside.path()), withBackup);
  EXPECT_EQ(Game(L"sub dir\\b.dat"), "old b");
}

}  // namespace
