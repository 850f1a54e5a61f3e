// Starting the repair tool from the executable's folder, one instance per
// installation: real child processes hold the installation's mutex and stand
// in for the tool. These cases share the test programs' folder and its mutex,
// so they never run alongside each other (RESOURCE_LOCK in CMakeLists.txt).
#include <gtest/gtest.h>

#include "RepairChildren.h"
#include "TestFiles.h"
#include "update/RepairHelper.h"
#include "util/FileOperator.h"

namespace {

using Brisa::CRepairLaunch::CRepairHelper;

// The buffer starts zeroed and a name that does not fit is expected to leave it empty, so failure
// shows up as an empty string.
std::wstring MutexName(const wchar_t* folder) {
  wchar_t name[520] = {};
  Brisa::RepairMutexName(folder, name, 520);
  return name;
}

TEST(RepairMutexName, NamedFromTheFolder) {
  struct Case {
    const wchar_t* folder;
    const wchar_t* name;
  };
  // Both kinds of separator become $, and a trailing one is kept, which is why the second name has
  // $$ before repair.
  const Case cases[] = {
      {L"C:\\Games\\Launcher", L"c:$games$launcher$repair"},
      {L"Z:/Mixed\\Seps/", L"z:$mixed$seps$$repair"},
      {L"D:\\\u00C4RGER\\X", L"d:$\u00C4rger$x$repair"},  // only A-Z change case
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::wstring(c.folder)));
    EXPECT_EQ(MutexName(c.folder), c.name);
  }
  // 515 characters plus the 7 of $repair make 522, more than the 520 the buffer holds.
  EXPECT_EQ(MutexName(std::wstring(515, L'a').c_str()), L"");  // does not fit
}

class RepairHelperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tool = L"repair_child_" + std::to_wstring(GetCurrentProcessId()) + L".exe";
    toolPath = TestProgramDirectory() + tool;
    // A record left by an earlier run would add its lines to the command lines compared below, or
    // look like a start that never happened.
    DeleteFileW((toolPath + L".starts").c_str());
    ASSERT_TRUE(CopyTestChild(toolPath));
  }
  void TearDown() override {
    DeleteFileW(toolPath.c_str());
    DeleteFileW((toolPath + L".starts").c_str());
  }

  // A child holding the mutex of the test programs' folder until released.
  void HoldMutex(RunningChild* holder, const ChildSignals& signals) {
    const std::wstring name = MutexName(Brisa::FileOperator<CRepairHelper>::GetExeDir());
    // The holder runs from the original test child and not from the copy at toolPath, so its own
    // start leaves no record beside the tool.
    ASSERT_TRUE(holder->Start(TestChildPath(), L"hold-mutex " + name + L" " + signals.readyName() + L" " +
                                                   signals.releaseName()));
    // The child sets ready once it holds the mutex; checking sooner would race with its start.
    ASSERT_TRUE(signals.WaitReady());
  }

  CRepairHelper helper;
  std::wstring tool, toolPath;
};

TEST_F(RepairHelperTest, NoToolRunningLeavesNoMutexBehind) {
  EXPECT_TRUE(helper.CheckRepairProcessRuning());
  // The second call would answer FALSE if the first had left its own mutex open.
  EXPECT_TRUE(helper.CheckRepairProcessRuning());
  const std::wstring name = MutexName(Brisa::FileOperator<CRepairHelper>::GetExeDir());
  Brisa::ScopedHandle mutex(CreateMutexW(nullptr, FALSE, name.c_str()));
  // CreateMutexW also succeeds when the name is already in use, so the last error tells whether a
  // mutex was left behind.
  EXPECT_NE(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
}

TEST_F(RepairHelperTest, ToolHoldingTheMutexCountsAsRunning) {
  ChildSignals signals(L"hold");
  RunningChild holder;
  HoldMutex(&holder, signals);
  EXPECT_FALSE(helper.CheckRepairProcessRuning());
  signals.Release();
  // The mutex disappears with the last handle to it, so the holder must have ended before the next
  // check can find the name free.
  EXPECT_EQ(holder.Wait(), 0u);
  EXPECT_TRUE(helper.CheckRepairProcessRuning());
}

TEST_F(RepairHelperTest, StartsTheToolWithItsPathInFront) {
  // The tool is named without a folder, yet its full quoted path is expected in front. The
  // arguments, including the escaped quote, must arrive unchanged. The returned process handle
  // belongs to the caller.
  Brisa::ScopedHandle process(helper.RunRepairEXE(L"-t -u \"http://127.0.0.1/a b.lst\" \"ab\\\"c\"", tool.c_str()));
  ASSERT_TRUE(process);
  ASSERT_EQ(WaitForSingleObject(process.get(), 30000), WAIT_OBJECT_0);
  EXPECT_EQ(StartsOf(toolPath), L"\"" + toolPath + L"\" -t -u \"http://127.0.0.1/a b.lst\" \"ab\\\"c\"\n");
}

TEST_F(RepairHelperTest, NothingStartedWhileAnotherToolRuns) {
  ChildSignals signals(L"busy");
  RunningChild holder;
  HoldMutex(&holder, signals);
  EXPECT_EQ(helper.RunRepairEXE(L"-t", tool.c_str()), nullptr);
  signals.Release();
  holder.Wait();
  EXPECT_FALSE(FileExistsAt(toolPath + L".starts"));
}

TEST_F(RepairHelperTest, MissingOrOutsideToolIsNotStarted) {
  // A missing file, a path leading up out of the folder, an absolute path and an empty name. No
  // child holds the mutex here, so a null result comes from the name and not from a busy tool.
  const wchar_t* names[] = {L"no_such_repair_tool.exe", L"..\\repair_child.exe", L"C:\\windows\\notepad.exe", L""};
  for (const wchar_t* name : names) {
    SCOPED_TRACE(::testing::PrintToString(std::wstring(name)));
    EXPECT_EQ(helper.RunRepairEXE(L"-t", name), nullptr);
  }
}

}  // namespace
