// Real downloads from the local test server: through the module's download
// wrapper and BrisaFact.dll's download engine and configuration component as
// a host uses them, and the two stand-ins on their own.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cwchar>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "CoreModule.h"
#include "HostileServerCases.h"
#include "HttpServer.h"
#include "StandInFixture.h"
#include "interfaces/IDownloadConfig.h"
#include "interfaces/IDownloadEngine.h"
#include "vexo/IDownloadWrapper.h"

using Brisa::DownloadConfigRecord;
using Brisa::IDownloadConfig;
using Brisa::IDownloadEngine;
using Brisa::IDownloadWrapper;
using StandInTest::Component;
using StandInTest::PatternBytes;
using VexoHttp::Fault;
using VexoHttp::HttpServer;

namespace {

// Upper bound for a wait on the sink, not a delay: the waits return as soon as the awaited event
// is recorded. It must stay above the timeouts the records set (500 to 5000 ms), or a task that
// ends in time would be reported as not ended.
constexpr DWORD kWaitMs = 20000;
// Differs from 0 and from the codes the tests compare with, so a task that never ends fails the
// comparison instead of passing for a success.
constexpr DWORD kNoEnd = 0xFFFFFFFE;

// Turns the engine's callbacks into a list the test thread can wait on and inspect. Callbacks
// append to m_events under m_mutex and wake the waiters; readers either search under the same lock
// or take a copy. The engine holds a plain pointer to the sink, so the sink has to be removed, or
// the engine released, before this object is destroyed.
class RecordingSink final : public Brisa::IDownloadEngineEvent {
 public:
  // One record serves all four callbacks; what a callback does not supply stays 0 or empty. A
  // success therefore carries downloaded = 0, and the final byte count has to be taken from the
  // last 'P' event.
  struct Event {
    char kind;  // 'B' start, 'P' progress, 'S' success, 'F' failure
    int taskId;
    DWORD key;
    ULONGLONG downloaded;
    ULONGLONG total;
    DWORD code;
    std::wstring path;
  };

  int Reserved0() override { return 1; }
  void OnTaskStart(int taskId, DWORD key) override { Record({'B', taskId, key, 0, 0, 0, L""}); }
  void OnTaskProgress(int taskId, ULONGLONG downloaded, ULONGLONG total) override {
    Record({'P', taskId, 0, downloaded, total, 0, L""});
  }
  // The path is copied into the event's string, so the recorded value does not depend on the
  // engine's pointer after the callback returns.
  void OnTaskSuccess(int taskId, const wchar_t* path) override { Record({'S', taskId, 0, 0, 0, 0, path}); }
  void OnTaskFail(int taskId, DWORD code) override { Record({'F', taskId, 0, 0, 0, code, L""}); }

  // 0 for success, the failure code, or kNoEnd when the task did not end.
  DWORD WaitEnd(int taskId) {
    // The predicate is tested before the first sleep, so an end recorded before this call is found
    // at once. FindEnd answers a pointer into m_events, which stays valid because the lock is held
    // until the code has been read; an append could otherwise move the elements.
    std::unique_lock<std::mutex> lock(m_mutex);
    const Event* end = nullptr;
    m_changed.wait_for(lock, std::chrono::milliseconds(kWaitMs), [&] { return (end = FindEnd(taskId)) != nullptr; });
    return end == nullptr ? kNoEnd : end->code;
  }
  // Progress of any task counts, since the task id is not compared. With several tasks in one test
  // this cannot tell which of them moved.
  bool WaitProgress(ULONGLONG minimum) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(kWaitMs), [&] {
      for (const Event& e : m_events)
        if (e.kind == 'P' && e.downloaded >= minimum) return true;
      return false;
    });
  }
  // Answers a copy, so a test can walk the events while callbacks go on appending.
  std::vector<Event> Events() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_events;
  }
  // The kinds of the task's events in order, progress runs collapsed: "BPS".
  std::string Story(int taskId) {
    std::string story;
    // A letter is dropped only when it and the one before are both 'P': B P P P S becomes "BPS",
    // while a doubled start or end would stay visible as "BB" or "SS". A task without progress
    // reads "BS" or "BF".
    for (const Event& e : Events())
      if (e.taskId == taskId && (story.empty() || story.back() != e.kind || e.kind != 'P')) story += e.kind;
    return story;
  }

 private:
  // The caller must hold m_mutex and must not use the pointer after giving it up. The first end in
  // the list wins.
  const Event* FindEnd(int taskId) const {
    for (const Event& e : m_events)
      if (e.taskId == taskId && (e.kind == 'S' || e.kind == 'F')) return &e;
    return nullptr;
  }
  // Wakes all waiters because WaitEnd and WaitProgress wait on the same condition variable with
  // different predicates. The mutex is not recursive, so nothing called from here may lock it
  // again.
  void Record(const Event& event) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_events.push_back(event);
    m_changed.notify_all();
  }
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<Event> m_events;
};

