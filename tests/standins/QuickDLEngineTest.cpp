// The quick download engine stand-in (1552) through BrisaFact.dll, against
// the local test server: successes, redirects, every failure class, stopping
// and releasing. In every failure the local path stays free and the task
// ends with exactly one end event.
#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "HostileServerCases.h"
#include "HttpServer.h"
#include "StandInFixture.h"
#include "interfaces/IDownloadAndUpdateEvent.h"
#include "interfaces/IMD5Hash.h"
#include "interfaces/IQuickDLEngine.h"

using StandInTest::Component;
using VexoHttp::Fault;
using VexoHttp::HttpServer;

namespace {

// Drives the engine through its component interface and judges it by recorded events, files on
// disk and the server's request counts. The fixture's Start queues a download and returns its id;
// the engine's worker then calls RecordingSink, which stores events under a mutex and wakes the
// test thread waiting in WaitEnd or WaitProgress. The sink and an output folder are set up before
// the engine starts. To show that a task has nothing more to report, ExpectEndedOnce runs a marker
// task behind it. Derived fixtures change how the server answers.
constexpr DWORD kWaitMs = 20000;
// What WaitEnd returns when no end came in time. It differs from 0, so a missing end cannot read
// as success.
constexpr DWORD kNoEnd = 0xFFFFFFFE;

// The callbacks run on the engine's thread while the tests read from their own, so m_events is
// touched only with m_mutex held. Callbacks that a plain download should not cause are recorded as
// '?' and counted later.
class RecordingSink final : public Brisa::IDownloadAndUpdateEvent {
 public:
  struct Event {
    DWORD taskId;
    char kind;  // 'S' success, 'E' error, 'P' progress, '?' anything else
    DWORD code;
    DWORD total;
    DWORD downloaded;
    // Taken inside the callback, so it names the thread that delivered the event.
    DWORD threadId;
  };

  int Reserved0() override { return 1; }
  // Success is stored with code 0, which lets WaitEnd return the code field for both kinds of end.
  void OnDownloadSuccess(DWORD taskId, DWORD) override { Record({taskId, 'S', 0, 0, 0, GetCurrentThreadId()}); }
  void OnDownloadError(DWORD taskId, DWORD code) override {
    Record({taskId, 'E', code, 0, 0, GetCurrentThreadId()});
  }
  void OnProgressChanged(DWORD taskId, DWORD total, DWORD downloaded, DWORD, DWORD, DWORD) override {
    Record({taskId, 'P', 0, total, downloaded, GetCurrentThreadId()});
  }
  void OnProgressVerify(DWORD taskId, DWORD, DWORD, DWORD, DWORD) override { Unexpected(taskId); }
  void OnProgressFixing(DWORD taskId, DWORD, DWORD, DWORD, DWORD) override { Unexpected(taskId); }
  void OnProgressUpdating(DWORD taskId, DWORD, DWORD, DWORD, DWORD) override { Unexpected(taskId); }
  void OnUpdateSuccess(DWORD) override { Unexpected(0); }
  void OnUpdateFail(DWORD, DWORD) override { Unexpected(0); }

