// The download manager of BrisaFact.dll against the local test server.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>

#include "HttpServer.h"
#include "MessagePump.h"
#include "StandInFixture.h"
#include "interfaces/IBrisaDLManager.h"

namespace {

using Brisa::IBrisaDLManager;
using Brisa::kInvalidDLManagerTaskId;

// Records what the manager's threads report, per task.
class RecordingCallback : public Brisa::IBrisaDLManagerCallBack {
 public:
  // Ends are counted rather than flagged, so that a second report for one task shows up. A task
  // that was never reported keeps the zeros.
  struct Report {
    int done = 0;
    int errors = 0;
    DWORD errorCode = 0;
    DWORD size = 0;
    int states = 0;
  };
  // May be called on the manager's threads, several tasks at a time, so the report is changed
  // under the lock. The value is taken as a size for the done state alone; other states just add
  // to the count.
  void OnTaskState(DWORD taskId, DWORD state, DWORD value) override {
    std::lock_guard<std::mutex> guard(m_lock);
    Report& report = m_reports[taskId];
    ++report.states;
    if (state == Brisa::kDLTaskStateDone) {
      ++report.done;
      report.size = value;
    }
    ++calls;
  }
  void OnTaskError(DWORD taskId, DWORD errorCode) override {
    std::lock_guard<std::mutex> guard(m_lock);
    Report& report = m_reports[taskId];
    ++report.errors;
    report.errorCode = errorCode;
    ++calls;
  }
  void OnTaskOther(DWORD, DWORD) override {}

  // Returns a copy, so the caller can read it while reports go on arriving. Asking for an unknown
  // id adds an empty report to the map.
  Report Of(DWORD taskId) {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_reports[taskId];
  }
  // Done or failed, either counts as the end. Of takes the lock itself, so m_lock must not be held
  // here: std::mutex cannot be locked twice by one thread.
  bool Ended(DWORD taskId) {
    const Report report = Of(taskId);
    return report.done + report.errors > 0;
  }
  // Counts states and errors over all tasks. It is atomic because the cases read it without taking
  // m_lock.
  std::atomic<int> calls{0};

 private:
  std::mutex m_lock;
  std::map<DWORD, Report> m_reports;
};

// All tasks of a case share one callback and are told apart by their ids. The local paths lie in
// the temporary folder, which is new for each case, so a file found there was made by that case.
class DLManager : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_temp.valid());
    ASSERT_TRUE(m_server.Start());
    ASSERT_TRUE(m_manager);
  }
  // Adding starts nothing: the case calls StartTask with the id returned, and can set up folders
  // or faults in between. The manager takes narrow text, hence the UTF-8 local path.
  DWORD Add(const std::string& path, const std::wstring& local) {
    return m_manager->AddTask(m_server.BaseUrlA().append(path).c_str(), ToUtf8(m_temp / local).c_str(), &m_callback);
  }

  TempDirectory m_temp;
  VexoHttp::HttpServer m_server;
  StandInTest::Component<IBrisaDLManager> m_manager;
  RecordingCallback m_callback;
};

TEST_F(DLManager, SeveralTasksEachEndOnceWithTheBodyInPlace) {
  EXPECT_EQ(m_manager->Command9(2), 2u);
  // Sizes from 5 to 300000 bytes with different contents, so a body that ends up in the wrong file
  // is noticed.
  const std::string bodies[] = {std::string(70000, 'a'), "small", std::string(300000, 'c')};
  DWORD ids[3];
  for (int i = 0; i < 3; ++i) {
    m_server.AddRoute("/f" + std::to_string(i), bodies[i]);
    ids[i] = Add("/f" + std::to_string(i), L"out\\f" + std::to_wstring(i));
    ASSERT_NE(ids[i], kInvalidDLManagerTaskId);
    // The folder does not exist yet when the first task is added, but it does before any task is
    // started.
    CreateDirectoryW((m_temp / L"out").c_str(), nullptr);
  }
  EXPECT_TRUE(m_manager->HasTask(ids[0]));
  EXPECT_FALSE(FileExistsAt(m_temp / L"out\\f0")) << "added, not started";
  for (DWORD id : ids) EXPECT_TRUE(m_manager->StartTask(id));
  ASSERT_TRUE(PumpUntil([&] { return m_callback.Ended(ids[0]) && m_callback.Ended(ids[1]) && m_callback.Ended(ids[2]); },
                        10000));
  for (int i = 0; i < 3; ++i) {
    const RecordingCallback::Report report = m_callback.Of(ids[i]);
    EXPECT_EQ(report.done, 1);
    EXPECT_EQ(report.errors, 0);
    EXPECT_EQ(report.size, bodies[i].size());
    EXPECT_EQ(ReadFileBytes(m_temp / (L"out\\f" + std::to_wstring(i))), bodies[i]);
    EXPECT_FALSE(FileExistsAt(m_temp / (L"out\\f" + std::to_wstring(i) + L".part")));
  }
  EXPECT_TRUE(m_manager->HasTask(ids[2])) << "known until removed";
  m_manager->RemoveTask(ids[2], &m_callback);
  EXPECT_FALSE(m_manager->HasTask(ids[2]));
  // A removed id is not just forgotten by HasTask; it cannot be started again either.
  EXPECT_FALSE(m_manager->StartTask(ids[2]));
}

