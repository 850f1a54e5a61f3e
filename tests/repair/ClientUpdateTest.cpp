// The client self-update through the module (IUpdate slot 18): the wait for
// an old assistant (a real process), the restore of the assistant from the
// backup folder, and the assistant's command line compared whole (the test
// child stands in for the assistant and records how it was started).
#include "LauncherWait.h"
#include "RepairChildren.h"
#include "UnixLink.h"
#include "UpdateFixture.h"

namespace {

constexpr DWORD kAssistantStillRunning = 0x2C0001E6;
constexpr DWORD kAssistantNotStarted = 0x2C0001E7;

class ClientUpdateTest : public UpdateFixture {
 protected:
  void SetUp() override {
    UpdateFixture::SetUp();
    assistant = game + L"\\assistant.exe";
    backup = game + L"\\ClientBack";
    // The address is expected back as the fourth part of -i and the entries as the -v text.
    report.versionIp = L"10.0.0.9";
    report.entries = {{L"1.0.1", L"full"}, {L"1.0.2", L"patch"}};
  }
  void TearDown() override {
    UpdateFixture::TearDown();
    VexoTool::WaitForProcessesByPath(assistant, 10000);
  }

  // The service id 0x1A is 1*16+10 and is expected as decimal 26 on the command line, and the
  // quotes in the project name must arrive escaped. extra goes behind the other sections of the
  // first configuration text, where a test adds its timeout.
  void StartClient(const std::string& extra = std::string()) {
    Start("<client><assistant>assistant.exe</assistant></client>"
          "<Service><id>0x1A</id></Service>"
          "<TQosCfg><dns>qos.example</dns><port>8080</port><QosID>7</QosID></TQosCfg>" + extra,
          "<ProjectOption><projectname>Vexo \"Demo\"</projectname></ProjectOption>");
  }

  // The backup folder is expected in lower case on the command line while the game folder keeps
  // its case, so the path is folded before comparing.
  static std::wstring Lower(std::wstring text) {
    for (wchar_t& c : text) c = static_cast<wchar_t>(towlower(c));
    return text;
  }
  static std::wstring ThisProgram() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return path;
  }

  std::wstring assistant, backup;
};

TEST_F(ClientUpdateTest, RestoresTheAssistantAndStartsItWithTheWholeCommandLine) {
  ASSERT_TRUE(CopyTestChild(assistant));
  ASSERT_TRUE(CreateDirectoryW(backup.c_str(), nullptr));
  // With a copy in both places, the later absence of this one shows that the backup's assistant is
  // moved in even when one is already installed.
  ASSERT_TRUE(CopyTestChild(backup + L"\\assistant.exe"));
  ASSERT_TRUE(WriteFileBytes(backup + L"\\launcher.dat", "new launcher file"));
  ASSERT_TRUE(WriteFileBytes(game + L"\\config\\loginp.dat", "[Public]\r\nLastPimUin=12345\r\n"));
  ASSERT_NO_FATAL_FAILURE(StartClient());

  EXPECT_EQ(update->CheckAndUpdateClient(L"launcher.exe"), 0);
  // The child records its own start, so the record is read after it has ended.
  ASSERT_TRUE(VexoTool::WaitForProcessesByPath(assistant, 10000));
  EXPECT_FALSE(FileExistsAt(backup + L"\\assistant.exe"));  // moved over the assistant
  EXPECT_TRUE(FileExistsAt(backup + L"\\launcher.dat"));    // left for the assistant
  // The -v text joins both texts of each entry without a separator: 1.0.1, full, 1.0.2 and patch
  // give 1.0.1full1.0.2patch. The number after -q is LastPimUin from the file written above.
  const std::wstring expected = L"\"" + assistant + L"\" -m \"" + Lower(backup) + L"\\*.*\",\"" + game + L"\" -e \"" +
                                ThisProgram() + L"\" -q 12345 -s \"26\" -i \"qos.example\",\"8080\",\"7\",\"10.0.0.9\"" +
                                L" -g \"Vexo \\\"Demo\\\"\" -v \"1.0.1full1.0.2patch\"\n";
  EXPECT_EQ(StartsOf(assistant), expected);
  EXPECT_EQ(report.Values(2), std::vector<DWORD>{5});
  EXPECT_TRUE(listener.failures.empty());
}

TEST_F(ClientUpdateTest, AnOldAssistantThatDoesNotEndKeepsTheLauncher) {
  ASSERT_TRUE(CopyTestChild(assistant));
  ASSERT_TRUE(CreateDirectoryW(backup.c_str(), nullptr));
  ChildSignals signals(L"assistant");
  RunningChild old;
  ASSERT_TRUE(old.Start(assistant, L"wait " + signals.readyName() + L" " + signals.releaseName()));
  ASSERT_TRUE(signals.WaitReady());
  ASSERT_NO_FATAL_FAILURE(StartClient("<timeout><exittimeout>1000</exittimeout></timeout>"));

  EXPECT_EQ(update->CheckAndUpdateClient(L"launcher.exe"), 1);
  EXPECT_EQ(update->GetLastErrorCode(), kAssistantStillRunning);
  ASSERT_EQ(listener.failures.size(), 1u);
  EXPECT_EQ(listener.failures[0].first, kAssistantStillRunning);
  EXPECT_TRUE(report.Values(2).empty());  // nothing was started
  signals.Release();
  // Exit code 0 shows that the old process ended on its release; the destructor of RunningChild
  // would have ended it with 99.
  EXPECT_EQ(old.Wait(), 0u);
}