  // The task's end: 0 for success, the error code, or kNoEnd after the wait.
  DWORD WaitEnd(DWORD taskId, DWORD timeoutMs = kWaitMs) {
    std::unique_lock<std::mutex> lock(m_mutex);
    // The condition is tested before the first sleep, so an end recorded earlier is found at once.
    // The result of the wait is not needed: after a timeout the loop below finds no end and kNoEnd
    // is returned.
    m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return CountLocked(taskId, "SE") > 0; });
    for (const Event& e : m_events)
      if (e.taskId == taskId && (e.kind == 'S' || e.kind == 'E')) return e.code;
    return kNoEnd;
  }
  // Looks through the events already recorded as well as new ones, and gives up after kWaitMs. A
  // minimum of 1 means that body bytes have arrived, so the transfer is under way.
  bool WaitProgress(DWORD taskId, DWORD minimum) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(kWaitMs), [&] {
      for (const Event& e : m_events)
        if (e.taskId == taskId && e.kind == 'P' && e.downloaded >= minimum) return true;
      return false;
    });
  }
  // The kinds are a set of letters: "SE" counts successes and errors together.
  int Count(DWORD taskId, const char* kinds) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return CountLocked(taskId, kinds);
  }
  std::vector<Event> Events() {
    std::lock_guard<std::mutex> lock(m_mutex);
    // A copy, so the caller can walk it without the lock while the worker goes on recording.
    return m_events;
  }

 private:
  void Record(const Event& event) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_events.push_back(event);
    m_changed.notify_all();
  }
  void Unexpected(DWORD taskId) { Record({taskId, '?', 0, 0, 0, GetCurrentThreadId()}); }
  // The caller must hold m_mutex. It is not recursive, so the condition in WaitEnd, which runs
  // under the lock, has to use this and not Count.
  int CountLocked(DWORD taskId, const char* kinds) const {
    int count = 0;
    for (const Event& e : m_events)
      if (e.taskId == taskId && strchr(kinds, e.kind) != nullptr) ++count;
    return count;
  }

  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<Event> m_events;
};

// Members are destroyed in reverse order: the engine is released first, then the sink, the server
// and the folder go. Keep that order when adding members, since the engine may still call the sink
// and use the other two until its release.
class QuickDLEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_folder.Write(L"www\\data.bin", m_content);
    m_folder.Write(L"www\\small.bin", "small");
    m_folder.Write(L"www\\dir\\ui pack.dat", "with a space");
    CreateDirectoryW(m_folder.Child(L"out").c_str(), nullptr);
    ASSERT_TRUE(m_server.Start());
    ASSERT_TRUE(m_engine);
    EXPECT_EQ(m_engine->Initialize(m_folder.path().c_str(), 0), 1);
    // Added before Start and before the first task, so no event can be missed.
    Producer()->AddEventSink(static_cast<Brisa::IEvent*>(&m_sink), 0);
    ASSERT_TRUE(m_engine->Start());
  }

  Brisa::IEventProducer* Producer() { return static_cast<Brisa::IEventProducer*>(m_engine.get()); }

  DWORD Start(const std::string& pathOrUrl, const std::wstring& local, BOOL replace = TRUE, DWORD timeoutSeconds = 0) {
    const std::string url = pathOrUrl[0] == '/' ? m_server.BaseUrlA() + pathOrUrl : pathOrUrl;
    const std::string localPath = ToUtf8(m_folder.Child(L"out\\" + local));
    // The local path is passed as UTF-8 and lies below "out". A timeout of 0 leaves the task to
    // the engine's own limits.
    return m_engine->CreateTask(url.c_str(), localPath.c_str(), 0, replace, timeoutSeconds, 0, 0);
  }
  // Waits until the server has seen a request for `path`.
  bool WaitRequested(const std::string& path) {
    // 500 polls with 10 ms between them give the request at least five seconds to arrive.
    for (int i = 0; i < 500; ++i) {
      if (m_server.RequestCount(path) > 0) return true;
      Sleep(10);
    }
    return false;
  }

  // Events come from one worker in task order: once a later task has ended,
  // the earlier task's events are complete.
  void ExpectEndedOnce(DWORD taskId) {
    const DWORD marker = Start("/small.bin", L"marker.bin");
    ASSERT_EQ(m_sink.WaitEnd(marker), 0u);
    // Removed so that a later OutFiles shows just what the task under test left.
    DeleteFileW(m_folder.Child(L"out\\marker.bin").c_str());
    EXPECT_EQ(m_sink.Count(taskId, "SE"), 1);
    EXPECT_EQ(m_sink.Count(taskId, "?"), 0);
  }

  // Folders are listed too, which is why the failure test expects "a folder" here and not an empty
  // string.
  std::wstring OutFiles() { return m_folder.ListNames(L"out"); }

  TempDirectory m_folder;
  // 300000 bytes, long enough for a fault to cut the body midway, as after 1000 or 70000 bytes.
  const std::string m_content = StandInTest::PatternBytes(300000, 11);
  HttpServer m_server{m_folder.Child(L"www")};
  RecordingSink m_sink;  // outlives the engine
  Component<Brisa::IQuickDLEngine> m_engine;
};