// The wrapper as the host command uses it: the module finds BrisaFact.dll
// through Brisa.ini beside the program; downloads land in the current
// directory, a temporary folder of this case.
class RealDownload : public ::testing::Test {
 protected:
  // A failed ASSERT leaves SetUp early, yet googletest still runs TearDown, which is why wrapper
  // starts as null and is checked there. The current directory is changed before the module
  // creates the wrapper, so downloads of this case cannot land in the program's own folder.
  void SetUp() override {
    ASSERT_TRUE(server.Start());
    GetCurrentDirectoryW(MAX_PATH, m_previousDirectory);
    ASSERT_TRUE(SetCurrentDirectoryW(folder.path().c_str()));
    ASSERT_TRUE(module.loaded()) << "error " << module.error();
    wrapper = module.CreateAs<IDownloadWrapper>(IDownloadWrapper::kComponentId);
    ASSERT_NE(wrapper, nullptr);
    wrapper->SetDownloadEventSink(&sink);
  }
  // The forced release comes first: members are destroyed in reverse order, so sink goes before
  // module and the engine must have stopped calling it by then. The directory is restored because
  // Windows does not remove a folder that is still a process's current directory.
  void TearDown() override {
    if (wrapper != nullptr) wrapper->Release(TRUE);
    SetCurrentDirectoryW(m_previousDirectory);
  }

  // Answers what StartDownload answers: 1 when a task was created, 0 when it was refused. That is
  // not the task id; the tests count ids from 0 themselves, and the outcome of the download
  // arrives through the sink.
  int Start(const std::string& path, const std::wstring& file, DWORD replace = 1, DWORD key = 4) {
    return wrapper->StartDownload(server.Url(path).c_str(), file.c_str(), replace, key);
  }

  HttpServer server;
  TempDirectory folder;
  CoreModule module;
  IDownloadWrapper* wrapper = nullptr;
  RecordingSink sink;

 private:
  wchar_t m_previousDirectory[MAX_PATH] = {};
};

TEST_F(RealDownload, FileArrivesWithStartProgressAndSuccess) {
  const std::string body = PatternBytes(300000, 1);
  server.AddRoute("/files/sub/game.pak", body);

  ASSERT_EQ(Start("/files/sub/game.pak", L"game.pak", 1, 4), 1);
  ASSERT_EQ(sink.WaitEnd(0), 0u);

  EXPECT_EQ(sink.Story(0), "BPS");
  // A copy taken after the end was seen. As a single task ran, the first event is its start and
  // the last its success, which is what front() and back() rely on below.
  const std::vector<RecordingSink::Event> events = sink.Events();
  EXPECT_EQ(events.front().key, 4u) << "the start names the task key";
  ULONGLONG last = 0;
  for (const auto& e : events) {
    if (e.kind != 'P') continue;
    EXPECT_GE(e.downloaded, last) << "progress never goes back";
    EXPECT_EQ(e.total, body.size());
    last = e.downloaded;
  }
  // The last progress report has to name the full 300000 bytes, so a listener sees 100 percent
  // before the success arrives.
  EXPECT_EQ(last, body.size());
  EXPECT_EQ(events.back().path, folder.Child(L"game.pak"));
  // Compared inside EXPECT_TRUE so that a mismatch does not print two bodies of 300000 bytes.
  EXPECT_TRUE(ReadFileBytes(folder.Child(L"game.pak")) == body);
  EXPECT_EQ(folder.ListNames(), L"game.pak") << "no partial file is left";
  EXPECT_EQ(server.RequestCount("/files/sub/game.pak"), 1);
}

