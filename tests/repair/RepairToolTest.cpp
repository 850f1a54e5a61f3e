// repair.exe as the launcher starts it: from the launcher (a real process that
// ends right after starting it), in an installation with damaged files, with
// the check list served from 127.0.0.1.
#include <gtest/gtest.h>

#include "LauncherWait.h"
#include "RepairChildren.h"
#include "RepairInstallation.h"
#include "update/RepairHelper.h"

namespace {

class RepairToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(installation.valid());
    ASSERT_TRUE(server.Start());
    list = ServeClientList(server, files);
    ASSERT_TRUE(demo::InstallFiles(installation.folder(), files));
  }

  // The tool's command line as one argument of the launcher stand-in.
  std::wstring ToolArgument(const std::wstring& arguments) const {
    const std::wstring toolLine = L"\"" + installation.repairTool() + L"\" " + arguments;
    std::wstring quoted = L"\"";
    // Only quotes are escaped, so the whole line arrives as one argument: "C:\a\repair.exe" -t
    // becomes "\"C:\a\repair.exe\" -t".
    for (wchar_t c : toolLine) quoted += c == L'"' ? std::wstring(L"\\\"") : std::wstring(1, c);
    return quoted + L"\"";
  }

  // The tool's exit code once it has ended, and the launcher it started again
  // (if any) too; the handle comes from the launcher stand-in.
  DWORD WaitForTool(HANDLE handle) {
    Brisa::ScopedHandle tool(handle);
    // 0xFFFFFFFD marks a missing handle or a tool still running after 60 seconds, and
    // RunFromLauncher's 0xFFFFFFFE a failed spawn; neither can be mixed up with the small codes
    // the tests expect from the tool.
    if (!tool || WaitForSingleObject(tool.get(), 60000) != WAIT_OBJECT_0) return 0xFFFFFFFD;
    DWORD code = 0xFFFFFFFF;
    GetExitCodeProcess(tool.get(), &code);
    // The restarted launcher is a separate process, so its end is awaited too; otherwise
    // LauncherStartedAgain could look before the start is written down.
    VexoTool::WaitForProcessesByPath(installation.launcher(), 10000);
    log = ReadFileBytes(installation.Path(L"repair.log"));
    return code;
  }

  static HANDLE HandleFromText(const std::string& text) {
    // The child prints the handle in hexadecimal. The value is valid in this process because the
    // child duplicated it into here, and the receiver has to close it.
    return reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(strtoul(text.c_str(), nullptr, 16)));
  }

  // The launcher starts the tool and ends; answers the tool's exit code.
  DWORD RunFromLauncher(const std::wstring& arguments) {
    SetEnvironmentVariableW(L"VEXO_TEST_PARENT_PID", std::to_wstring(GetCurrentProcessId()).c_str());
    // The stand-in launcher ends once the tool holds its mutex, so the tool
    // always finds it (a real launcher's teardown takes longer than this).
    wchar_t mutexName[520] = {};
    Brisa::RepairMutexName(installation.folder().c_str(), mutexName, 520);
    SetEnvironmentVariableW(L"VEXO_TEST_WAIT_MUTEX", mutexName);
    // Output to a file: helper processes the system starts for the tool may
    // hold a pipe open long after it.
    ChildOptions options;
    options.timeoutMs = 30000;
    options.outputFile = installation.Path(L"spawn.txt");
    const ChildResult spawned = RunChild(L"\"" + installation.launcher() + L"\" spawn \"" + installation.repairTool() +
                                             L"\" " + ToolArgument(arguments),
                                         options);
    if (spawned.exitCode != 0) return 0xFFFFFFFE;
    return WaitForTool(HandleFromText(spawned.output));
  }

  bool LauncherStartedAgain() const {
    // The spawning start has arguments and is the first line, so neither can match. Only a later
    // line holding just the quoted path counts as a restart.
    return StartsOf(installation.launcher()).find(L"\n\"" + installation.launcher() + L"\"\n") != std::wstring::npos;
  }
  std::string Installed(const std::wstring& path) const { return ReadFileBytes(installation.Path(path)); }

  RepairInstallation installation;
  VexoHttp::HttpServer server;
  const std::vector<demo::GameFile> files = ClientFiles();
  ServedClientList list;
  std::string log;
};

// One file is changed and one is missing, and both count as broken, hence the 2 in the log.
TEST_F(RepairToolTest, RepairsTheInstallationAndStartsTheLauncherAgain) {
  ASSERT_TRUE(WriteFileBytes(installation.Path(L"ui\\skin pack.dat"), "damaged"));
  DeleteFileW(installation.Path(L"client.dat").c_str());
  EXPECT_EQ(RunFromLauncher(L"-t -u \"" + list.url + L"\" \"" + list.md5 + L"\""), 0u) << log;
  EXPECT_EQ(Installed(L"ui\\skin pack.dat"), files[1].content);
  EXPECT_EQ(Installed(L"client.dat"), files[0].content);
  EXPECT_TRUE(LauncherStartedAgain());
  EXPECT_NE(log.find("check: 2 broken file(s)"), std::string::npos) << log;
}