TEST_F(QuickDLEngineTest, DownloadsToTheLocalPathWithProgressFromTheWorker) {
  // The name holds non-ASCII characters, so the file gets this name only if the engine reads the
  // path as UTF-8.
  const std::wstring local = L"\u4e0b\u8f7d.bin";
  const DWORD task = Start("/data.bin", local);
  ASSERT_NE(task, Brisa::kInvalidDLTaskId);
  ASSERT_EQ(m_sink.WaitEnd(task), 0u);
  EXPECT_EQ(ReadFileBytes(m_folder.Child(L"out\\" + local)), m_content);
  EXPECT_EQ(OutFiles(), local);  // no partial file left beside it
  bool sawComplete = false;
  for (const RecordingSink::Event& e : m_sink.Events()) {
    EXPECT_NE(e.threadId, GetCurrentThreadId());
    // At least one progress event has to report all 300000 of 300000 bytes; how many come before
    // it is left open.
    if (e.kind == 'P' && e.downloaded == m_content.size() && e.total == m_content.size()) sawComplete = true;
  }
  EXPECT_TRUE(sawComplete);
  ExpectEndedOnce(task);
}

// The digest taken while downloading answers for the file only as the
// download left it: a file changed since (here same size, later write) is
// read again.
TEST_F(QuickDLEngineTest, TheMd5ComponentAnswersForADownloadedFileAsItIsNow) {
  Component<Brisa::IMD5Hash> md5;
  ASSERT_TRUE(md5);
  const std::wstring local = m_folder.Child(L"out\\data.bin");
  // Hashes bytes in memory, which gives a reference that does not depend on the file or on a
  // digest kept for it.
  auto digestOf = [&](const std::string& bytes) {
    BYTE digest[16] = {};
    EXPECT_EQ(md5->HashData(bytes.data(), static_cast<DWORD>(bytes.size()), digest), 0u);
    return std::string(reinterpret_cast<char*>(digest), 16);
  };
  auto fileDigest = [&] {
    BYTE digest[16] = {};
    EXPECT_EQ(md5->HashFile(digest, local.c_str()), 0u);
    return std::string(reinterpret_cast<char*>(digest), 16);
  };
  DWORD task = Start("/data.bin", L"data.bin");
  ASSERT_EQ(m_sink.WaitEnd(task), 0u);
  EXPECT_EQ(fileDigest(), digestOf(m_content));
  EXPECT_EQ(fileDigest(), digestOf(m_content)) << "asked again";

  // A second download gives the file a digest that has not been asked for yet when the content
  // changes.
  ASSERT_TRUE(DeleteFileW(local.c_str()));
  task = Start("/data.bin", L"data.bin");
  ASSERT_EQ(m_sink.WaitEnd(task), 0u);
  std::string changed = m_content;
  // Flipping bits in one byte keeps the length at 300000, so the size alone cannot reveal the
  // change.
  changed[1000] ^= 0x55;
  ASSERT_TRUE(WriteFileBytes(local, changed));
  EXPECT_EQ(fileDigest(), digestOf(changed));
}

TEST_F(QuickDLEngineTest, FollowsRedirectsAndSendsEncodedPathsAsTheyAre) {
  // The first hop names its target by path and the second by full address, so both forms are
  // followed in one download.
  m_server.AddRedirect("/old.bin", "/mid.bin", 301);
  m_server.AddRedirect("/mid.bin", m_server.BaseUrlA() + "/data.bin", 302);
  const DWORD redirected = Start("/old.bin", L"redirected.bin");
  // The file on the server is "ui pack.dat". Encoding the address once more would turn %20 into
  // %2520 and ask for a name that is not there.
  const DWORD encoded = Start("/dir/ui%20pack.dat", L"ui pack.dat");
  ASSERT_EQ(m_sink.WaitEnd(redirected), 0u);
  ASSERT_EQ(m_sink.WaitEnd(encoded), 0u);
  EXPECT_EQ(ReadFileBytes(m_folder.Child(L"out\\redirected.bin")), m_content);
  EXPECT_EQ(ReadFileBytes(m_folder.Child(L"out\\ui pack.dat")), "with a space");
  // One request for each hop and for the target: nothing is fetched twice.
  EXPECT_EQ(m_server.RequestCount("/old.bin"), 1);
  EXPECT_EQ(m_server.RequestCount("/mid.bin"), 1);
  EXPECT_EQ(m_server.RequestCount("/data.bin"), 1);
}