TEST_F(RealDownload, RepeatedStartsDownloadThroughTheSameEngine) {
  server.AddRoute("/a/one.bin", PatternBytes(1000, 2));
  // The second start passes the address /b/x with the text sub/two.bin. Of the address only the
  // path up to the last slash is kept, and the text replaces the x, so the file requested is
  // /b/sub/two.bin, the route added here.
  server.AddRoute("/b/sub/two.bin", PatternBytes(2000, 3));

  ASSERT_EQ(Start("/a/one.bin", L"one.bin"), 1);
  ASSERT_EQ(sink.WaitEnd(0), 0u);
  // The text may name a file in a subfolder, fetched and written alike.
  ASSERT_EQ(Start("/b/x", L"sub/two.bin"), 1);
  ASSERT_EQ(sink.WaitEnd(1), 0u) << "the engine numbers its tasks: the second one is task 1";
  EXPECT_TRUE(ReadFileBytes(folder.Child(L"one.bin")) == PatternBytes(1000, 2));
  EXPECT_TRUE(ReadFileBytes(folder.Child(L"sub\\two.bin")) == PatternBytes(2000, 3));
}

TEST_F(RealDownload, RedirectIsFollowedToTheFile) {
  server.AddRoute("/files/v2/game.pak", PatternBytes(3000, 10));
  server.AddRedirect("/files/game.pak", "/files/v2/game.pak");
  ASSERT_EQ(Start("/files/game.pak", L"game.pak"), 1);
  ASSERT_EQ(sink.WaitEnd(0), 0u);
  EXPECT_TRUE(ReadFileBytes(folder.Child(L"game.pak")) == PatternBytes(3000, 10));
  // Counting the request for the target shows that the bytes came from there and that it was
  // fetched once.
  EXPECT_EQ(server.RequestCount("/files/v2/game.pak"), 1);
}

TEST_F(RealDownload, NotFoundFailsWithTheStatusAndWritesNothing) {
  ASSERT_EQ(Start("/files/missing.pak", L"missing.pak"), 1);
  // The HTTP status itself is the failure code. The story "BF" below also shows that the body of
  // an error answer is not reported as progress.
  EXPECT_EQ(sink.WaitEnd(0), 404u);
  EXPECT_EQ(sink.Story(0), "BF");
  EXPECT_EQ(folder.ListNames(), L"");
}

TEST_F(RealDownload, DroppedConnectionFailsAndKeepsTheExistingFile) {
  server.AddRoute("/files/game.pak", PatternBytes(200000, 4));
  Fault drop;
  // The connection breaks after 70000 of 200000 bytes, in pieces of 10000, so the task already has
  // part of the body when it fails. This is the case where a partial file could be left behind or
  // could have overwritten the old one.
  drop.dropAfterBytes = 70000;
  drop.chunkSize = 10000;
  server.SetFault("/files/game.pak", drop);
  folder.Write(L"game.pak", "the installed file");

  ASSERT_EQ(Start("/files/game.pak", L"game.pak", 1), 1);
  const DWORD code = sink.WaitEnd(0);
  // Either code is accepted, since a break in mid-body may show as a lost connection or as a body
  // that is too short.
  EXPECT_TRUE(code == Brisa::kDownloadErrorConnect || code == Brisa::kDownloadErrorIncomplete) << code;
  EXPECT_EQ(ReadFileBytes(folder.Child(L"game.pak")), "the installed file");
  EXPECT_EQ(folder.ListNames(), L"game.pak") << "the partial body is removed";
}

TEST_F(RealDownload, ExistingFileIsKeptWhenReplacingIsNotAsked) {
  server.AddRoute("/files/game.pak", PatternBytes(5000, 5));
  folder.Write(L"game.pak", "the installed file");
  // With replace = 0 the start is still accepted with 1; the existing file is reported later, as
  // the failure of the task.
  ASSERT_EQ(Start("/files/game.pak", L"game.pak", 0), 1);
  EXPECT_EQ(sink.WaitEnd(0), static_cast<DWORD>(Brisa::kDownloadErrorFileExists));
  EXPECT_EQ(ReadFileBytes(folder.Child(L"game.pak")), "the installed file");
}

