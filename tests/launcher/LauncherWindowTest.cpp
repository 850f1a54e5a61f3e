// The launcher window as a player meets it: launcher.exe runs as its own
// process against version servers of this test, and every case clicks its
// buttons and reads its controls by message (LauncherDriver), waiting for
// the status line or a control to change, never for a fixed time.
#include <windows.h>

#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <memory>

#include "BkgDownloadLaunch.h"
#include "DemoGame.h"
#include "HttpServer.h"
#include "InstallJournal.h"
#include "InstalledVersion.h"
#include "LauncherDriver.h"
#include "LauncherInstall.h"
#include "LauncherSample.h"
#include "LauncherWait.h"
#include "Publish.h"
#include "Staging.h"
#include "TestBrowser.h"
#include "TestFiles.h"
#include "util/CommandLineBuilder.h"
#include "util/ProcessLaunch.h"

namespace {

using namespace launcher;

constexpr DWORD kWaitMs = 60000;

std::wstring InstalledVersionOf(const std::wstring& gameDir) {
  std::wstring version, error;
  return VexoManifest::ReadInstalledVersion(gameDir, version, error) ? version : L"(unreadable: " + error + L")";
}

// The process of the stand-in game that the launcher `parent` started (0: none yet).
DWORD GameStartedBy(DWORD parent) {
  Brisa::ScopedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  PROCESSENTRY32W entry = {sizeof(entry)};
  for (BOOL more = Process32FirstW(snapshot.get(), &entry); more; more = Process32NextW(snapshot.get(), &entry))
    if (entry.th32ParentProcessID == parent && _wcsicmp(entry.szExeFile, L"samplegame.exe") == 0)
      return entry.th32ProcessID;
  return 0;
}

struct WindowSearch {
  DWORD processId;
  HWND found;
};

BOOL CALLBACK FindProcessWindow(HWND window, LPARAM context) {
  auto* search = reinterpret_cast<WindowSearch*>(context);
  DWORD processId = 0;
  GetWindowThreadProcessId(window, &processId);
  if (processId == search->processId && IsWindowVisible(window)) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

// The game the launcher started, once its window shows: its title, and the
// game closed. Empty when no game window came.
std::wstring GameWindowTitleAndClose(const LauncherDriver& driver, DWORD launcherProcessId) {
  WindowSearch search = {0, nullptr};
  driver.WaitFor([&] {
    search.processId = search.processId != 0 ? search.processId : GameStartedBy(launcherProcessId);
    if (search.processId != 0) EnumWindows(&FindProcessWindow, reinterpret_cast<LPARAM>(&search));
    return search.found != nullptr;
  }, kWaitMs);
  if (search.found == nullptr) return std::wstring();
  const std::wstring title = WindowText(search.found);
  PostMessageW(search.found, WM_CLOSE, 0, 0);
  return title;
}

class LauncherWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_folder.valid());
    std::wstring error;
    demo::LauncherSampleInfo info;
    ASSERT_TRUE(demo::WriteUpdateSample(m_folder.path(), &error)) << ToUtf8(error);
    ASSERT_TRUE(demo::WriteLauncherSample(m_folder.path(), &info, &error)) << ToUtf8(error);
    m_listMd5 = info.listMd5;
    m_game = m_folder / L"update-game";
    ASSERT_TRUE(RegisterTestBrowser());  // no real browser is ever started
    m_browserLog = m_folder / L"browser.log";
    SetEnvironmentVariableW(L"VEXO_TEST_BROWSER_LOG", m_browserLog.c_str());  // the launcher inherits it
  }

  void TearDown() override {
    // A game a failed case left running would hold the test's output open.
    if (const DWORD game = m_process.process.valid() ? GameStartedBy(m_process.processId) : 0) {
      Brisa::ScopedHandle process(OpenProcess(PROCESS_TERMINATE, FALSE, game));
      if (process.valid()) TerminateProcess(process.get(), 1);
    }
    if (m_driver.Alive()) m_driver.Close();
    if (m_process.process.valid() && WaitForSingleObject(m_process.process.get(), kWaitMs) != WAIT_OBJECT_0)
      TerminateProcess(m_process.process.get(), 1);
  }

  // A version server for the sample's folder `name`.
  VexoHttp::HttpServer& Serve(const std::wstring& name) {
    m_servers.push_back(std::make_unique<VexoHttp::HttpServer>(m_folder / name));
    EXPECT_TRUE(m_servers.back()->Start());
    return *m_servers.back();
  }

  // launcher.exe of the build for the sample game, with the server's check list.
  void StartLauncher(const VexoHttp::HttpServer& server, const std::wstring& afterPlay = L"minimize") {
    Brisa::CommandLineBuilder arguments;
    arguments.AppendRaw(L"--game").AppendQuoted(m_game).AppendRaw(L"--server").AppendRaw(server.BaseUrl());
    arguments.AppendRaw(L"--list").AppendRaw(server.Url("/lists/game.lst")).AppendRaw(L"--md5").AppendRaw(m_listMd5);
    arguments.AppendRaw(L"--base").AppendRaw(server.Url("/pipe")).AppendRaw(L"--after-play").AppendRaw(afterPlay);
    arguments.AppendRaw(L"--exe").AppendQuoted(TestProgramDirectory() + L"samplegame.exe");
    StartProgram(TestProgramDirectory() + L"launcher.exe", arguments.Text());
  }

  void StartProgram(const std::wstring& program, const std::wstring& arguments) {
    Brisa::CommandLineBuilder line;
    line.AppendQuoted(program);
    if (!arguments.empty()) line.AppendRaw(arguments);
    const std::wstring folder = program.substr(0, program.find_last_of(L'\\'));
    Brisa::ProcessLaunchOptions options;
    options.workingDirectory = folder.c_str();
    ASSERT_TRUE(Brisa::LaunchProcess(program.c_str(), line.c_str(), options, &m_process)) << GetLastError();
    ASSERT_TRUE(m_driver.Attach(m_process.processId, kWaitMs)) << "no launcher window";
  }

  // Waits for the status line; on a time-out the failure names what it showed.
  void ExpectStatus(const std::wstring& part) {
    EXPECT_TRUE(m_driver.WaitForStatus(part, kWaitMs))
        << "waited for \"" << ToUtf8(part) << "\"; the status is \"" << ToUtf8(m_driver.Status()) << "\"";
  }

  // The repair offer needs a launcher installed in its game folder: the
  // sample's repair-launcher, whose version server sends a manifest that
  // cannot be read (a repair code). Answers the offer's box.
  HWND StartRepairLauncherUntilTheOffer() {
    VexoHttp::HttpServer& damaged = Serve(L"versions-damaged");
    StartProgram(m_folder / L"repair-launcher\\launcher.exe", L"--server " + damaged.BaseUrl());
    ExpectStatus(L"Cannot check for a new version");
    m_driver.Click(kUpdateButtonId);
    HWND box = m_driver.WaitForMessageBox(kWaitMs);
    EXPECT_NE(box, nullptr) << "no repair offer; the status is " << ToUtf8(m_driver.Status());
    EXPECT_EQ(GetWindow(box, GW_OWNER), m_driver.window()) << "the offer is shown over the launcher";
    return box;
  }

  void UpdateToNewest() {
    ExpectStatus(L"Version 1.2 is available");
    m_driver.Click(kUpdateButtonId);
    ExpectStatus(L"Updated to version 1.2");
  }

  TempDirectory m_folder;
  std::wstring m_game, m_listMd5, m_browserLog;
  std::vector<std::unique_ptr<VexoHttp::HttpServer>> m_servers;
  Brisa::LaunchedProcess m_process;
  LauncherDriver m_driver;
};