TEST_F(QuickDLEngineTest, FailuresLeaveNoFileAndEndOnceWithTheirCode) {
  // Started and stopped again to get an address on which nothing listens any more, for the
  // connection-refused case.
  HttpServer closed;
  ASSERT_TRUE(closed.Start());
  const std::string refusedUrl = closed.BaseUrlA() + "/data.bin";
  closed.Stop();
  // Serves as the target of the target-is-a-folder case and stays in "out" throughout the loop.
  CreateDirectoryW(m_folder.Child(L"out\\a folder").c_str(), nullptr);

  struct Case {
    const char* name;
    // May be null, when the case needs nothing special from the server.
    std::function<void(HttpServer&)> arrange;
    std::string url;
    std::wstring local;
    // An HTTP failure ends with its status, such as 404 or 500; failures without one use the
    // engine's own constants.
    DWORD code;
  };
  // The three incomplete cases stop after 70000 of 300000 bytes, announce 300100 but deliver
  // 300000, and stop before the first body byte. A redirect to a missing file reports the 404 of
  // its last answer, while a loop has a code of its own.
  const std::vector<Case> cases = {
      {"not-found", nullptr, "/missing.bin", L"x.bin", 404},
      {"server-error", [](HttpServer& s) { Fault f; f.status = 500; s.SetFault("/data.bin", f); }, "/data.bin",
       L"x.bin", 500},
      {"dropped-connection", [](HttpServer& s) { Fault f; f.dropAfterBytes = 70000; s.SetFault("/data.bin", f); },
       "/data.bin", L"x.bin", Brisa::kQuickDLErrorIncomplete},
      {"announced-longer", [this](HttpServer& s) {
         Fault f; f.announcedLength = static_cast<long long>(m_content.size()) + 100; s.SetFault("/data.bin", f); },
       "/data.bin", L"x.bin", Brisa::kQuickDLErrorIncomplete},
      {"dropped-before-body", [](HttpServer& s) { Fault f; f.dropAfterBytes = 0; s.SetFault("/data.bin", f); },
       "/data.bin", L"x.bin", Brisa::kQuickDLErrorIncomplete},
      {"redirect-to-nowhere", [](HttpServer& s) { s.AddRedirect("/gone.bin", "/missing.bin"); }, "/gone.bin",
       L"x.bin", 404},
      {"redirect-loop", [](HttpServer& s) { s.AddRedirect("/loop.bin", "/loop.bin"); }, "/loop.bin", L"x.bin",
       Brisa::kQuickDLErrorRedirect},
      {"folder-missing", nullptr, "/data.bin", L"no\\such\\folder\\x.bin", Brisa::kQuickDLErrorWriteFile},
      {"target-is-a-folder", nullptr, "/data.bin", L"a folder", Brisa::kQuickDLErrorWriteFile},
      {"connection-refused", nullptr, refusedUrl, L"x.bin", Brisa::kQuickDLErrorConnect},
      {"not-http", nullptr, "ftp://127.0.0.1/data.bin", L"x.bin", Brisa::kQuickDLErrorBadAddress},
      {"not-an-address", nullptr, "data.bin", L"x.bin", Brisa::kQuickDLErrorBadAddress},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.arrange) c.arrange(m_server);
    const DWORD task = Start(c.url, c.local);
    // Even a malformed address gets a valid id here; its failure arrives as an event.
    ASSERT_NE(task, Brisa::kInvalidDLTaskId);
    EXPECT_EQ(m_sink.WaitEnd(task), c.code);
    // Has to come before the folder is listed: once the marker has ended, the worker is done with
    // the failed task.
    ExpectEndedOnce(task);
    EXPECT_EQ(OutFiles(), L"a folder");
    // The next case needs the normal answer for this path again. Redirects may stay, since
    // /gone.bin and /loop.bin are used by one case each.
    m_server.ClearFault("/data.bin");
  }
}