TEST_F(RealDownload, TextThatLeavesTheDownloadFolderStartsNoTask) {
  server.AddRoute("/files/game.pak", PatternBytes(100, 6));
  // The texts cover a parent folder at the start, one reached after entering sub, a drive, a root,
  // an empty segment and an empty name. ".. " and "..." are included because Win32 strips trailing
  // spaces and dots from path segments, so a comparison with ".." alone would miss them.
  for (const wchar_t* text : {L"..\\game.pak", L"sub/../../game.pak", L".. \\game.pak", L"sub\\...\\game.pak", L"C:\\game.pak",
                              L"\\game.pak", L"sub\\\\game.pak", L""})
    EXPECT_EQ(Start("/files/game.pak", text), 0) << text;
  EXPECT_EQ(server.TotalRequests(), 0);
  EXPECT_TRUE(sink.Events().empty());
}

TEST_F(RealDownload, LocalNamesThatAreDevicesStartNoTask) {
  // The route exists under the device name, so a refusal below cannot be put down to a missing
  // remote file. The names vary in case, extension and folder because Win32 treats aux, LPT1.bin
  // and sub\com2.log as devices too.
  server.AddRoute("/files/COM1", PatternBytes(100, 6));
  for (const wchar_t* text : {L"COM1", L"aux", L"LPT1.bin", L"sub\\com2.log", L"nul.txt"})
    EXPECT_EQ(Start("/files/COM1", text), 0) << text;
  EXPECT_EQ(server.TotalRequests(), 0);
  EXPECT_TRUE(sink.Events().empty());
}

TEST_F(RealDownload, UnreachableServerFailsWithConnect) {
  // The address is built while the server still runs, because it contains the server's port. After
  // Stop nothing listens there, and the wrapper is called directly since Start would ask the
  // stopped server for its address.
  const std::wstring address = server.Url("/files/game.pak");
  server.Stop();
  ASSERT_EQ(wrapper->StartDownload(address.c_str(), L"game.pak", 1, 4), 1);
  EXPECT_EQ(sink.WaitEnd(0), static_cast<DWORD>(Brisa::kDownloadErrorConnect));
  EXPECT_EQ(folder.ListNames(), L"");
}

TEST_F(RealDownload, ForcedReleaseDuringADownloadStopsItCleanly) {
  server.AddRoute("/files/slow.pak", PatternBytes(100000, 7));
  Fault slow;
  // 100000 bytes in pieces of 1000 with 100 ms between them take about ten seconds, so the release
  // below falls in the middle of the transfer.
  slow.chunkSize = 1000;
  slow.chunkDelayMs = 100;
  server.SetFault("/files/slow.pak", slow);

  ASSERT_EQ(Start("/files/slow.pak", L"slow.pak"), 1);
  // Waits until body bytes have arrived; releasing earlier might stop the task before it had
  // anything to leave behind.
  ASSERT_TRUE(sink.WaitProgress(1000));
  wrapper->Release(TRUE);
  // The forced release ended the singleton, so TearDown must not release it a second time.
  wrapper = nullptr;
  // The sink was removed before the engine went, and the engine joined its
  // workers as it went: no end reaches the sink, now or later.
  const size_t seen = sink.Events().size();
  EXPECT_EQ(sink.Story(0).find_first_of("SF"), std::string::npos);
  EXPECT_TRUE(module.CanUnloadNow());
  EXPECT_EQ(folder.ListNames(), L"") << "the stopped task leaves nothing behind";
  EXPECT_EQ(sink.Events().size(), seen);
}