TEST_F(LauncherWindow, OffersTheNewerVersionUpdatesAndPlaysIt) {
  VexoHttp::HttpServer& server = Serve(L"versions");
  StartLauncher(server);
  EXPECT_EQ(m_driver.Title(), L"Sample Game - Vexo Launcher");
  ExpectStatus(L"Version 1.2 is available. Press Update to install it.");
  EXPECT_NE(m_driver.Text(kVersionId).find(L"Installed version 1.0"), std::wstring::npos);
  EXPECT_TRUE(m_driver.Enabled(kUpdateButtonId));
  EXPECT_FALSE(m_driver.Enabled(kPlayButtonId)) << "an outdated game is not started";

  m_driver.Click(kUpdateButtonId);
  ExpectStatus(L"Updated to version 1.2");
  EXPECT_EQ(m_driver.Progress(), 100);
  EXPECT_EQ(InstalledVersionOf(m_game), L"1.2");
  EXPECT_TRUE(m_driver.Enabled(kPlayButtonId));
  EXPECT_FALSE(m_driver.Enabled(kUpdateButtonId));

  // Play starts the game in its folder, which shows the version it found;
  // the launcher minimizes as its setting says.
  m_driver.Click(kPlayButtonId);
  EXPECT_EQ(GameWindowTitleAndClose(m_driver, m_process.processId), L"Sample Game 1.2");
  EXPECT_TRUE(m_driver.WaitFor([&] { return IsIconic(m_driver.window()) != FALSE; }, kWaitMs));
  ExpectStatus(L"Sample Game is running.");
}