TEST_F(QuickDLEngineTest, ReplacesAnExistingFileOnlyWhenAsked) {
  const std::wstring existing = m_folder.Write(L"out\\old.bin", "old content");
  // With replace off, the task is still created and the refusal comes as its end event.
  const DWORD refused = Start("/data.bin", L"old.bin", FALSE);
  EXPECT_EQ(m_sink.WaitEnd(refused), Brisa::kQuickDLErrorFileExists);
  EXPECT_EQ(ReadFileBytes(existing), "old content");
  Fault dropped;
  // Cuts the body after 1000 of 300000 bytes, so the download fails once data has already arrived.
  dropped.dropAfterBytes = 1000;
  m_server.SetFault("/data.bin", dropped);
  const DWORD failed = Start("/data.bin", L"old.bin", TRUE);
  EXPECT_EQ(m_sink.WaitEnd(failed), Brisa::kQuickDLErrorIncomplete);
  EXPECT_EQ(ReadFileBytes(existing), "old content");  // a failure never touches it
  m_server.ClearFault("/data.bin");
  const DWORD replaced = Start("/data.bin", L"old.bin", TRUE);
  EXPECT_EQ(m_sink.WaitEnd(replaced), 0u);
  EXPECT_EQ(ReadFileBytes(existing), m_content);
  EXPECT_EQ(OutFiles(), L"old.bin");
}

class SlowDownloadTest : public QuickDLEngineTest {
 protected:
  void SetUp() override {
    QuickDLEngineTest::SetUp();
    Fault slow;
    // 300000 / 1024 rounds up to 293 pieces, and 293 times 20 ms is 5.86 seconds, which leaves
    // time to act in the middle of a download.
    slow.chunkSize = 1024;
    slow.chunkDelayMs = 20;  // about six seconds for the whole file
    m_server.SetFault("/data.bin", slow);
  }
};

TEST_F(SlowDownloadTest, StopTaskEndsTheRunningTaskAndKeepsNothing) {
  const DWORD task = Start("/data.bin", L"x.bin");
  // Without this wait the stop could reach a task that is still queued, which is the next test's
  // subject.
  ASSERT_TRUE(m_sink.WaitProgress(task, 1));
  m_engine->StopTask(task);
  EXPECT_EQ(m_sink.WaitEnd(task, 5000), Brisa::kQuickDLErrorStopped);
  m_server.ClearFault("/data.bin");
  ExpectEndedOnce(task);
  EXPECT_EQ(OutFiles(), L"");
}

TEST_F(SlowDownloadTest, StopTaskOfAQueuedTaskNeverRequestsIt) {
  const DWORD running = Start("/data.bin", L"x.bin");
  const DWORD queued = Start("/small.bin", L"queued.bin");
  // The queued task is stopped first. In the other order, the end of the running task could let
  // the worker begin the queued one before its stop arrives.
  m_engine->StopTask(queued);
  m_engine->StopTask(running);
  EXPECT_EQ(m_sink.WaitEnd(running), Brisa::kQuickDLErrorStopped);
  EXPECT_EQ(m_sink.WaitEnd(queued), Brisa::kQuickDLErrorStopped);
  // Checked before ExpectEndedOnce, whose marker task requests /small.bin itself.
  EXPECT_EQ(m_server.RequestCount("/small.bin"), 0);
  m_server.ClearFault("/data.bin");
  ExpectEndedOnce(running);
  ExpectEndedOnce(queued);
  EXPECT_EQ(OutFiles(), L"");
}