// A record as the wrapper builds it for http://127.0.0.1:<port>/files/<file>.
DownloadConfigRecord ValidRecord(WORD port, const wchar_t* file) {
  // Zeroing first terminates all text fields, including the unused server slots, which the
  // component checks as well. The server path has no leading slash but a closing one, as files/
  // and f.bin are joined to /files/f.bin. The file name is copied without a length check, so it
  // must fit both name fields.
  DownloadConfigRecord record = {};
  wcscpy(record.szServerPath, L"files/");
  wcscpy(record.szRemoteFile, file);
  wcscpy(record.szLocalFile, file);
  record.dwTimeoutMs = 5000;
  record.wAddressServerCount = 1;
  wcscpy(record.addressServers[0].szHost, L"127.0.0.1");
  record.addressServers[0].wPort = port;
  record.dwScheme = DownloadConfigRecord::kSchemeHttp;
  return record;
}

template <size_t N>
void Unterminate(wchar_t (&field)[N]) {
  // N is deduced from the field, so the last element is overwritten too and no terminator remains
  // within the field.
  wmemset(field, L'x', N);
}

struct RecordFault {
  // Becomes part of the googletest test name, so it must be unique in the list and consist of
  // letters and digits.
  const char* name;
  std::function<void(DownloadConfigRecord&)> spoil;
};

// Shown as its name, not as a dump of its bytes.
void PrintTo(const RecordFault& c, std::ostream* out) { *out << c.name; }

class ConfigRefusesRecord : public ::testing::TestWithParam<RecordFault> {};

TEST_P(ConfigRefusesRecord, AndHoldsNoRecordAfterwards) {
  Component<IDownloadConfig> config;
  ASSERT_TRUE(config);
  DownloadConfigRecord record = ValidRecord(80, L"f.bin");
  // A valid record has to be accepted first. Without it the final GetConfigRecord would answer 0
  // simply because nothing was ever loaded.
  ASSERT_EQ(config->LoadConfigRecord(&record, L"good"), 1);

  GetParam().spoil(record);
  EXPECT_EQ(config->LoadConfigRecord(&record, L"spoilt"), 0);
  DownloadConfigRecord out;
  EXPECT_EQ(config->GetConfigRecord(&out), 0) << "the earlier record is not kept either";
}

// Each entry spoils one thing in a record that is otherwise valid. LastHost damages slot 63 while
// the server count is 1, so slots beyond the count are checked too. 65 is one more than the 64
// slots, and scheme 2 is neither of the values 1 and 5 that the wrapper writes for http and https.
INSTANTIATE_TEST_SUITE_P(
    Faults, ConfigRefusesRecord,
    ::testing::Values(RecordFault{"ServerPath", [](DownloadConfigRecord& r) { Unterminate(r.szServerPath); }},
                      RecordFault{"RemoteFile", [](DownloadConfigRecord& r) { Unterminate(r.szRemoteFile); }},
                      RecordFault{"LocalFile", [](DownloadConfigRecord& r) { Unterminate(r.szLocalFile); }},
                      RecordFault{"FirstHost", [](DownloadConfigRecord& r) { Unterminate(r.addressServers[0].szHost); }},
                      RecordFault{"LastHost", [](DownloadConfigRecord& r) { Unterminate(r.addressServers[63].szHost); }},
                      RecordFault{"TcpServer", [](DownloadConfigRecord& r) { Unterminate(r.tcpServer.szHost); }},
                      RecordFault{"HelloServer", [](DownloadConfigRecord& r) { Unterminate(r.helloServer.szHost); }},
                      RecordFault{"ReportServer", [](DownloadConfigRecord& r) { Unterminate(r.reportServer.szHost); }},
                      RecordFault{"NoServer", [](DownloadConfigRecord& r) { r.wAddressServerCount = 0; }},
                      RecordFault{"TooManyServers", [](DownloadConfigRecord& r) { r.wAddressServerCount = 65; }},
                      RecordFault{"UnknownScheme", [](DownloadConfigRecord& r) { r.dwScheme = 2; }}),
    [](const ::testing::TestParamInfo<RecordFault>& info) { return info.param.name; });