TEST_F(ClientUpdateTest, DashSSkipsTheWait) {
  ASSERT_TRUE(CopyTestChild(assistant));
  ASSERT_TRUE(CreateDirectoryW(backup.c_str(), nullptr));
  ChildSignals signals(L"assistant");
  RunningChild old;
  ASSERT_TRUE(old.Start(assistant, L"wait " + signals.readyName() + L" " + signals.releaseName()));
  ASSERT_TRUE(signals.WaitReady());
  // The timeout is so long that waiting for the old process would hang the test, so a prompt
  // return shows that -s was honoured, even behind another switch.
  ASSERT_NO_FATAL_FAILURE(StartClient("<timeout><exittimeout>3600000</exittimeout></timeout>"));

  EXPECT_EQ(update->CheckAndUpdateClient(L"-x -s"), 0);
  EXPECT_EQ(report.Values(2), std::vector<DWORD>{5});
  signals.Release();
  old.Wait();
}

TEST_F(ClientUpdateTest, NothingToDoOrNothingToStart) {
  ASSERT_NO_FATAL_FAILURE(StartClient());
  // No backup folder: nothing is done.
  EXPECT_EQ(update->CheckAndUpdateClient(L""), 1);
  EXPECT_TRUE(report.Values(2).empty());
  EXPECT_TRUE(listener.failures.empty());
  // A backup folder but no assistant anywhere: the launcher stays, told why.
  ASSERT_TRUE(CreateDirectoryW(backup.c_str(), nullptr));
  // Both calls return 1, so the report and the listener tell the two cases apart. Both were
  // checked empty after the first call, so the 50 and the failure come from this one.
  EXPECT_EQ(update->CheckAndUpdateClient(L""), 1);
  EXPECT_EQ(report.Values(2), std::vector<DWORD>{50});
  ASSERT_EQ(listener.failures.size(), 1u);
  EXPECT_EQ(listener.failures[0].first, kAssistantNotStarted);
}

// Path settings lead outside the game folder (climbing out, absolute, or
// through a link): the update does nothing, names the setting in its log, and
// the folder outside keeps what it holds.
TEST_F(ClientUpdateTest, PathSettingsOutsideTheGameFolderAreRefused) {
  const std::wstring outside = temp.Child(L"outside");
  ASSERT_TRUE(CreateDirectoryW(outside.c_str(), nullptr));
  struct Case {
    const char* name;
    std::string settings;  // inside <client>
    bool backupIsLink;     // ClientBack is a link to the folder outside
    const char* named;
  } cases[] = {
      {"backup path climbing out", "<backuppath>..\\outside</backuppath>", false, "client\\backuppath"},
      {"absolute backup path", "<backuppath>" + ToUtf8(outside) + "</backuppath>", false, "client\\backuppath"},
      {"backup folder that is a link", "", true, "client\\backuppath"},
      {"assistant climbing out", "<assistant>..\\outside\\assistant.exe</assistant>", false, "client\\assistant"},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A game folder of its own for each case, beside the folder outside.
    game = temp.Child(L"Game " + std::to_wstring(++index));
    assistant = game + L"\\assistant.exe";
    backup = game + L"\\ClientBack";
    ASSERT_TRUE(CreateDirectoryW(game.c_str(), nullptr));
    ASSERT_TRUE(CopyTestChild(outside + L"\\assistant.exe"));
    ASSERT_TRUE(WriteFileBytes(outside + L"\\launcher.dat", "canary"));
    const std::string before = FolderSnapshot(outside);
    std::unique_ptr<UnixLink> link;
    if (c.backupIsLink) {
      link = std::make_unique<UnixLink>(outside, backup);
      ASSERT_TRUE(link->valid());
    } else {
      ASSERT_TRUE(CreateDirectoryW(backup.c_str(), nullptr));
      ASSERT_TRUE(CopyTestChild(backup + L"\\assistant.exe"));
    }
    RemoveStaleProcessLog();
    const std::string client = c.settings.find("<assistant>") == std::string::npos
                                   ? "<client><assistant>assistant.exe</assistant>" + c.settings + "</client>"
                                   : "<client>" + c.settings + "</client>";
    ASSERT_NO_FATAL_FAILURE(Start(client));
    EXPECT_EQ(update->CheckAndUpdateClient(L"-s"), 1);
    EXPECT_EQ(FolderSnapshot(outside), before);
    EXPECT_FALSE(FileExistsAt(assistant)) << "nothing moved into the game";
    EXPECT_TRUE(report.Values(2).empty());
    const std::string log = ThisProcessLogText();
    EXPECT_NE(log.find(std::string("setting ") + c.named), std::string::npos) << log;
    TearDown();
  }
}

}  // namespace