// An update killed after its first move: the launcher rolls the install back
// before its window reads the installed version or asks the server.
TEST_F(LauncherWindow, AnInstallCutShortIsRolledBackBeforeTheWindowShowsTheVersion) {
  const std::wstring items = m_game + L"\\data\\items.txt";
  const std::wstring town = m_game + L"\\data\\maps\\town.map";
  const std::string oldItems = demo::ReadFileBytes(items);
  {
    const std::wstring staged = VexoManifest::StagedFilePath(m_game, L"1.1", L"data\\items.txt");
    const std::wstring backup = VexoManifest::BackupFilePath(m_game, L"1.1", L"data\\items.txt");
    const std::wstring stagedTown = VexoManifest::StagedFilePath(m_game, L"1.1", L"data\\maps\\town.map");
    ASSERT_TRUE(demo::WriteFileBytes(staged, "items of 1.1"));
    ASSERT_TRUE(demo::WriteFileBytes(stagedTown, "town of 1.1"));
    VexoManifest::InstallJournal journal;
    std::wstring error;
    ASSERT_TRUE(journal.Open(m_game, L"1.1", error)) << ToUtf8(error);
    ASSERT_TRUE(journal.Step(items, staged, backup));
    ASSERT_TRUE(VexoManifest::CreateParentFolders(backup));
    ASSERT_TRUE(MoveFileW(items.c_str(), backup.c_str()));
    ASSERT_TRUE(MoveFileW(staged.c_str(), items.c_str()));
    ASSERT_TRUE(journal.Step(town, stagedTown, std::wstring()));
    ASSERT_TRUE(VexoManifest::CreateParentFolders(town));
    ASSERT_TRUE(MoveFileW(stagedTown.c_str(), town.c_str()));
  }  // killed here: the journal stays
  VexoHttp::HttpServer& server = Serve(L"versions");
  StartLauncher(server);
  ExpectStatus(L"Version 1.2 is available");
  EXPECT_NE(m_driver.Text(kVersionId).find(L"Installed version 1.0"), std::wstring::npos)
      << ToUtf8(m_driver.Text(kVersionId));
  EXPECT_EQ(demo::ReadFileBytes(items), oldItems);
  EXPECT_FALSE(FileExistsAt(town));
  EXPECT_FALSE(FileExistsAt(VexoManifest::InstallJournalPath(m_game)));
}

TEST_F(LauncherWindow, PlayCloseSettingEndsTheLauncher) {
  VexoHttp::HttpServer& server = Serve(L"versions");
  StartLauncher(server, L"close");
  UpdateToNewest();
  m_driver.Click(kPlayButtonId);
  EXPECT_EQ(WaitForSingleObject(m_process.process.get(), kWaitMs), WAIT_OBJECT_0);
  EXPECT_EQ(GameWindowTitleAndClose(m_driver, m_process.processId), L"Sample Game 1.2");
}