TEST(DownloadConfigStandIn, KeepsItsOwnCopyOfTheRecord) {
  Component<IDownloadConfig> config;
  ASSERT_TRUE(config);
  DownloadConfigRecord record = ValidRecord(8080, L"f.bin");
  // 64 is the highest count accepted, the counterpart of the refused 65. The other 63 hosts are
  // empty, which does not make the record invalid.
  record.wAddressServerCount = 64;
  ASSERT_EQ(config->LoadConfigRecord(&record, L""), 1);
  const DownloadConfigRecord original = record;
  memset(&record, 0xCC, sizeof(record));  // the caller's memory is gone

  DownloadConfigRecord out;
  ASSERT_EQ(config->GetConfigRecord(&out), 1);
  EXPECT_EQ(memcmp(&out, &original, sizeof(out)), 0);
}

// Drives the engine and the configuration component directly, without the wrapper. A task takes
// this order of calls: PrepareEngine with the target folder, AddEventSink, LoadConfigRecord,
// SetTaskConfig for a key, then CreateTask with the same key.
class DownloadEngineStandIn : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(engine);
    ASSERT_TRUE(config);
    ASSERT_TRUE(server.Start());
    ASSERT_EQ(engine->PrepareEngine(folder.path().c_str()), 1);
    static_cast<Brisa::IEventProducer*>(engine.get())->AddEventSink(&sink, 0);
  }
  void TearDown() override {
    // The engine is declared before the sink and so outlives it; the sink is taken out here to
    // keep late callbacks off a destroyed object. The engine is null when a test has already
    // released it.
    if (engine) static_cast<Brisa::IEventProducer*>(engine.get())->RemoveEventSink(&sink);
  }
  // The same fixed arguments the wrapper passes to CreateTask, with replace = 1. Answers the task
  // id, which may be 0, or -1 when no task was created.
  int Create(DWORD key) { return engine->CreateTask(key, 1, -1, 0, 4, 1, 0); }

  Component<IDownloadEngine> engine;
  Component<IDownloadConfig> config;
  HttpServer server;
  TempDirectory folder;
  RecordingSink sink;
};

TEST_F(DownloadEngineStandIn, TaskNeedsAConfigurationForItsKey) {
  EXPECT_EQ(Create(3), -1);
  DownloadConfigRecord record = ValidRecord(server.Port(), L"f.bin");
  ASSERT_EQ(config->LoadConfigRecord(&record, L""), 1);
  ASSERT_EQ(engine->SetTaskConfig(3, config.get()), 1);
  EXPECT_EQ(Create(4), -1) << "another key has no configuration";
  // The answer 0 does not mean that nothing happened: passing null removes the record stored for
  // key 3, as the next line shows.
  EXPECT_EQ(engine->SetTaskConfig(3, nullptr), 0);
  EXPECT_EQ(Create(3), -1) << "a null configuration detaches the key's";
  EXPECT_TRUE(sink.Events().empty());
}

TEST_F(DownloadEngineStandIn, ConfigurationIsCopiedWhenAttached) {
  server.AddRoute("/files/f.bin", PatternBytes(4000, 8));
  DownloadConfigRecord record = ValidRecord(server.Port(), L"f.bin");
  ASSERT_EQ(config->LoadConfigRecord(&record, L""), 1);
  ASSERT_EQ(engine->SetTaskConfig(9, config.get()), 1);
  config.reset();  // given back before the task starts, as the wrapper does on its next start

  const int task = Create(9);
  // Ids start at 0, so the test is for a negative answer and not for zero.
  ASSERT_GE(task, 0);
  ASSERT_EQ(sink.WaitEnd(task), 0u);
  EXPECT_TRUE(ReadFileBytes(folder.Child(L"f.bin")) == PatternBytes(4000, 8));
}

TEST_F(DownloadEngineStandIn, TimeoutFromTheRecordEndsAStalledTask) {
  server.AddRoute("/files/stall.bin", PatternBytes(4000, 9));
  Fault stall;
  stall.chunkSize = 1000;
  // Pieces of 1000 bytes come 3000 ms apart, far beyond the record's 500 ms. Were the timeout
  // ignored, the four pieces would still arrive within about 12 seconds, before kWaitMs runs out,
  // and the test would see 0 instead of the timeout code.
  stall.chunkDelayMs = 3000;
  server.SetFault("/files/stall.bin", stall);
  DownloadConfigRecord record = ValidRecord(server.Port(), L"stall.bin");
  record.dwTimeoutMs = 500;
  ASSERT_EQ(config->LoadConfigRecord(&record, L""), 1);
  ASSERT_EQ(engine->SetTaskConfig(1, config.get()), 1);

  const int task = Create(1);
  ASSERT_GE(task, 0);
  EXPECT_EQ(sink.WaitEnd(task), static_cast<DWORD>(Brisa::kDownloadErrorTimeout));
  EXPECT_EQ(folder.ListNames(), L"");
}