TEST_F(DLManager, FailuresReportOneErrorAndLeaveTheLocalFileAsItWas) {
  // The target of the failing task exists beforehand, so the case can tell an untouched file from
  // a replaced or deleted one.
  ASSERT_TRUE(WriteFileBytes(m_temp / L"kept.txt", "installed"));
  VexoHttp::Fault missing;
  missing.status = 404;
  m_server.SetFault("/missing", missing);
  VexoHttp::Fault cut;
  // The connection breaks after 1000 of 5000 bytes, which leaves a transfer that began well but
  // has no complete body.
  cut.dropAfterBytes = 1000;
  m_server.AddRoute("/cut", std::string(5000, 'x'));
  m_server.SetFault("/cut", cut);
  const DWORD notFound = Add("/missing", L"kept.txt");
  const DWORD broken = Add("/cut", L"cut.bin");
  ASSERT_TRUE(m_manager->StartTask(notFound));
  ASSERT_TRUE(m_manager->StartTask(broken));
  ASSERT_TRUE(PumpUntil([&] { return m_callback.Ended(notFound) && m_callback.Ended(broken); }, 10000));
  // For an answer with an error status, the error code reported is the HTTP status itself.
  EXPECT_EQ(m_callback.Of(notFound).errorCode, 404u);
  EXPECT_EQ(m_callback.Of(notFound).done, 0);
  EXPECT_EQ(m_callback.Of(broken).errors, 1);
  EXPECT_EQ(ReadFileBytes(m_temp / L"kept.txt"), "installed");
  EXPECT_FALSE(FileExistsAt(m_temp / L"cut.bin"));
  EXPECT_FALSE(FileExistsAt(m_temp / L"cut.bin.part"));
  EXPECT_EQ(m_server.RequestCount("/missing"), 1) << "an error status is not retried";
}

TEST_F(DLManager, RetriesResumeABrokenTransferFromItsPartFile) {
  EXPECT_EQ(m_manager->Command17(2), 2u);
  const std::string body(10000, 'r');
  m_server.AddRoute("/resumed", body);
  VexoHttp::Fault cut;
  cut.dropAfterBytes = 4000;  // each answer breaks after 4000 more bytes
  m_server.SetFault("/resumed", cut);
  const DWORD id = Add("/resumed", L"resumed.bin");
  ASSERT_TRUE(m_manager->StartTask(id));
  ASSERT_TRUE(PumpUntil([&] { return m_callback.Ended(id); }, 10000));
  EXPECT_EQ(m_callback.Of(id).done, 1);
  EXPECT_EQ(ReadFileBytes(m_temp / L"resumed.bin"), body);
  // The 10000 bytes come as 4000, 4000 and 2000: the first try and two more. Starting over each
  // time would never get past 4000, so three requests and a whole file prove the resuming.
  EXPECT_EQ(m_server.RequestCount("/resumed"), 3);
}