TEST_F(LauncherWindow, CancelStopsTheUpdateAndLeavesAConsistentGame) {
  VexoHttp::HttpServer& server = Serve(L"versions");
  // Every file of version 1.2 comes slowly, so the update is cancelled in the middle.
  VexoHttp::Fault slow;
  slow.chunkSize = 256;
  slow.chunkDelayMs = 200;
  for (const char* path : {"/1.2/game.exe", "/1.2/readme.txt"}) server.SetFault(path, slow);
  StartLauncher(server);
  ExpectStatus(L"is available");
  m_driver.Click(kUpdateButtonId);
  EXPECT_TRUE(m_driver.WaitFor([&] { return m_driver.Progress() > 0; }, kWaitMs));
  ExpectStatus(L"downloading");
  EXPECT_FALSE(m_driver.Enabled(kPlayButtonId)) << "Play is off while an update runs";
  EXPECT_FALSE(m_driver.Enabled(kCheckButtonId));
  m_driver.Click(kPlayButtonId);  // greyed: nothing starts

  m_driver.Click(kCancelButtonId);
  ExpectStatus(L"The update was stopped");
  const std::wstring stoppedAt = InstalledVersionOf(m_game);
  EXPECT_TRUE(stoppedAt == L"1.0" || stoppedAt == L"1.1") << ToUtf8(stoppedAt);
  EXPECT_NE(m_driver.Status().find(L"stays at version " + stoppedAt), std::wstring::npos) << ToUtf8(m_driver.Status());
  EXPECT_TRUE(m_driver.Enabled(kUpdateButtonId));
  EXPECT_EQ(GameStartedBy(m_process.processId), 0u) << "Play was greyed, yet a game started";

  // The stopped update goes on to the newest version.
  server.ClearFault("/1.2/game.exe");
  server.ClearFault("/1.2/readme.txt");
  m_driver.Click(kUpdateButtonId);
  ExpectStatus(L"Updated to version 1.2");
  EXPECT_EQ(InstalledVersionOf(m_game), L"1.2");
}

// The keyboard works as in a dialog: Enter presses the button the state
// offers first (Update), Escape presses Cancel.
TEST_F(LauncherWindow, EnterStartsTheOfferedUpdateAndEscapeCancelsIt) {
  VexoHttp::HttpServer& server = Serve(L"versions");
  VexoHttp::Fault slow;
  slow.chunkSize = 256;
  slow.chunkDelayMs = 200;
  for (const char* path : {"/1.2/game.exe", "/1.2/readme.txt"}) server.SetFault(path, slow);
  StartLauncher(server);
  ExpectStatus(L"is available");
  // Keys go to the control that has them; the status line is not a button,
  // so the window's own keyboard handling decides.
  HWND status = GetDlgItem(m_driver.window(), kStatusId);
  PostMessageW(status, WM_KEYDOWN, VK_RETURN, 0x001C0001);
  PostMessageW(status, WM_KEYUP, VK_RETURN, 0xC01C0001);
  ExpectStatus(L"downloading");
  PostMessageW(status, WM_KEYDOWN, VK_ESCAPE, 0x00010001);
  PostMessageW(status, WM_KEYUP, VK_ESCAPE, 0xC0010001);
  ExpectStatus(L"The update was stopped");
}