TEST_F(SlowDownloadTest, ReleaseDuringADownloadSendsNothingMoreAndCleansUp) {
  const DWORD task = Start("/data.bin", L"x.bin");
  ASSERT_TRUE(m_sink.WaitProgress(task, 1));
  m_engine.reset();
  // The sink is still registered and alive, so half a second without an end shows that release
  // does not even report the task as stopped. A marker task cannot be used here because the engine
  // is gone.
  EXPECT_EQ(m_sink.WaitEnd(task, 500), kNoEnd);
  EXPECT_EQ(OutFiles(), L"");
}

TEST_F(QuickDLEngineTest, RemovedSinksHearNothingAndOtherSinksStillDo) {
  // Lives in the test body and so dies before the fixture's engine; it has to be removed before
  // the test returns.
  RecordingSink other;
  Producer()->AddEventSink(static_cast<Brisa::IEvent*>(&other), 0);
  EXPECT_EQ(Producer()->RemoveEventSink(static_cast<Brisa::IEvent*>(&m_sink)), 1);
  // A second removal finds nothing and answers 0.
  EXPECT_EQ(Producer()->RemoveEventSink(static_cast<Brisa::IEvent*>(&m_sink)), 0);
  const DWORD task = Start("/small.bin", L"x.bin");
  EXPECT_EQ(other.WaitEnd(task), 0u);
  // The other sink has already received the task's end, so this is not merely an early look.
  EXPECT_TRUE(m_sink.Events().empty());
  EXPECT_EQ(Producer()->RemoveEventSink(static_cast<Brisa::IEvent*>(&other)), 1);
}

// Every hostile answer ends the task within its one-second limits with its
// code; the file at the local path stays as it was and nothing is left beside it.
class QuickDLHostileServerTest : public QuickDLEngineTest,
                                 public ::testing::WithParamInterface<HostileServer::Case> {};

TEST_P(QuickDLHostileServerTest, EndsInTimeWithItsCodeAndKeepsTheFile) {
  const std::wstring existing = m_folder.Write(L"out\\game.pak", "old content");
  GetParam().arrange(m_server, "/data.bin");
  const ULONGLONG start = GetTickCount64();
  // The last argument sets the one-second timeout. The clock is read before the task is created,
  // so the measured time covers the whole task.
  const DWORD task = Start("/data.bin", L"game.pak", TRUE, 1);
  ASSERT_NE(task, Brisa::kInvalidDLTaskId);
  EXPECT_EQ(m_sink.WaitEnd(task, 5000), GetParam().code);
  EXPECT_LT(GetTickCount64() - start, 5000u);  // one-second limits, with room for a loaded machine
  ExpectEndedOnce(task);
  EXPECT_EQ(ReadFileBytes(existing), "old content");
  EXPECT_EQ(OutFiles(), L"game.pak");
}

// Makes one test from each entry of the shared case table, named by CaseName.
INSTANTIATE_TEST_SUITE_P(Faults, QuickDLHostileServerTest, ::testing::ValuesIn(HostileServer::kCases),
                         HostileServer::CaseName);

// With no timeout of its own a task runs under the default limits (minutes);
// StopTask and a release still end it within a second.
TEST_F(QuickDLEngineTest, StopTaskEndsAStalledTaskWithinASecond) {
  HostileServer::SetFault(m_server, "/data.bin", [](Fault& f) { f.neverAnswer = true; });
  const DWORD task = Start("/data.bin", L"x.bin");
  // The stop must meet a task that is waiting for the server's answer, not one that has yet to
  // connect.
  ASSERT_TRUE(WaitRequested("/data.bin"));
  const ULONGLONG stoppedAt = GetTickCount64();
  m_engine->StopTask(task);
  EXPECT_EQ(m_sink.WaitEnd(task, 5000), Brisa::kQuickDLErrorStopped);
  // The time includes delivery of the end event, since WaitEnd returns only after the sink has it.
  EXPECT_LT(GetTickCount64() - stoppedAt, 1000u);
  EXPECT_EQ(OutFiles(), L"");
}