// Every hostile answer ends the task within the record's one-second timeout
// with its code, after OnTaskStart; the installed file stays as it was and
// nothing is left beside it.
class DownloadEngineHostileServer : public DownloadEngineStandIn,
                                    public ::testing::WithParamInterface<HostileServer::Case> {};

TEST_P(DownloadEngineHostileServer, EndsInTimeWithItsCodeAndKeepsTheFile) {
  server.AddRoute("/files/game.pak", PatternBytes(300000, 10));
  folder.Write(L"game.pak", "the installed file");
  // Runs after AddRoute, so a case can change how the route already in place answers.
  GetParam().arrange(server, "/files/game.pak");
  DownloadConfigRecord record = ValidRecord(server.Port(), L"game.pak");
  record.dwTimeoutMs = 1000;
  ASSERT_EQ(config->LoadConfigRecord(&record, L""), 1);
  ASSERT_EQ(engine->SetTaskConfig(1, config.get()), 1);
  // Taken before the task is created, so the measured time includes connecting. The limit of 5000
  // ms below is needed because WaitEnd alone would accept an end after almost 20 seconds.
  const ULONGLONG start = GetTickCount64();
  const int task = Create(1);
  ASSERT_GE(task, 0);
  EXPECT_EQ(sink.WaitEnd(task), GetParam().code);
  EXPECT_LT(GetTickCount64() - start, 5000u);  // one-second limits, with room for a loaded machine
  // Only the first and last letters are checked, as some cases may deliver part of a body, and so
  // progress, before they fail.
  EXPECT_EQ(sink.Story(task).front(), 'B');
  EXPECT_EQ(sink.Story(task).back(), 'F');
  EXPECT_EQ(ReadFileBytes(folder.Child(L"game.pak")), "the installed file");
  EXPECT_EQ(folder.ListNames(), L"game.pak");
}

INSTANTIATE_TEST_SUITE_P(Faults, DownloadEngineHostileServer, ::testing::ValuesIn(HostileServer::kCases),
                         HostileServer::CaseName);

// A record without a timeout runs under the default limits (minutes); the
// release still ends the stalled task within a second.
TEST_F(DownloadEngineStandIn, ReleaseEndsAStalledTaskWithinASecond) {
  HostileServer::SetFault(server, "/files/stall.bin", [](Fault& f) { f.neverAnswer = true; });
  DownloadConfigRecord record = ValidRecord(server.Port(), L"stall.bin");
  record.dwTimeoutMs = 0;
  ASSERT_EQ(config->LoadConfigRecord(&record, L""), 1);
  ASSERT_EQ(engine->SetTaskConfig(1, config.get()), 1);
  ASSERT_GE(Create(1), 0);
  // Waits up to 500 x 10 ms = 5 seconds until the request has reached the server. Only then is the
  // worker blocked on an answer, which is the state the release has to break.
  for (int i = 0; i < 500 && server.RequestCount("/files/stall.bin") == 0; ++i) Sleep(10);
  ASSERT_EQ(server.RequestCount("/files/stall.bin"), 1);
  static_cast<Brisa::IEventProducer*>(engine.get())->RemoveEventSink(&sink);
  const ULONGLONG releasedAt = GetTickCount64();
  // Returns after the engine has ended its worker, so the time around it is the time the stop
  // takes. It also leaves engine null, which makes TearDown skip the removal already done above.
  engine.reset();
  EXPECT_LT(GetTickCount64() - releasedAt, 1000u);
  EXPECT_EQ(folder.ListNames(), L"");
}

}  // namespace