TEST_F(LauncherWindow, FailedUpdateShowsTheChineseTipAndOpensItsLink) {
  VexoHttp::HttpServer& server = Serve(L"versions-broken");
  StartLauncher(server);
  ExpectStatus(L"Version 1.3 is available");
  m_driver.Click(kUpdateButtonId);
  ExpectStatus(L"The update failed (error 738198003)");
  EXPECT_TRUE(m_driver.Visible(kTipId));
  EXPECT_NE(m_driver.Text(kTipId).find(L"\u6587\u4EF6\u6821\u9A8C\u5931\u8D25"), std::wstring::npos)  // 文件校验失败
      << ToUtf8(m_driver.Text(kTipId));
  EXPECT_TRUE(m_driver.Visible(kLinkId));
  EXPECT_EQ(m_driver.Text(kLinkId), L"<a>https://help.example.com/verify</a>");
  EXPECT_TRUE(m_driver.Enabled(kUpdateButtonId)) << "a failed update can be tried again";
  // The failing version is the last: the good ones before it were not installed either.
  EXPECT_EQ(InstalledVersionOf(m_game), L"1.0");

  // A click on the link's text opens it as the module's message box opens
  // its links; the test prefix's https handler is broken, so the browser
  // comes through the ".htm" fallback.
  HWND link = GetDlgItem(m_driver.window(), kLinkId);
  PostMessageW(link, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(8, 8));
  PostMessageW(link, WM_LBUTTONUP, 0, MAKELPARAM(8, 8));
  ExpectStatus(L"Opening https://help.example.com/verify in the browser");
  std::string browser;
  EXPECT_TRUE(m_driver.WaitFor([&] { return (browser = ReadFileBytes(m_browserLog)).find("--end--") != std::string::npos; },
                               kWaitMs));
  EXPECT_EQ(browser, "--via-htm\nhttps://help.example.com/verify\n--end--\n");
}

TEST_F(LauncherWindow, CheckListsTheBrokenFilesAndRepairFixesThem) {
  VexoHttp::HttpServer& server = Serve(L"versions");
  StartLauncher(server);
  UpdateToNewest();
  const std::string readme = demo::ReadFileBytes(m_game + L"\\readme.txt");
  ASSERT_TRUE(demo::WriteFileBytes(m_game + L"\\readme.txt", readme + "x"));
  ASSERT_TRUE(DeleteFileW((m_game + L"\\data\\maps\\town.map").c_str()));

  m_driver.Click(kCheckButtonId);
  ExpectStatus(L"2 broken file(s) found. Press Repair files to repair them.");
  EXPECT_TRUE(m_driver.Visible(kBrokenListId));
  const std::vector<std::wstring> broken = m_driver.ListItems(kBrokenListId);
  EXPECT_EQ(broken, (std::vector<std::wstring>{L"Game\\data\\maps\\town.map", L"Game\\readme.txt"}));
  EXPECT_TRUE(m_driver.Enabled(kRepairButtonId));

  m_driver.Click(kRepairButtonId);
  ExpectStatus(L"2 file(s) repaired. The game files are intact.");
  EXPECT_EQ(demo::ReadFileBytes(m_game + L"\\readme.txt"), readme);
  EXPECT_TRUE(FileExistsAt(m_game + L"\\data\\maps\\town.map"));
  EXPECT_FALSE(m_driver.Enabled(kRepairButtonId));
  EXPECT_FALSE(m_driver.Visible(kBrokenListId));
}

TEST_F(LauncherWindow, DeclinedRepairOfferShowsTheFailure) {
  HWND box = StartRepairLauncherUntilTheOffer();
  ASSERT_NE(box, nullptr);
  ASSERT_TRUE(LauncherDriver::PressBoxButton(box, L"Cancel"));  // the Yes/No box's "no"
  ExpectStatus(L"The update failed (error 738197926)");
  EXPECT_TRUE(m_driver.Alive());
}

TEST_F(LauncherWindow, AcceptedRepairOfferStartsTheRepairToolAndEndsTheLauncher) {
  HWND box = StartRepairLauncherUntilTheOffer();
  ASSERT_NE(box, nullptr);
  ASSERT_TRUE(LauncherDriver::PressBoxButton(box, L"OK"));
  EXPECT_EQ(WaitForSingleObject(m_process.process.get(), kWaitMs), WAIT_OBJECT_0) << "the launcher did not end";
  DWORD exitCode = 1;
  GetExitCodeProcess(m_process.process.get(), &exitCode);
  EXPECT_EQ(exitCode, 0u);
  const std::wstring tool = m_folder / L"repair-launcher\\repair.exe";
  EXPECT_TRUE(VexoTool::WaitForProcessesByPath(tool, kWaitMs));
  EXPECT_TRUE(FileExistsAt(m_folder / L"repair-launcher\\repair.log")) << "the repair tool did not run";
  // The tool (which has no check list of the sample's) starts the launcher
  // again: a new window, closed here.
  const std::wstring launcherPath = m_folder / L"repair-launcher\\launcher.exe";
  ASSERT_TRUE(m_driver.AttachToProgram(launcherPath, m_process.processId, kWaitMs)) << "no launcher came back";
  m_driver.Close();
  EXPECT_TRUE(VexoTool::WaitForProcessesByPath(launcherPath, kWaitMs));
}