TEST_F(QuickDLEngineTest, ReleaseEndsAStalledTaskWithinASecond) {
  HostileServer::SetFault(m_server, "/data.bin", [](Fault& f) { f.headByteDelayMs = 200; });
  Start("/data.bin", L"x.bin");
  ASSERT_TRUE(WaitRequested("/data.bin"));
  const ULONGLONG releasedAt = GetTickCount64();
  // The clock and the folder are both read straight after this call, so stopping the worker and
  // cleaning up must be finished when the release returns.
  m_engine.reset();
  EXPECT_LT(GetTickCount64() - releasedAt, 1000u);
  EXPECT_EQ(OutFiles(), L"");
}

TEST_F(QuickDLEngineTest, LocalPathsNamingADeviceStartNoTask) {
  // Windows reserves these names in either case, with an extension and inside a folder, so the
  // list has one of each form.
  for (const wchar_t* name : {L"COM1", L"aux", L"LPT1.bin", L"sub\\com2.log"}) {
    SCOPED_TRACE(name);
    // Refused by CreateTask itself, unlike a missing folder, which gets an id and ends with a
    // write error.
    EXPECT_EQ(Start("/data.bin", name), Brisa::kInvalidDLTaskId);
  }
  EXPECT_EQ(m_server.TotalRequests(), 0);
}

// The [Download] settings of the registry file bound every task.
TEST(QuickDLEngineSettings, TheRegistryFilesLimitsApplyToTasksWithoutATimeout) {
  TempDirectory folder;
  const std::wstring registry = folder.Write(L"Brisa.ini", "[Download]\r\nFirstByteTimeoutMs=1000\r\n");
  HttpServer server;
  HostileServer::SetFault(server, "/x.bin", [](Fault& f) { f.neverAnswer = true; });
  ASSERT_TRUE(server.Start());
  // Created by hand because Component passes a null registry path, and this test needs its own
  // file. The release at the end is therefore also by hand.
  auto* engine = static_cast<Brisa::IQuickDLEngine*>(
      StandInTest::LoadFactory()->CreateComponent(Brisa::IQuickDLEngine::kComponentId, registry.c_str()));
  ASSERT_NE(engine, nullptr);
  RecordingSink sink;
  engine->AddEventSink(static_cast<Brisa::IEvent*>(&sink), 0);
  ASSERT_TRUE(engine->Start());
  const std::string local = ToUtf8(folder.Child(L"x.bin"));
  const ULONGLONG start = GetTickCount64();
  // The timeout argument is 0, so the limit can come only from the engine's settings. The defaults
  // run to minutes, so a timeout within five seconds shows that the 1000 ms from the file was
  // used.
  const DWORD task = engine->CreateTask((server.BaseUrlA() + "/x.bin").c_str(), local.c_str(), 0, 1, 0, 0, 0);
  EXPECT_EQ(sink.WaitEnd(task, 5000), Brisa::kQuickDLErrorTimeout);
  EXPECT_LT(GetTickCount64() - start, 5000u);  // one-second limits, with room for a loaded machine
  // The sink is a local object, so it is taken off before the engine is released.
  engine->RemoveEventSink(static_cast<Brisa::IEvent*>(&sink));
  engine->Release(FALSE);
}

TEST(QuickDLEngineTasks, NoTaskWithoutStartOrWithoutAddresses) {
  Component<Brisa::IQuickDLEngine> engine;
  ASSERT_TRUE(engine);
  // The arguments are well formed; the missing Start is the reason for the refusal.
  EXPECT_EQ(engine->CreateTask("http://127.0.0.1/x", "C:\\x.bin", 0, 1, 0, 0, 0), Brisa::kInvalidDLTaskId);
  ASSERT_TRUE(engine->Start());
  // The engine is running from here on, so the null address, and below it the empty local path,
  // must be what is refused.
  EXPECT_EQ(engine->CreateTask(nullptr, "C:\\x.bin", 0, 1, 0, 0, 0), Brisa::kInvalidDLTaskId);
  EXPECT_EQ(engine->CreateTask("http://127.0.0.1/x", "", 0, 1, 0, 0, 0), Brisa::kInvalidDLTaskId);
  engine->StopTask(12345);  // unknown ids are ignored
}

}  // namespace