// With -t alone, the address and hash come from repair.ini, which must be written before the tool
// starts.
TEST_F(RepairToolTest, WithoutAddressTheSettingsFileNamesTheList) {
  ASSERT_TRUE(WriteFileBytes(installation.Path(L"client.dat"), "damaged"));
  ASSERT_TRUE(WriteFileBytes(installation.Path(L"repair.ini"),
                             "[repair]\r\nlisturl=" + ToUtf8(list.url) + "\r\nlisthash=" + ToUtf8(list.md5) + "\r\n"));
  EXPECT_EQ(RunFromLauncher(L"-t"), 0u) << log;
  EXPECT_EQ(Installed(L"client.dat"), files[0].content);
}

TEST_F(RepairToolTest, AListThatFailsItsHashRepairsNothing) {
  ASSERT_TRUE(WriteFileBytes(installation.Path(L"client.dat"), "damaged"));
  // Code 5 goes with an untouched damaged file, yet the launcher is still started again.
  EXPECT_EQ(RunFromLauncher(L"-t -u \"" + list.url + L"\" 00000000000000000000000000000000"), 5u) << log;
  EXPECT_EQ(Installed(L"client.dat"), "damaged");
  EXPECT_TRUE(LauncherStartedAgain());
}

// Without -u and without a repair.ini the tool ends with 4; -u with an address but no hash gives
// 1.
TEST_F(RepairToolTest, NoListAndBadOptions) {
  EXPECT_EQ(RunFromLauncher(L"-t"), 4u) << log;
  EXPECT_EQ(RunFromLauncher(L"-t -u only-an-address"), 1u) << log;
}

TEST_F(RepairToolTest, ASecondToolLeavesTheInstallationAlone) {
  wchar_t name[520] = {};
  Brisa::RepairMutexName(installation.folder().c_str(), name, 520);
  ChildSignals signals(L"tool");
  RunningChild holder;
  ASSERT_TRUE(holder.Start(TestChildPath(), L"hold-mutex \"" + std::wstring(name) + L"\" " + signals.readyName() + L" " +
                                                signals.releaseName()));
  // The mutex must be held before the tool starts, or the tool could win it and repair the file.
  ASSERT_TRUE(signals.WaitReady());
  ASSERT_TRUE(WriteFileBytes(installation.Path(L"client.dat"), "damaged"));
  EXPECT_EQ(RunFromLauncher(L"-t -u \"" + list.url + L"\" \"" + list.md5 + L"\""), 2u) << log;
  signals.Release();
  EXPECT_EQ(Installed(L"client.dat"), "damaged");
  EXPECT_FALSE(LauncherStartedAgain());
}

TEST_F(RepairToolTest, ALauncherThatDoesNotEndIsLeftAlone) {
  ASSERT_TRUE(WriteFileBytes(installation.Path(L"client.dat"), "damaged"));
  ASSERT_TRUE(WriteFileBytes(installation.Path(L"repair.ini"), "[repair]\r\nwaittimeout=300\r\n"));
  // This test starts the launcher directly and not through RunFromLauncher, so it has to pass on
  // its process id itself.
  SetEnvironmentVariableW(L"VEXO_TEST_PARENT_PID", std::to_wstring(GetCurrentProcessId()).c_str());
  ChildSignals signals(L"launcher");
  RunningChild launcher;
  ASSERT_TRUE(launcher.Start(installation.launcher(), L"spawn-wait \"" + installation.repairTool() + L"\" " +
                                                          ToolArgument(L"-t -u \"" + list.url + L"\" " + list.md5) +
                                                          L" " + signals.readyName() + L" " + signals.releaseName()));
  ASSERT_TRUE(signals.WaitReady());
  // The child writes the handle file before it signals ready, so after WaitReady the text is
  // complete.
  const HANDLE tool = HandleFromText(ReadFileBytes(installation.launcher() + L".handle"));
  Brisa::ScopedHandle toolProcess(tool);
  ASSERT_EQ(WaitForSingleObject(tool, 30000), WAIT_OBJECT_0);
  DWORD code = 0;
  GetExitCodeProcess(tool, &code);
  EXPECT_EQ(code, 3u);
  EXPECT_EQ(Installed(L"client.dat"), "damaged");
  // Released only after the tool has ended with 3, so the launcher was running for the tool's
  // whole life.
  signals.Release();
  EXPECT_EQ(launcher.Wait(), 0u);
  EXPECT_FALSE(LauncherStartedAgain());
}

}  // namespace
