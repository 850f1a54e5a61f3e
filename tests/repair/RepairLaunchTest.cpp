// The repair offer's answer through the module, as a launcher gives it: the
// tool (a real child process copied into the test programs' folder, where
// the launcher looks for it) is started with the quoted path in front, the
// statistics say what happened, and the launcher's message loop ends when a
// tool takes over (the one started, or one already running). These cases share the folder's repair mutex
// (RESOURCE_LOCK in CMakeLists.txt).
#include "LauncherWait.h"
#include "RepairChildren.h"
#include "UpdateFixture.h"
#include "update/RepairHelper.h"

namespace {

constexpr DWORD kRepairAnswer = 0x1000010D;
constexpr DWORD kProceedEvent = 0x10000108;

class RepairLaunchTest : public UpdateFixture {
 protected:
  void SetUp() override {
    UpdateFixture::SetUp();
    tool = L"repair_child_" + std::to_wstring(GetCurrentProcessId()) + L".exe";
    toolPath = TestProgramDirectory() + tool;
    DeleteFileW((toolPath + L".starts").c_str());
    ASSERT_TRUE(CopyTestChild(toolPath));
  }
  void TearDown() override {
    UpdateFixture::TearDown();
    VexoTool::WaitForProcessesByPath(toolPath, 10000);
    DeleteFileW(toolPath.c_str());
    DeleteFileW((toolPath + L".starts").c_str());
  }
  void StartWithTool(const std::wstring& name) {
    Start("<checkclient><checktoolname>" + ToUtf8(name) + "</checktoolname></checkclient>");
  }
  bool Sent(DWORD eventId) const {
    for (DWORD id : channel.EventIds())
      if (id == eventId) return true;
    return false;
  }

  std::wstring tool, toolPath;
};

TEST_F(RepairLaunchTest, YesStartsTheToolAndEndsTheLoop) {
  ASSERT_NO_FATAL_FAILURE(StartWithTool(tool));
  EXPECT_EQ(ExecuteAnswer(kRepairAnswer, 1), 0);
  EXPECT_TRUE(PumpQueued());
  EXPECT_EQ(quitCode, 0u);
  ASSERT_TRUE(VexoTool::WaitForProcessesByPath(toolPath, 10000));
  EXPECT_EQ(StartsOf(toolPath), L"\"" + toolPath + L"\" -t\n");
  EXPECT_EQ(report.Values(2), std::vector<DWORD>{42});
  EXPECT_FALSE(Sent(kProceedEvent));
}

// A tool already running takes over as a started one would (it replaces the
// launcher's files and starts it again), so the launcher quits; a missing tool
// leaves nobody to take over, so the launcher stays and the update goes on.
TEST_F(RepairLaunchTest, NoToolStartedQuitsOnlyWhenAnotherToolRuns) {
  struct Case {
    const char* name;
    bool holdMutex;
    std::wstring toolName;
    bool quits;
  };
  const Case cases[] = {
      {"another repair tool holds the mutex", true, tool, true},
      {"the tool is missing", false, L"no_such_repair_tool.exe", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChildSignals signals(L"holder");
    RunningChild holder;
    if (c.holdMutex) {
      wchar_t name[520] = {};
      Brisa::RepairMutexName(TestProgramDirectory().substr(0, TestProgramDirectory().size() - 1).c_str(), name, 520);
      ASSERT_TRUE(holder.Start(TestChildPath(), L"hold-mutex \"" + std::wstring(name) + L"\" " + signals.readyName() +
                                                    L" " + signals.releaseName()));
      ASSERT_TRUE(signals.WaitReady());
    }
    report.numbers.clear();
    channel.records.clear();
    quitCode = ~0u;
    ASSERT_NO_FATAL_FAILURE(StartWithTool(c.toolName));
    EXPECT_EQ(ExecuteAnswer(kRepairAnswer, 1), 0);
    EXPECT_EQ(PumpQueued(), c.quits);
    if (c.quits) EXPECT_EQ(quitCode, 0u);
    EXPECT_EQ(report.Values(2), std::vector<DWORD>{47});
    EXPECT_EQ(Sent(kProceedEvent), !c.quits) << "the update goes on only when the launcher stays";
    EXPECT_FALSE(FileExistsAt(toolPath + L".starts"));
    signals.Release();
    holder.Wait();
    update->Release(FALSE);
    update = nullptr;
  }
}

TEST_F(RepairLaunchTest, NoLetsTheUpdateGoOn) {
  ASSERT_NO_FATAL_FAILURE(StartWithTool(tool));
  EXPECT_EQ(ExecuteAnswer(kRepairAnswer, 0), 0);
  EXPECT_FALSE(PumpQueued());
  EXPECT_EQ(report.Values(2), std::vector<DWORD>{44});
  EXPECT_EQ(channel.EventIds(), std::vector<DWORD>{kProceedEvent});
  EXPECT_TRUE(listener.failures.empty());
  EXPECT_FALSE(FileExistsAt(toolPath + L".starts"));
}

// After a failed update, declining reports that failure to the host once
// more instead of raising the same offer again.
TEST_F(RepairLaunchTest, NoAfterAFailedUpdateReportsTheFailure) {
  ASSERT_NO_FATAL_FAILURE(StartWithTool(tool));
  Brisa::EmptyRecord start = {};
  start.header.dwEventId = 0x100;
  strncpy(start.header.szKind, Brisa::kEmptyRecordKind, sizeof(start.header.szKind) - 1);
  update->Execute(&start, sizeof(start));
  // No version server is configured: the start fails, at once or from the updater.
  ASSERT_TRUE(PumpUntil([this] { return !listener.failures.empty(); }));
  const size_t before = listener.failures.size();
  channel.records.clear();
  ExecuteAnswer(kRepairAnswer, 0);
  EXPECT_EQ(listener.failures.size(), before + 1);
  EXPECT_FALSE(Sent(kProceedEvent));
  EXPECT_FALSE(PumpQueued());
}

}  // namespace