TEST_F(LauncherWindow, UpdateAsksTheBackgroundDownloaderToLeave) {
  VexoHttp::HttpServer& server = Serve(L"versions");
  BkgDownloadOptions options;
  options.gameDir = m_game;
  options.server = server.BaseUrl();
  options.logPath = m_folder / L"BackgroundDownloader.log";
  BkgDownloadProcess downloader;
  std::wstring error;
  ASSERT_TRUE(StartBkgDownloader(options, &downloader, &error)) << ToUtf8(error);
  StartLauncher(server);
  UpdateToNewest();
  EXPECT_EQ(WaitForSingleObject(downloader.process.get(), kWaitMs), WAIT_OBJECT_0) << "the downloader did not leave";
  DWORD exitCode = 1;
  GetExitCodeProcess(downloader.process.get(), &exitCode);
  EXPECT_EQ(exitCode, 0u);
  EXPECT_NE(ReadFileBytes(options.logPath).find("left on request"), std::string::npos) << ReadFileBytes(options.logPath);
  EXPECT_EQ(InstalledVersionOf(m_game), L"1.2");
}

// The launcher installed in its own folder at 1.0; the server's 2.0 holds
// launcher files. The update hands over to the assistant, the window closes,
// and the assistant starts the launcher again, now at 2.0.
TEST_F(LauncherWindow, SelfUpdateClosesTheWindowAndComesBackAtTheNewVersion) {
  const demo::LauncherInstall install(m_folder / L"Vexo Launcher");
  std::wstring error;
  ASSERT_TRUE(install.valid() && install.AddLauncherWindow());
  ASSERT_TRUE(install.WriteCommonConfig("<client><assistant>VexoAssistant.exe</assistant></client>"));
  ASSERT_TRUE(demo::WriteFileBytes(install.Path(L"launcher-version.txt"), "1.0"));
  ASSERT_TRUE(VexoManifest::WriteInstalledVersion(install.folder(), L"1.0", error)) << ToUtf8(error);
  ASSERT_TRUE(demo::PublishLauncherSelfUpdate(m_folder / L"launcher-versions", &error)) << ToUtf8(error);
  VexoHttp::HttpServer& server = Serve(L"launcher-versions");
  ASSERT_TRUE(demo::WriteFileBytes(install.Path(L"launcher.ini"),
                                   demo::LauncherSettingsText(L".", server.BaseUrl(), std::wstring())));

  const std::wstring launcherPath = install.Path(L"launcher.exe");
  StartProgram(launcherPath, std::wstring());
  ExpectStatus(L"Launcher 2.0 is available");
  m_driver.Click(kUpdateButtonId);
  EXPECT_EQ(WaitForSingleObject(m_process.process.get(), kWaitMs), WAIT_OBJECT_0) << "the launcher did not close";
  DWORD exitCode = 1;
  GetExitCodeProcess(m_process.process.get(), &exitCode);
  EXPECT_EQ(exitCode, 0u);

  ASSERT_TRUE(m_driver.AttachToProgram(launcherPath, m_process.processId, kWaitMs)) << "the launcher did not come back";
  EXPECT_TRUE(VexoTool::WaitForProcessesByPath(install.Path(L"VexoAssistant.exe"), kWaitMs));
  EXPECT_EQ(demo::ReadFileBytes(install.Path(L"launcher-version.txt")), "2.0");
  ExpectStatus(L"is up to date");
  EXPECT_NE(m_driver.Text(kVersionId).find(L"Installed version 2.0"), std::wstring::npos)
      << ToUtf8(m_driver.Text(kVersionId));
  m_driver.Close();
  EXPECT_TRUE(VexoTool::WaitForProcessesByPath(launcherPath, kWaitMs));
}

}  // namespace