TEST_F(DLManager, ARangeAnswerThatDoesNotContinueThePartStartsItFromZeroOnceThenFails) {
  EXPECT_EQ(m_manager->Command17(2), 2u);
  m_server.AddRoute("/elsewhere", std::string(10000, 'e'));
  VexoHttp::Fault fault;
  fault.dropAfterBytes = 4000;
  fault.rangeAnswer = VexoHttp::Fault::RangeAnswer::kStartsElsewhere;  // from 2000 when 4000 is asked
  m_server.SetFault("/elsewhere", fault);
  const DWORD id = Add("/elsewhere", L"elsewhere.bin");
  ASSERT_TRUE(m_manager->StartTask(id));
  ASSERT_TRUE(PumpUntil([&] { return m_callback.Ended(id); }, 10000));
  EXPECT_EQ(m_callback.Of(id).errorCode, 1015u);  // the client's kHttpErrorRangeMismatch
  // 4000 bytes; a refused range and the start from 0; the range refused again.
  EXPECT_EQ(m_server.RequestCount("/elsewhere"), 4);
  EXPECT_FALSE(FileExistsAt(m_temp / L"elsewhere.bin"));
  EXPECT_FALSE(FileExistsAt(m_temp / L"elsewhere.bin.part"));
}

TEST_F(DLManager, RemovedTaskIsStoppedAndNeverHeardOfAgain) {
  m_server.AddRoute("/slow", std::string(64 * 1024, 's'));
  VexoHttp::Fault slow;
  slow.chunkDelayMs = 50;
  slow.chunkSize = 1024;
  m_server.SetFault("/slow", slow);
  const DWORD id = Add("/slow", L"slow.bin");
  ASSERT_TRUE(m_manager->StartTask(id));
  ASSERT_TRUE(PumpUntil([&] { return m_server.RequestCount("/slow") == 1; }, 5000));
  m_manager->RemoveTask(id, nullptr);
  EXPECT_TRUE(m_manager->HasTask(id)) << "another caller's task is left alone";
  m_manager->RemoveTask(id, &m_callback);
  const int callsAtRemoval = m_callback.calls;
  PumpFor(1500);  // a quiet spell: nothing more of the removed task may arrive
  EXPECT_EQ(m_callback.calls, callsAtRemoval);
  EXPECT_FALSE(FileExistsAt(m_temp / L"slow.bin"));
  EXPECT_FALSE(FileExistsAt(m_temp / L"slow.bin.part"));
}

TEST_F(DLManager, BadArgumentsGetNoTask) {
  // C3 opens a two-byte sequence, but 28 is no continuation byte, so the text is not valid UTF-8.
  const char invalidUtf8[] = {'\xC3', '\x28', '\0'};
  EXPECT_EQ(m_manager->AddTask(nullptr, "x", &m_callback), kInvalidDLManagerTaskId);
  EXPECT_EQ(m_manager->AddTask("http://127.0.0.1/x", "", &m_callback), kInvalidDLManagerTaskId);
  EXPECT_EQ(m_manager->AddTask("http://127.0.0.1/x", invalidUtf8, &m_callback), kInvalidDLManagerTaskId);
  EXPECT_EQ(m_manager->AddTask("http://127.0.0.1/x", "C:\\x", nullptr), kInvalidDLManagerTaskId);
  EXPECT_FALSE(m_manager->StartTask(12345));
  EXPECT_FALSE(m_manager->HasTask(12345));
}

TEST_F(DLManager, ReleasedWithTransfersRunningStopsThem) {
  m_server.AddRoute("/slow", std::string(64 * 1024, 's'));
  VexoHttp::Fault slow;
  slow.chunkDelayMs = 50;
  slow.chunkSize = 1024;
  m_server.SetFault("/slow", slow);
  const DWORD id = Add("/slow", L"slow.bin");
  ASSERT_TRUE(m_manager->StartTask(id));
  ASSERT_TRUE(PumpUntil([&] { return m_server.RequestCount("/slow") == 1; }, 5000));
  const ULONGLONG start = GetTickCount64();
  m_manager.reset();
  EXPECT_LT(GetTickCount64() - start, 2500u);
  const int callsAtRelease = m_callback.calls;
  PumpFor(500);  // a quiet spell: nothing more may arrive
  EXPECT_EQ(m_callback.calls, callsAtRelease);
  EXPECT_FALSE(FileExistsAt(m_temp / L"slow.bin"));
}

}  // namespace
