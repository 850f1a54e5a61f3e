// The version updater stand-in (1014) through BrisaFact.dll, driven as the
// update component drives it, against the local test server: whole runs with
// their events in order on the calling thread, resumed and failing downloads,
// a file that cannot be replaced, too little space, pre-downloads, plug-ins,
// configuration data, launcher files and stops. A failed run never leaves the
// game between two versions.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "HttpServer.h"
#include "InstallJournal.h"
#include "InstalledVersion.h"
#include "Publish.h"
#include "Staging.h"
#include "StandInFixture.h"
#include "UnixLink.h"
#include "util/ScopedHandle.h"
#include "util/WholeFile.h"
#include "interfaces/ICommonVersionUpdater.h"
#include "vexo/UpdateProgressRecords.h"

using StandInTest::Component;
using VexoHttp::Fault;
using VexoHttp::HttpServer;
using namespace VexoManifest;

namespace {

// Drives the updater through its public interface against a local HTTP server and judges each run
// by its events, its texts, the requests the server counted and the files in the game folder. A
// test publishes versions into m_www and sets up m_game, then Run starts the updater and pumps
// this thread's messages until RecordingSink has seen a closing event or this time is up. The
// sink, the game folder and the server's address must be in place before a run. Derived fixtures
// add failing servers, version chains, a mirror and links in the game folder, mostly as tables of
// cases.
constexpr DWORD kRunWaitMs = 20000;

// Codes of the updater's table (factory/versionupdater/UpdaterCodes.h).
constexpr DWORD kFileDownloadFailed = 263;
constexpr DWORD kManifestDownloadFailed = 264;
constexpr DWORD kReplaceFailed = 280;
constexpr DWORD kInstalledVersionUnknown = 738197867;
constexpr DWORD kManifestInvalid = 738197926;
constexpr DWORD kVerifyFailed = 738198003;
constexpr DWORD kDiskFull = 738198007;
constexpr DWORD kStopped = 0x2C000401;

// One event as the sink saw it.
struct Seen {
  char kind;  // '6' manifest read, 'C' config data, 'P' progress, 'K' plug-ins done, 'T' task record,
              // 'B' background, 'U' self-update, 'S' success, 'F' failure
  DWORD threadId;
  // For a failure its code, for configuration data the error that came with it, otherwise 0.
  DWORD code = 0;
  std::wstring text;  // result text, file text, or the progress record's item
  // From here on the fields are filled for progress events alone.
  DWORD step = 0, totalProgress = 0;
  std::wstring versionKey;
  ULONGLONG required = 0;
};

// Writes down each callback as one Seen, in the order of arrival, and gives the two answers a run
// waits for. The tests then compare the whole course of a run at once and look up single events
// afterwards.
class RecordingSink final : public Brisa::IVersionUpdaterEvent {
 public:
  Brisa::ICommonVersionUpdater* updater = nullptr;
  bool inCall = false;           // set by the test around its calls into the updater
  bool answerTaskRecord = true;  // Command25 as the component's seam does
  bool answerPlugins = true;     // Continue, as the component does
  std::function<void(const Seen&)> onEvent;
  std::vector<Seen> seen;
  std::vector<std::wstring> configValues;  // what OnRecvConfigData could read

  int Reserved0() override { return 1; }
  void OnUpdateSuccess(const Brisa::UpdateResultBlock*, const wchar_t* text) override {
    // A null text is kept as "(null)", so that it differs from an empty one when the tests compare
    // it.
    Add({'S', 0, 0, text != nullptr ? text : L"(null)"});
  }
  void OnUpdateFail(const Brisa::UpdateResultBlock*, DWORD code, const wchar_t* file) override {
    Add({'F', 0, code, file != nullptr ? file : L""});
  }
  // Callbacks marked '?' are not expected in these tests. They are still recorded, so one that
  // does arrive changes the course and fails the comparison.
  void OnUpdaterSignal3() override { Add({'?', 0}); }
  void OnNeedBackgroundUpdate() override { Add({'B', 0}); }
  void OnVersionUpdateInfo(const Brisa::VersionProgressRecord* record) override {
    // The thread id is just a placeholder; Add puts the real one in. The fields are copied out of
    // the record so the tests can look at them long after the callback has returned.
    Seen s{'P', 0};
    s.text = record->szItemName;
    s.step = record->dwStep;
    s.totalProgress = record->dwTotalProgress;
    s.versionKey = record->szVersionKey;
    s.required = record->ullRequiredSize;
    Add(s);
  }
  void OnUpdaterSignal6() override { Add({'6', 0}); }
  void OnUpdaterSignal7() override { Add({'?', 0}); }
  void Reserved8() override { Add({'?', 0}); }
  void OnPluginDownloadAllSuccess() override {
    Add({'K', 0});
    // Answers from inside the event, so the updater has to accept this call while it is still
    // delivering. With answerPlugins off the run stands still until the test calls Continue
    // itself.
    if (answerPlugins) updater->Continue();
  }
  void OnTaskRecord(const Brisa::UpdateTaskRecord* record) override {
    Add({'T', 0, 0, record != nullptr ? reinterpret_cast<const wchar_t*>(record->data) : L""});
    if (answerTaskRecord) updater->Command25();
  }
  void OnUpdaterValue(DWORD, DWORD) override { Add({'?', 0}); }
  void OnNeedSelfUpdate() override { Add({'U', 0}); }
  void SetUpdaterText13(const wchar_t*) override { Add({'?', 0}); }
  void SetUpdaterValue14(DWORD) override { Add({'?', 0}); }
  void SetUpdaterText15(const wchar_t*) override { Add({'?', 0}); }
  void SetUpdaterValue16(DWORD) override { Add({'?', 0}); }
  void OnUpdaterPair(DWORD, DWORD) override { Add({'?', 0}); }
  void OnNotifyText(const wchar_t*, DWORD, DWORD, DWORD, DWORD) override { Add({'?', 0}); }
  void Reserved19() override { Add({'?', 0}); }
  void OnWaitNotice(DWORD) override { Add({'?', 0}); }
  // Reads the table the way a client would and appends what it gets in a fixed order: the first
  // text, the flags, the text that did not fit, then key and text of each row. The plug-in test
  // compares the whole list, so a change of order here changes its expectation.
  void OnRecvConfigData(Brisa::IUpdateConfigData* data, DWORD error) override {
    Add({'C', 0, error});
    Brisa::IUpdateConfigTable* table = data != nullptr ? data->GetTable() : nullptr;
    if (table == nullptr) return;
    wchar_t text[520];
    // Passed by address, so it is set again before each of the later reads instead of relying on
    // what a call left in it.
    DWORD capacity = 256;
    if (table->GetText(Brisa::kConfigValueText1, text, &capacity)) configValues.push_back(text);
    DWORD flags = 0;
    if (table->GetNumber(Brisa::kConfigValueFlags, &flags)) configValues.push_back(std::to_wstring(flags));
    // "digest" cannot fit into two characters. The call's result is ignored on purpose: the "-"
    // put in beforehand must still be there, which shows that the buffer was not touched.
    capacity = 2;  // too small: left alone
    text[0] = L'-';
    text[1] = L'\0';
    table->GetText(Brisa::kConfigValueText12, text, &capacity);
    configValues.push_back(text);
    for (DWORD row = 0; row < table->GetCount(); ++row) {
      capacity = 256;
      if (table->GetTextAt(Brisa::kConfigValueVersionKey, row, text, &capacity)) configValues.push_back(text);
      capacity = 520;
      if (table->GetTextAt(Brisa::kConfigValueText1009, row, text, &capacity)) configValues.push_back(text);
    }
    // GetTable hands out a reference that this method has to give back; with no table it has
    // returned before this point.
    table->Release();
  }
  void SetUpdaterValue22(DWORD) override { Add({'?', 0}); }
  void OnNeedCopyTempFilesToDest() override { Add({'?', 0}); }

  // A run may close with a self-update instead of a success, so 'U' counts as an end too; without
  // it a run with launcher files would wait until the time is up.
  bool Ended() const {
    for (const Seen& s : seen)
      if (s.kind == 'S' || s.kind == 'F' || s.kind == 'U') return true;
    return false;
  }
  // Points into `seen`, so the result is good just until the next event arrives or the list is
  // cleared. Null when there was no such event, which the tests check before using it.
  const Seen* Last(char kind) const {
    for (auto s = seen.rbegin(); s != seen.rend(); ++s)
      if (s->kind == kind) return &*s;
    return nullptr;
  }
  // The kinds in order, a run of progress events written once.
  std::string Course() const {
    // How many progress events arrive depends on timing, so neighbours are folded into one: 6, P,
    // P, P, T, P, S reads "6PTPS". A progress event after another kind starts a new P, which keeps
    // downloading and installing apart.
    std::string course;
    for (const Seen& s : seen)
      if (!(s.kind == 'P' && !course.empty() && course.back() == 'P')) course += s.kind;
    return course;
  }

 private:
  void Add(Seen s) {
    s.threadId = GetCurrentThreadId();
    // Events have to come through the message loop. One delivered while the test is still inside a
    // starting call would reach a caller that has not even got its return value.
    EXPECT_FALSE(inCall) << "event '" << s.kind << "' delivered from inside a call into the updater";
    seen.push_back(s);
    // The last step, after the event is stored, because the callback may look at `seen` or even
    // release the updater.
    if (onEvent) onEvent(seen.back());
  }
};

// Holds a web folder, a game folder, a server and an updater for one test. The members are public
// because the functions in the case tables reach into them from outside the class.
class VersionUpdaterTest : public ::testing::Test {
 public:
  void SetUp() override {
    ASSERT_TRUE(m_server.Start());
    ASSERT_TRUE(m_updater);
    // The sink gets the updater before it is registered, as it calls back into it from its events.
    // The server was started first because its port goes into the connection entry below.
    m_sink.updater = m_updater.get();
    static_cast<Brisa::IEventProducer*>(m_updater.get())->AddEventSink(&m_sink, 0);
    m_updater->Initialize(m_game.path().c_str(), 0, 0, 0);
    Brisa::ConnectionEntry entry = {};
    wcscpy(entry.szName, L"127.0.0.1");
    entry.wPort = m_server.Port();
    m_updater->SetConnectionSettings(&entry);
  }
  void TearDown() override {
    // Some tests have released the updater by now, hence the check. Otherwise the sink is taken
    // off while both objects still exist.
    if (m_updater) static_cast<Brisa::IEventProducer*>(m_updater.get())->RemoveEventSink(&m_sink);
  }

  void PublishSample(bool failing = false) {
    std::wstring error;
    ASSERT_TRUE(WriteSampleVersionSet(m_www.path(), failing, &m_summary, error)) << ToUtf8(error);
    ASSERT_TRUE(WriteSampleGame(m_game.path(), error)) << ToUtf8(error);
  }

  // A manifest of the installed 1.0 and one version 1.1 made of `files`
  // (path, content) of the given kind.
  void PublishVersion(const std::vector<std::pair<std::wstring, std::string>>& files,
                      std::function<void(Version&)> adjust = nullptr) {
    std::wstring error;
    Manifest manifest;
    manifest.product = L"Test Game";
    Version base;
    base.key = L"1.0";
    base.label = L"1.0";
    // 1.0 lists no files but has to be there: a run looks up the installed version in the manifest
    // and fails when it is not listed.
    manifest.versions.push_back(base);
    Version next;
    next.key = L"1.1";
    next.label = L"Version 1.1";
    for (const auto& file : files)
      ASSERT_TRUE(WriteFileAt(m_www / L"1.1", file.first, file.second, error)) << ToUtf8(error);
    ASSERT_TRUE(ScanVersionFolder(m_www.path(), next, error)) << ToUtf8(error);
    // Runs after the scan has filled in sizes and digests and before the manifest is written, so a
    // test can claim a false size, move files to another group or add removals that a folder scan
    // cannot see.
    if (adjust) adjust(next);
    manifest.versions.push_back(next);
    ASSERT_TRUE(WriteManifestFile(m_www.path(), manifest, error)) << ToUtf8(error);
    ASSERT_TRUE(WriteInstalledVersion(m_game.path(), L"1.0", error));
  }

  bool Run(bool preDownload = false) {
    // The flag covers the starting call alone; the pumping below is where events are allowed.
    // False comes back both when the updater refuses to start and when no closing event arrives in
    // time.
    m_sink.inCall = true;
    const bool started = preDownload ? m_updater->PreDownload(0)
                                     : m_updater->UpdateVersion(0, 0, 0, 99, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                                0, 0, 0) != 0;
    m_sink.inCall = false;
    if (!started) return false;
    return PumpUntil([&] { return m_sink.Ended(); });
  }

  // The wait ends after 100 ms even without a message, so `done` and the time limit are looked at
  // regularly. The unsigned difference stays right when the tick counter wraps: from 0xFFFFFFF0 to
  // 0x10 it gives 32 ms.
  bool PumpUntil(const std::function<bool()>& done) {
    const DWORD start = GetTickCount();
    while (!done()) {
      if (GetTickCount() - start > kRunWaitMs) return false;
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
      MSG message;
      while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    }
    return true;
  }

  void ExpectAllOnThisThread() {
    for (const Seen& s : m_sink.seen) EXPECT_EQ(GetCurrentThreadId(), s.threadId) << s.kind;
  }

  std::wstring Installed() {
    std::wstring version, error;
    ReadInstalledVersion(m_game.path(), version, error);
    return version;
  }

  // The getter is told the size of the buffer and must put the terminator inside it, because the
  // result is read as a terminated string.
  std::wstring UpdaterText(void (Brisa::ICommonVersionUpdater::*get)(wchar_t*, DWORD), DWORD capacity = 260) {
    std::vector<wchar_t> text(capacity, L'#');
    (m_updater.get()->*get)(text.data(), capacity);
    return text.data();
  }

  // The order of the members matters. The server needs the web folder's path when it is built, and
  // destruction runs backwards: the updater goes first, then the sink it may still call, then the
  // server and the folders.
  TempDirectory m_www;
  TempDirectory m_game;
  HttpServer m_server{m_www.path()};
  RecordingSink m_sink;  // outlives the updater
  Component<Brisa::ICommonVersionUpdater> m_updater;
  SampleSetSummary m_summary;
};

TEST_F(VersionUpdaterTest, UpdatesThroughEveryVersionInOrderOnTheCallingThread) {
  PublishSample();
  ASSERT_TRUE(Run());
  // The manifest is read, files are downloaded, the task record is answered, files are installed,
  // and the run succeeds.
  EXPECT_EQ("6PTPS", m_sink.Course());
  ExpectAllOnThisThread();

  EXPECT_EQ(L"1.2", Installed());
  Manifest manifest;
  std::wstring error;
  const std::string text = ReadFileBytes(m_www / L"manifest.xml");
  ASSERT_TRUE(ParseManifest(std::vector<BYTE>(text.begin(), text.end()), manifest, error));
  // Every file is the newest version's that lists it.
  for (const Version& version : manifest.versions)
    for (const FileEntry& file : version.files) {
      // A file is compared only if no later version lists it, as a newer copy will have replaced
      // it. Keys are compared as text, which fits 1.0, 1.1 and 1.2 but would put 1.10 before 1.2.
      bool newer = false;
      for (const Version& later : manifest.versions)
        if (later.key > version.key)
          for (const FileEntry& other : later.files) newer = newer || other.path == file.path;
      if (!newer) {
        EXPECT_TRUE(FileMatches(m_game / file.path, file)) << ToUtf8(file.path);
      }
    }
  EXPECT_FALSE(FileExistsAt(m_game / L"VexoUpdate\\1.1"));
  EXPECT_FALSE(FileExistsAt(m_game / L"VexoUpdate\\~backup\\1.1"));

  // Downloads first (step 1) for 1.1 then 1.2, then installs (step 2), the
  // progress of each step never going back.
  DWORD lastStep = 1, lastProgress = 0;
  std::vector<std::wstring> keys;
  // The progress starts again from 0 when the step changes, so it is compared within a step. A
  // version key is added just when it differs from the one before, which turns many events into
  // 1.1, 1.2 for the downloads and 1.1, 1.2 again for the installs.
  for (const Seen& s : m_sink.seen) {
    if (s.kind != 'P') continue;
    if (s.step != lastStep) {
      EXPECT_EQ(2u, s.step);
      lastStep = s.step;
      lastProgress = 0;
    }
    EXPECT_GE(s.totalProgress, lastProgress);
    lastProgress = s.totalProgress;
    if (keys.empty() || keys.back() != s.versionKey) keys.push_back(s.versionKey);
    EXPECT_GT(s.required, 0u);
  }
  EXPECT_EQ((std::vector<std::wstring>{L"1.1", L"1.2", L"1.1", L"1.2"}), keys);
  EXPECT_EQ(L"from=1.0;to=1.2;versions=2;files=5", m_sink.Last('T')->text);
  EXPECT_EQ(L"Updated Sample Game 1.0 -> 1.2 (2 versions, 5 files)", m_sink.Last('S')->text);
  EXPECT_EQ(m_sink.Last('S')->text, m_updater->GetResultText());
  EXPECT_EQ(L"Sample Game 1.2", UpdaterText(&Brisa::ICommonVersionUpdater::GetUpdateName));
  EXPECT_EQ(L"1.1->1.2", UpdaterText(&Brisa::ICommonVersionUpdater::GetVersionText));
  // Room for four characters takes three and the terminator, so "1.1->1.2" becomes "1.1".
  EXPECT_EQ(L"1.1", UpdaterText(&Brisa::ICommonVersionUpdater::GetVersionText, 4));  // cut to its capacity
  EXPECT_EQ(L"", UpdaterText(&Brisa::ICommonVersionUpdater::GetFailureText, 1024));

  // Run again: already current, nothing downloaded.
  const int requests = m_server.TotalRequests();
  m_sink.seen.clear();
  ASSERT_TRUE(Run());
  EXPECT_EQ("6S", m_sink.Course());
  EXPECT_EQ(L"Sample Game 1.2 is up to date", m_sink.Last('S')->text);
  EXPECT_EQ(requests + 1, m_server.TotalRequests());  // the manifest only
}

TEST_F(VersionUpdaterTest, TheSinksOwnerMayReleaseTheUpdaterFromItsLastEvent) {
  PublishSample();
  // The sink is taken off before the updater goes, and both happen while the updater is still
  // delivering this event. Run survives it because its end condition asks the sink and not the
  // updater.
  m_sink.onEvent = [&](const Seen& s) {
    if (s.kind != 'S') return;
    static_cast<Brisa::IEventProducer*>(m_updater.get())->RemoveEventSink(&m_sink);
    m_updater.reset();
  };
  ASSERT_TRUE(Run());
  EXPECT_FALSE(m_updater);
  EXPECT_EQ(L"1.2", Installed());
}

// Each failure ends the run with its code and file text and leaves the game
// as it was at 1.0.
struct FailureCase {
  const char* name;
  std::function<void(VersionUpdaterTest&)> arrange;
  DWORD code;
  std::wstring fileTextEnd;  // what the file text ends with; "" = no file text
  int worldRequests;         // requests for 1.1's data/world.pak
};

// GoogleTest finds this by argument-dependent lookup and prints the name of a failing case instead
// of the bytes of the struct.
void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

class UpdaterFailureTest : public VersionUpdaterTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(UpdaterFailureTest, ReportsItsCodeAndLeavesTheGameAsItWas) {
  const FailureCase& c = GetParam();
  PublishSample();
  const std::string readme = ReadFileBytes(m_game / L"readme.txt");
  // Arranged after the sample is published, so a fault or a false installed version takes the
  // place of what PublishSample has just set up.
  c.arrange(*this);
  ASSERT_TRUE(Run());
  ExpectAllOnThisThread();
  const Seen* failure = m_sink.Last('F');
  ASSERT_NE(nullptr, failure) << m_sink.Course();
  EXPECT_EQ(c.code, failure->code);
  if (c.fileTextEnd.empty()) {
    EXPECT_EQ(L"", failure->text);
  } else {
    // Checked with ASSERT first: a shorter text would make the unsigned subtraction below wrap,
    // and substr would throw.
    ASSERT_GE(failure->text.size(), c.fileTextEnd.size()) << ToUtf8(failure->text);
    EXPECT_EQ(c.fileTextEnd, failure->text.substr(failure->text.size() - c.fileTextEnd.size()))
        << ToUtf8(failure->text);
  }
  EXPECT_EQ(c.worldRequests, m_server.RequestCount("/1.1/data/world.pak"));
  EXPECT_FALSE(UpdaterText(&Brisa::ICommonVersionUpdater::GetFailureText, 1024).empty());
  EXPECT_NE(std::wstring::npos, std::wstring(m_updater->GetResultText()).find(L"failed"));
  EXPECT_EQ(readme, ReadFileBytes(m_game / L"readme.txt"));
  // A file that an update brings and the game at 1.0 does not have, so its absence shows that
  // nothing was installed.
  EXPECT_FALSE(FileExistsAt(m_game / L"data\\maps\\town.map"));
}

// The request counts show what is worth another try. A 404 is final after one request, a 503 or
// wrong content is asked for four times, and runs that fail on the manifest or the installed
// version do not get as far as world.pak. The last argument turns the case name into the test
// name, so it may hold just letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Faults, UpdaterFailureTest,
    ::testing::Values(
        FailureCase{"FileMissingOnTheServer",
                    [](VersionUpdaterTest& t) { t.m_server.SetFault("/1.1/data/world.pak", Fault{404}); },
                    kFileDownloadFailed, L"/1.1/data/world.pak", 1},
        FailureCase{"ServerErrorEveryTime",
                    [](VersionUpdaterTest& t) { t.m_server.SetFault("/1.1/data/world.pak", Fault{503}); },
                    kFileDownloadFailed, L"/1.1/data/world.pak", 4},
        FailureCase{"WrongContentEveryTime",
                    [](VersionUpdaterTest& t) {
                      Fault corrupt;
                      corrupt.corrupt = true;
                      t.m_server.SetFault("/1.1/data/world.pak", corrupt);
                    },
                    kVerifyFailed, L"\\data\\world.pak", 4},
        FailureCase{"ManifestMissing",
                    [](VersionUpdaterTest& t) { t.m_server.SetFault("/manifest.xml", Fault{404}); },
                    kManifestDownloadFailed, L"/manifest.xml", 0},
        FailureCase{"ManifestMalformed",
                    [](VersionUpdaterTest& t) {
                      t.m_server.AddRoute("/manifest.xml", "<VersionManifest><Version key=\"..\"/>");
                    },
                    kManifestInvalid, L"", 0},
        FailureCase{"InstalledVersionNotListed",
                    [](VersionUpdaterTest& t) {
                      std::wstring error;
                      ASSERT_TRUE(WriteInstalledVersion(t.m_game.path(), L"0.9", error));
                    },
                    kInstalledVersionUnknown, L"\\mmog_data.xml", 0}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

TEST_F(VersionUpdaterTest, ADownloadThatKeepsFailingCarriesItsFailureDetail) {
  PublishSample();
  m_server.SetFault("/1.1/data/world.pak", Fault{404});
  ASSERT_TRUE(Run());
  ASSERT_NE(nullptr, m_sink.Last('F'));
  auto detail = std::make_unique<Brisa::UpdateFailureDetail>();
  m_updater->GetFailureDetail(detail.get());
  // The detail splits one failure into parts: the full address, the status within a text, host and
  // port together, and the file's path relative to the game folder.
  EXPECT_EQ(m_server.Url("/1.1/data/world.pak"), detail->szFailingAddress);
  EXPECT_NE(std::wstring::npos, std::wstring(detail->szDownloadPart).find(L"404")) << ToUtf8(detail->szDownloadPart);
  EXPECT_EQ(L"127.0.0.1:" + std::to_wstring(m_server.Port()), detail->szHostPart);
  EXPECT_EQ(L"data\\world.pak", std::wstring(detail->szWherePart));
  EXPECT_EQ(1, detail->nEPart);
}

TEST_F(VersionUpdaterTest, AnInterruptedDownloadResumesWhereItBroke) {
  const std::string big = StandInTest::PatternBytes(1000000, 7);
  PublishVersion({{L"data\\big.pak", big}});
  Fault drop;
  // The connection breaks after 300,000, 600,000 and 900,000 bytes, and the last request brings
  // the remaining 100,000. Comparing the whole file below shows that the pieces were joined at the
  // right places.
  drop.dropAfterBytes = 300000;
  m_server.SetFault("/1.1/data/big.pak", drop);
  ASSERT_TRUE(Run());
  EXPECT_EQ("6PTPS", m_sink.Course());
  EXPECT_EQ(big, ReadFileBytes(m_game / L"data\\big.pak"));
  // Each answer carried 300,000 more bytes: four requests, three of them ranges.
  EXPECT_EQ(4, m_server.RequestCount("/1.1/data/big.pak"));
}

// Servers that would keep a run going for ever: every fresh start gets
// "further" than the last failure. Each ends the run with its code, a reason
// in words and a bounded number of requests, and the game stays at 1.0.
struct EndlessServerCase {
  const char* name;
  Fault fault;
  int requests;
  // Compared with the failure text, so a run that ends for another reason than the one intended
  // does not pass.
  const wchar_t* reason;  // in the failure text
};

void PrintTo(const EndlessServerCase& c, std::ostream* out) { *out << c.name; }

// Joins how the server answers a range request with the point at which each answer breaks off; the
// table needs both at once.
Fault Breaking(Fault::RangeAnswer rangeAnswer, long long dropAfterBytes) {
  Fault fault;
  fault.rangeAnswer = rangeAnswer;
  fault.dropAfterBytes = dropAfterBytes;
  return fault;
}

class EndlessServerTest : public VersionUpdaterTest, public ::testing::WithParamInterface<EndlessServerCase> {};

TEST_P(EndlessServerTest, EndsTheRunWithinTheFilesBounds) {
  const EndlessServerCase& c = GetParam();
  const std::string big = StandInTest::PatternBytes(1000000, 7);
  PublishVersion({{L"data\\big.pak", big}});
  m_server.SetFault("/1.1/data/big.pak", c.fault);
  // If the run had no bound, this would fail when the waiting time is up, and the message would
  // show how many requests had been made by then.
  ASSERT_TRUE(Run()) << m_server.RequestCount("/1.1/data/big.pak") << " requests so far";
  const Seen* failure = m_sink.Last('F');
  ASSERT_NE(nullptr, failure) << m_sink.Course();
  EXPECT_EQ(kFileDownloadFailed, failure->code);
  EXPECT_EQ(m_server.Url("/1.1/data/big.pak"), failure->text);
  const std::wstring text = UpdaterText(&Brisa::ICommonVersionUpdater::GetFailureText, 1024);
  EXPECT_NE(std::wstring::npos, text.find(c.reason)) << ToUtf8(text);
  EXPECT_EQ(c.requests, m_server.RequestCount("/1.1/data/big.pak"));
  EXPECT_EQ(L"1.0", Installed());
  EXPECT_FALSE(FileExistsAt(m_game / L"data\big.pak"));
}

// In the last row sixteen answers bring 16 x 20,000 = 320,000 of the 1,000,000 bytes, so the file
// is far from whole when its attempts are spent, although each of them made progress.
INSTANTIATE_TEST_SUITE_P(
    Servers, EndlessServerTest,
    ::testing::Values(
        // 300,000 bytes, then a range from 150,000 (refused: the file starts
        // from 0 once), 300,000 again (no further), a range refused again.
        EndlessServerCase{"RangeStartingElsewhere", Breaking(Fault::RangeAnswer::kStartsElsewhere, 300000), 4,
                          L"twice answered a range"},
        // The right Content-Range over the body's first bytes: the file is
        // whole but wrong after four answers; the fresh starts get no further.
        EndlessServerCase{"RightRangeWrongBytes", Breaking(Fault::RangeAnswer::kWrongBytes, 300000), 6,
                          L"got no further than byte 1000000"},
        // 20,000 more bytes an answer: real progress, until the file's attempts are spent.
        EndlessServerCase{"BreaksOffEveryAnswer", Breaking(Fault::RangeAnswer::kHonest, 20000), 16,
                          L"16 attempts"}),
    [](const ::testing::TestParamInfo<EndlessServerCase>& info) { return std::string(info.param.name); });

TEST_F(VersionUpdaterTest, TooLittleSpaceFailsBeforeAnythingIsDownloaded) {
  // The file on the server holds one byte; the manifest alone claims 2^39 bytes, 512 GiB. The test
  // needs a drive with less room than that, or the run would go on to the download.
  PublishVersion({{L"data\\a.pak", "a"}}, [](Version& v) { v.files[0].size = 1ULL << 39; });
  ASSERT_TRUE(Run());
  ASSERT_NE(nullptr, m_sink.Last('F'));
  EXPECT_EQ(kDiskFull, m_sink.Last('F')->code);
  EXPECT_EQ(m_game.path(), m_sink.Last('F')->text);
  // The progress record told the launcher what the run needs.
  ASSERT_NE(nullptr, m_sink.Last('P'));
  // More than the size of the file itself, so the updater asks for some room on top of the
  // downloads.
  EXPECT_GT(m_sink.Last('P')->required, 1ULL << 39);
  EXPECT_EQ(0, m_server.RequestCount("/1.1/data/a.pak"));
}

TEST_F(VersionUpdaterTest, AFileThatCannotBeReplacedPutsBackEverythingTheVersionChanged) {
  PublishSample();
  const std::string before = ReadFileBytes(m_game / L"data\\world.pak");
  // Held open without delete sharing, as a running game holds its files.
  HANDLE held = CreateFileW((m_game / L"data\\items.txt").c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, held);
  ASSERT_TRUE(Run());
  // Closed before the checks, because the second run further down has to be able to replace the
  // file.
  CloseHandle(held);
  const Seen* failure = m_sink.Last('F');
  ASSERT_NE(nullptr, failure) << m_sink.Course();
  EXPECT_EQ(kReplaceFailed, failure->code);
  // The path is joined first and "E:" is appended to the result. What follows is read as a number
  // and must be above 0, so the Windows error that stopped the move is passed on with the path.
  const std::wstring prefix = m_game / L"data\\items.txt" + L"E:";
  ASSERT_EQ(prefix, failure->text.substr(0, prefix.size())) << ToUtf8(failure->text);
  EXPECT_GT(_wtoi(failure->text.c_str() + prefix.size()), 0);
  // 1.1 had already moved world.pak in: it is the old one again.
  EXPECT_EQ(before, ReadFileBytes(m_game / L"data\\world.pak"));
  EXPECT_FALSE(FileExistsAt(m_game / L"data\\maps\\town.map"));
  EXPECT_EQ(L"1.0", Installed());
  // The downloads stay staged: the next run installs without fetching again.
  const int requests = m_server.TotalRequests();
  m_sink.seen.clear();
  ASSERT_TRUE(Run());
  EXPECT_EQ("6PTPS", m_sink.Course());
  EXPECT_EQ(L"1.2", Installed());
  // One request, for the manifest. The files of both versions come from the staging folder, which
  // the failed install must therefore have filled again.
  EXPECT_EQ(requests + 1, m_server.TotalRequests());
}

TEST_F(VersionUpdaterTest, RemovedFilesGoAtInstallAndComeBackWhenTheVersionFails) {
  TempDirectory outside;
  outside.Write(L"victim.txt", "not the game's");
  PublishVersion({{L"game.exe", "new game"}}, [](Version& v) {
    // Four kinds of removal: a plain file, the last file in its folder, a file the game does not
    // have, which must not fail the version, and a file that can be reached through a link alone.
    v.removedFiles = {L"data\\old.txt", L"data\\gone\\only.txt", L"data\\never.txt", L"data\\linked\\victim.txt"};
  });
  m_game.Write(L"game.exe", "old game");
  m_game.Write(L"data\\old.txt", "old");
  m_game.Write(L"data\\gone\\only.txt", "only");
  m_game.Write(L"data\\keep.txt", "keep");
  UnixLink link(outside.path(), m_game / L"data\\linked");
  ASSERT_TRUE(link.valid());
  {
    // The file the version replaces is held open: nothing may be missing afterwards.
    Brisa::ScopedHandle held(CreateFileW((m_game / L"game.exe").c_str(), GENERIC_READ,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(held.valid());
    // The run has to fail on game.exe, so any removal already made must be undone. The handle
    // closes at the end of this block, which leaves the second run free to install.
    ASSERT_TRUE(Run());
  }
  ASSERT_NE(nullptr, m_sink.Last('F')) << m_sink.Course();
  EXPECT_EQ("old", ReadFileBytes(m_game / L"data\\old.txt"));
  EXPECT_EQ("only", ReadFileBytes(m_game / L"data\\gone\\only.txt"));
  EXPECT_EQ(L"1.0", Installed());

  m_sink.seen.clear();
  ASSERT_TRUE(Run());
  ASSERT_NE(nullptr, m_sink.Last('S')) << m_sink.Course();
  EXPECT_EQ(L"1.1", Installed());
  EXPECT_EQ("new game", ReadFileBytes(m_game / L"game.exe"));
  EXPECT_FALSE(FileExistsAt(m_game / L"data\\old.txt"));
  EXPECT_FALSE(FileExistsAt(m_game / L"data\\gone"));  // left empty, so gone too
  EXPECT_EQ("keep", ReadFileBytes(m_game / L"data\\keep.txt"));
  EXPECT_EQ("not the game's", ReadFileBytes(outside / L"victim.txt"));  // behind a link: not followed
  // Once the version is in, the copies kept for undoing it are no longer needed and must be gone.
  EXPECT_FALSE(FileExistsAt(m_game / L"VexoUpdate\\~backup\\1.1"));
}

// 1.1, 1.2 and 1.3 each change world.pak; 1.2 also adds a map that 1.3 removes.
class UpdaterChainTest : public VersionUpdaterTest {
 public:
  void PublishChain() {
    std::wstring error;
    Manifest manifest;
    manifest.product = L"Chain Game";
    const std::vector<std::pair<const wchar_t*, std::vector<std::pair<std::wstring, std::string>>>> versions = {
        {L"1.0", {}},
        {L"1.1", {{L"data\\world.pak", std::string(40000, '1')}, {L"readme.txt", "1.1"}}},
        {L"1.2", {{L"data\\world.pak", std::string(40000, '2')}, {L"maps\\new.map", "map"}}},
        {L"1.3", {{L"data\\world.pak", std::string(40000, '3')}}},
    };
    for (const auto& v : versions) {
      Version version;
      version.key = v.first;
      version.label = v.first;
      for (const auto& file : v.second) ASSERT_TRUE(WriteFileAt(m_www / v.first, file.first, file.second, error));
      // 1.0 has no files and so no folder on the server, and there is nothing to scan for it.
      if (!v.second.empty()) {
        ASSERT_TRUE(ScanVersionFolder(m_www.path(), version, error)) << ToUtf8(error);
      }
      // Set by hand after the scan, since a folder shows what is there and not what has gone.
      if (version.key == L"1.3") version.removedFiles = {L"maps\\new.map"};
      manifest.versions.push_back(version);
    }
    ASSERT_TRUE(WriteManifestFile(m_www.path(), manifest, error)) << ToUtf8(error);
    ASSERT_TRUE(WriteInstalledVersion(m_game.path(), L"1.0", error));
    // The world.pak of each version has the same 40,000 bytes in length and differs in its digit,
    // so size alone cannot tell one from another.
    m_game.Write(L"data\\world.pak", std::string(40000, '0'));
  }
};

TEST_F(UpdaterChainTest, AFileChangedByEveryVersionIsDownloadedOnceInItsNewestForm) {
  PublishChain();
  // Three versions leave two files to fetch: readme.txt from 1.1 and world.pak from 1.3. Nothing
  // remains of 1.2, because 1.3 replaces its world.pak and removes its map; the maps folder must
  // not even be created.
  ASSERT_TRUE(Run());
  ASSERT_NE(nullptr, m_sink.Last('S')) << m_sink.Course();
  EXPECT_EQ(L"1.3", Installed());
  EXPECT_EQ(std::string(40000, '3'), ReadFileBytes(m_game / L"data\\world.pak"));
  EXPECT_EQ("1.1", ReadFileBytes(m_game / L"readme.txt"));
  EXPECT_FALSE(FileExistsAt(m_game / L"maps"));
  EXPECT_EQ(0, m_server.RequestCount("/1.1/data/world.pak"));
  EXPECT_EQ(0, m_server.RequestCount("/1.2/data/world.pak"));
  EXPECT_EQ(0, m_server.RequestCount("/1.2/maps/new.map"));
  EXPECT_EQ(1, m_server.RequestCount("/1.3/data/world.pak"));
  EXPECT_EQ(1, m_server.RequestCount("/1.1/readme.txt"));
}

TEST_F(UpdaterChainTest, VersionsThatInstallTogetherAreUndoneTogether) {
  PublishChain();
  // The newest world.pak cannot go in: the game holds the file open.
  Brisa::ScopedHandle held(CreateFileW((m_game / L"data\\world.pak").c_str(), GENERIC_READ,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
  // The handle stays open for the whole test. As a local it closes before the fixture deletes its
  // temporary folders, which would otherwise fail on the open file.
  ASSERT_TRUE(held.valid());
  ASSERT_TRUE(Run());
  ASSERT_NE(nullptr, m_sink.Last('F')) << m_sink.Course();
  // Not 1.1 with an old world.pak: the versions that share it are one step.
  EXPECT_EQ(L"1.0", Installed());
  // Nothing stood in the way of readme.txt, which belongs to 1.1 alone; it is missing because the
  // whole group was rolled back.
  EXPECT_FALSE(FileExistsAt(m_game / L"readme.txt"));
}

// An install cut short (the launcher ended after two of its three moves):
// the next run rolls it back before anything else, so even when its own
// install fails the game is whole at 1.0 again; a journal whose version is
// already installed is only taken away. Nothing is downloaded twice.
TEST_F(VersionUpdaterTest, AnInstallCutShortIsRolledBackOrCompletedAtTheNextStart) {
  ASSERT_TRUE(WriteFileBytes(m_game / L"data\\items.txt", "old items"));
  ASSERT_TRUE(WriteFileBytes(m_game / L"data\\third.txt", "old third"));
  PublishVersion({{L"data\\items.txt", "new items"}, {L"data\\new.txt", "a new file"}, {L"data\\third.txt", "new third"}});
  // A pre-download leaves verified files in the staging folder and the game at 1.0, which is the
  // state an install starts from.
  ASSERT_TRUE(Run(true));  // staged and verified
  ASSERT_EQ(nullptr, m_sink.Last('F')) << m_sink.Course();

  // What the install leaves when it ends after its second move.
  auto staged = [&](const wchar_t* path) { return StagedFilePath(m_game.path(), L"1.1", path); };
  auto backup = [&](const wchar_t* path) { return BackupFilePath(m_game.path(), L"1.1", path); };
  {
    InstallJournal journal;
    std::wstring error;
    ASSERT_TRUE(journal.Open(m_game.path(), L"1.1", error)) << ToUtf8(error);
    // The journal entry comes before the moves it describes. Cut off in between, the next start
    // then finds a step it can check and undo, while a move without an entry would go unnoticed.
    ASSERT_TRUE(journal.Step(m_game / L"data\\items.txt", staged(L"data\\items.txt"), backup(L"data\\items.txt")));
    ASSERT_TRUE(CreateParentFolders(backup(L"data\\items.txt")));
    ASSERT_TRUE(MoveFileW((m_game / L"data\\items.txt").c_str(), backup(L"data\\items.txt").c_str()));
    ASSERT_TRUE(MoveFileW(staged(L"data\\items.txt").c_str(), (m_game / L"data\\items.txt").c_str()));
    // No backup path is given, because the game has no new.txt yet; undoing this step means taking
    // the file away again.
    ASSERT_TRUE(journal.Step(m_game / L"data\\new.txt", staged(L"data\\new.txt"), std::wstring()));
    ASSERT_TRUE(MoveFileW(staged(L"data\\new.txt").c_str(), (m_game / L"data\\new.txt").c_str()));
  }  // ended here, journal left behind

  // The next run: its own install fails on a file in use, and puts back what it changed.
  HANDLE held = CreateFileW((m_game / L"data\\third.txt").c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_EXISTING, 0, nullptr);
  // third.txt comes last of the three, so this run fails after it has recovered the first two and
  // moved them in once more. Both the recovery and the run's own undoing are therefore tested.
  ASSERT_NE(INVALID_HANDLE_VALUE, held);
  const int requests = m_server.TotalRequests();
  m_sink.seen.clear();
  ASSERT_TRUE(Run());
  CloseHandle(held);
  ASSERT_NE(nullptr, m_sink.Last('F')) << m_sink.Course();
  EXPECT_EQ(kReplaceFailed, m_sink.Last('F')->code);
  EXPECT_EQ(L"1.0", Installed());
  EXPECT_EQ("old items", ReadFileBytes(m_game / L"data\\items.txt"));
  EXPECT_FALSE(FileExistsAt(m_game / L"data\\new.txt"));
  EXPECT_EQ("old third", ReadFileBytes(m_game / L"data\\third.txt"));
  EXPECT_EQ(requests + 1, m_server.TotalRequests()) << "the rolled-back files wait staged";
  EXPECT_FALSE(FileExistsAt(InstallJournalPath(m_game.path())));

  // Free to install now; then a journal of the installed version is only taken away.
  m_sink.seen.clear();
  ASSERT_TRUE(Run());
  EXPECT_EQ(L"1.1", Installed()) << m_sink.Course();
  EXPECT_EQ("new items", ReadFileBytes(m_game / L"data\\items.txt"));
  {
    InstallJournal journal;
    std::wstring error;
    // The same kind of journal as before, but 1.1 is installed by now. Rolling back would put an
    // old file into a finished version, so the recovery must leave items.txt alone and just delete
    // the journal.
    ASSERT_TRUE(journal.Open(m_game.path(), L"1.1", error));
    ASSERT_TRUE(journal.Step(m_game / L"data\\items.txt", staged(L"data\\items.txt"), backup(L"data\\items.txt")));
  }
  std::wstring report;
  EXPECT_EQ(InstallRecovery::kCompleted, RecoverInterruptedInstall(m_game.path(), &report));
  EXPECT_NE(std::wstring::npos, report.find(L"completed")) << ToUtf8(report);
  EXPECT_EQ("new items", ReadFileBytes(m_game / L"data\\items.txt"));
  EXPECT_FALSE(FileExistsAt(InstallJournalPath(m_game.path())));
}

// Adds a second server over the same web folder, so both offer the same manifest and files, while
// faults can be set for either one alone.
class UpdaterMirrorTest : public VersionUpdaterTest {
 public:
  void SetUp() override {
    VersionUpdaterTest::SetUp();
    ASSERT_TRUE(m_mirror.Start());
    // The mirrors follow the base path in the entry: "host:port;host:port".
    Brisa::ConnectionEntry entry = {};
    wcscpy(entry.szName, L"127.0.0.1");
    entry.wPort = m_server.Port();
    // The first mirror has a name that cannot be resolved, so a run that needs a mirror must get
    // past it to the second.
    const std::wstring mirrors = L"no_such-host!:1;127.0.0.1:" + std::to_wstring(m_mirror.Port());
    // Written as wide text straight into the bytes of the entry; the list and its terminator have
    // to fit into what is left of the entry behind this offset.
    wcscpy(reinterpret_cast<wchar_t*>(reinterpret_cast<BYTE*>(&entry) + 784), mirrors.c_str());
    // Takes the place of the entry without mirrors that the base class has set.
    m_updater->SetConnectionSettings(&entry);
  }
  std::wstring MirrorText() const { return L"; from the mirror 127.0.0.1:" + std::to_wstring(m_mirror.Port()); }

  HttpServer m_mirror{m_www.path()};
};

TEST_F(UpdaterMirrorTest, AServerThatCannotBeReachedGivesWayToItsMirror) {
  PublishSample();
  // The connection entry still names this server's port, so the run tries it first and finds
  // nobody there.
  m_server.Stop();
  ASSERT_TRUE(Run());
  ASSERT_NE(nullptr, m_sink.Last('S')) << m_sink.Course();
  EXPECT_EQ(L"Updated Sample Game 1.0 -> 1.2 (2 versions, 5 files)" + MirrorText(), m_sink.Last('S')->text);
  EXPECT_EQ(L"1.2", Installed());
}

TEST_F(UpdaterMirrorTest, AFiveHundredOrAWrongFileIsFetchedFromTheNextServerAndChecked) {
  PublishSample();
  Fault busy;
  busy.status = 503;
  m_server.SetFault("/1.1/data/world.pak", busy);
  // The mirror, used from then on, sends a later file wrong: the entry's own server has it right.
  Fault corrupt;
  corrupt.corrupt = true;
  m_mirror.SetFault("/1.2/game.exe", corrupt);
  ASSERT_TRUE(Run());
  ASSERT_NE(nullptr, m_sink.Last('S')) << m_sink.Course();
  EXPECT_EQ(L"Updated Sample Game 1.0 -> 1.2 (2 versions, 5 files)" + MirrorText(), m_sink.Last('S')->text);
  // One request at either server for both files: after a bad answer the next server is asked at
  // once, without the four tries that a single server gets. Which of them failed first differs,
  // the main server for world.pak and the mirror for game.exe.
  EXPECT_EQ(1, m_mirror.RequestCount("/1.1/data/world.pak"));
  EXPECT_EQ(1, m_server.RequestCount("/1.1/data/world.pak"));
  EXPECT_EQ(1, m_mirror.RequestCount("/1.2/game.exe"));
  EXPECT_EQ(1, m_server.RequestCount("/1.2/game.exe"));
  EXPECT_EQ(L"1.2", Installed());
  std::string served;
  ASSERT_TRUE(Brisa::ReadWholeFile(m_www / L"1.2\\game.exe", &served));
  EXPECT_EQ(served, ReadFileBytes(m_game / L"game.exe"));
}

TEST_F(VersionUpdaterTest, PreDownloadStagesEverythingAndInstallsNothing) {
  PublishSample();
  ASSERT_TRUE(Run(true));
  // Without the task record and the second run of progress events that an installing run has.
  EXPECT_EQ("6PS", m_sink.Course());
  ExpectAllOnThisThread();
  EXPECT_EQ(L"Pre-downloaded Sample Game 1.0 -> 1.2 (2 versions, 5 files)", m_sink.Last('S')->text);
  EXPECT_EQ(L"1.0", Installed());
  EXPECT_EQ(L"1.1", m_sink.Last('P') != nullptr ? L"1.1" : L"");
  const std::string text = ReadFileBytes(m_www / L"manifest.xml");
  Manifest manifest;
  std::wstring error;
  ASSERT_TRUE(ParseManifest(std::vector<BYTE>(text.begin(), text.end()), manifest, error));
  // Starts at 1, because the version at index 0 is the installed one and is not staged.
  for (size_t v = 1; v < manifest.versions.size(); ++v)
    for (const FileEntry& file : manifest.versions[v].files)
      EXPECT_TRUE(IsStagedFileVerified(m_game.path(), manifest.versions[v].key, file)) << ToUtf8(file.path);
}

TEST_F(VersionUpdaterTest, PlugInsConfigurationDataBackgroundAndLauncherFilesTakeTheirCourse) {
  PublishVersion({{L"data\\a.pak", "game"}, {L"plugins\\voice.dll", "plugin"}, {L"launcher.exe", "launcher"},
                  {L"data\\music.pak", "music"}},
                 [](Version& v) {
                   // Moves one entry from the plain files to another group together with the size
                   // and digest from the scan. It returns straight after the erase, which has made
                   // the iterator invalid.
                   auto take = [&](const wchar_t* path, std::vector<FileEntry>& to) {
                     for (auto f = v.files.begin(); f != v.files.end(); ++f)
                       if (f->path == path) {
                         to.push_back(*f);
                         v.files.erase(f);
                         return;
                       }
                   };
                   take(L"plugins\\voice.dll", v.plugins);
                   take(L"launcher.exe", v.launcherFiles);
                   take(L"data\\music.pak", v.backgroundFiles);
                   v.config.present = true;
                   v.config.text1 = L"http://127.0.0.1/fresh.lst";
                   v.config.flags = 4;
                   v.config.text12 = L"digest";
                   v.config.rows = {{L"1.0", L"for 1.0", L"a"}, {L"1.1", L"for 1.1", L"b"}};
                 });
  m_sink.answerPlugins = false;
  m_sink.onEvent = [&](const Seen& s) {
    // Nothing arrives after the plug-ins until Continue: answer it later,
    // from the loop, as a launcher would.
    if (s.kind == 'K') PostThreadMessageW(GetCurrentThreadId(), WM_APP + 7, 0, 0);
  };
  m_sink.inCall = true;
  ASSERT_EQ(1, m_updater->UpdateVersion(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0));
  m_sink.inCall = false;
  const DWORD start = GetTickCount();
  // A loop of its own, because PumpUntil would dispatch the posted message, and a message without
  // a window is simply dropped there.
  while (!m_sink.Ended() && GetTickCount() - start < kRunWaitMs) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_APP + 7) {
        // Between the plug-in event and this message the loop could have delivered others; the
        // last recorded event still being 'K' shows that the updater really waited.
        EXPECT_EQ('K', m_sink.seen.back().kind) << "an event came before Continue";
        m_updater->Continue();
      }
      DispatchMessageW(&message);
    }
  }
  ASSERT_TRUE(m_sink.Ended());
  // Manifest, configuration data, the plug-in's download, the wait, the game file's download, task
  // record, install, then the notices for background files and self-update. The self-update stands
  // in place of a success.
  EXPECT_EQ("6CPKPTPBU", m_sink.Course());
  EXPECT_EQ((std::vector<std::wstring>{L"http://127.0.0.1/fresh.lst", L"4", L"-", L"1.0", L"for 1.0", L"1.1",
                                       L"for 1.1"}),
            m_sink.configValues);
  EXPECT_EQ("plugin", ReadFileBytes(m_game / L"plugins\\voice.dll"));
  EXPECT_EQ("game", ReadFileBytes(m_game / L"data\\a.pak"));
  // The launcher's own file goes into ClientBack and does not appear at its path in the game
  // folder.
  EXPECT_EQ("launcher", ReadFileBytes(m_game / L"ClientBack\\launcher.exe"));
  EXPECT_FALSE(FileExistsAt(m_game / L"launcher.exe"));
  EXPECT_FALSE(FileExistsAt(m_game / L"data\\music.pak"));  // the background downloader's
  EXPECT_EQ(0, m_server.RequestCount("/1.1/data/music.pak"));
  EXPECT_EQ(L"1.1", Installed());
}

TEST_F(VersionUpdaterTest, StopEndsTheRunAtTheNextReadAndKeepsThePartForLater) {
  const std::string big = StandInTest::PatternBytes(2000000, 3);
  PublishVersion({{L"data\\big.pak", big}});
  Fault slow;
  // 2,000,000 bytes in pieces of 16 KB are about 122 pieces; at 50 ms each the transfer takes some
  // six seconds, which leaves time to stop it in the middle.
  slow.chunkDelayMs = 50;
  slow.chunkSize = 16 * 1024;
  m_server.SetFault("/1.1/data/big.pak", slow);
  m_sink.onEvent = [&](const Seen& s) {
    if (s.kind == 'P' && s.step == 1 && s.totalProgress >= 5) m_updater->Command23();
  };
  ASSERT_TRUE(Run());
  ASSERT_NE(nullptr, m_sink.Last('F'));
  EXPECT_EQ(kStopped, m_sink.Last('F')->code);
  EXPECT_EQ(L"1.0", Installed());
  EXPECT_FALSE(FileExistsAt(m_game / L"data\\big.pak"));
  const std::wstring part = m_game / L"VexoUpdate\\1.1\\data\\big.pak.vexopart";
  // More than nothing and less than the whole file: the stop fell into the transfer, and what had
  // arrived was kept.
  const size_t held = ReadFileBytes(part).size();
  EXPECT_GT(held, 0u);
  EXPECT_LT(held, big.size());

  // The next run continues the part and installs.
  m_server.ClearFault("/1.1/data/big.pak");
  // Without this the old callback would stop the second run in the same way.
  m_sink.onEvent = nullptr;
  m_sink.seen.clear();
  ASSERT_TRUE(Run());
  EXPECT_EQ("6PTPS", m_sink.Course());
  EXPECT_EQ(big, ReadFileBytes(m_game / L"data\\big.pak"));
}

TEST_F(VersionUpdaterTest, ReleaseDuringARunEndsItsWorker) {
  const std::string big = StandInTest::PatternBytes(2000000, 5);
  PublishVersion({{L"data\\big.pak", big}});
  Fault slow;
  // About 488 pieces of 4 KB at 200 ms each would take more than a minute and a half, so the
  // updater cannot simply wait for the download to finish when it is released.
  slow.chunkDelayMs = 200;
  slow.chunkSize = 4 * 1024;
  m_server.SetFault("/1.1/data/big.pak", slow);
  m_sink.inCall = true;
  ASSERT_EQ(1, m_updater->UpdateVersion(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0));
  m_sink.inCall = false;
  ASSERT_TRUE(PumpUntil([&] { return m_sink.Last('P') != nullptr; }));
  // Taken off first, so that nothing can reach the sink while the updater shuts down; the loop
  // below then empties the queue to show that no late message does either.
  static_cast<Brisa::IEventProducer*>(m_updater.get())->RemoveEventSink(&m_sink);
  m_updater.reset();  // waits for the worker, which sees the stop within a second
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
  EXPECT_FALSE(m_sink.Ended());
  EXPECT_EQ(L"1.0", Installed());
}

TEST_F(VersionUpdaterTest, TheSpeedLimitHoldsTheTransferBack) {
  PublishVersion({{L"data\\a.pak", StandInTest::PatternBytes(400000, 9)}});
  // Set before the run starts. The lower bound of 1,500 ms leaves a quarter of the two seconds for
  // a faster start or coarse timing.
  ASSERT_TRUE(m_updater->SetSpeedLimit(200000));
  const DWORD start = GetTickCount();
  ASSERT_TRUE(Run());
  EXPECT_EQ("6PTPS", m_sink.Course());
  // 400,000 bytes at 200,000 bytes a second cannot take much less than two seconds.
  EXPECT_GE(GetTickCount() - start, 1500u);
}

TEST_F(VersionUpdaterTest, AStagingFolderThatIsALinkIsNotWrittenThrough) {
  PublishSample();
  TempDirectory elsewhere;
  UnixLink link(elsewhere.path(), m_game / L"VexoUpdate");
  ASSERT_TRUE(link.valid());
  ASSERT_TRUE(Run());
  ASSERT_NE(nullptr, m_sink.Last('F'));
  EXPECT_EQ(262u, m_sink.Last('F')->code);
  // The failure names the link inside the game folder and not its target, and the listing below
  // shows that nothing was written behind it.
  EXPECT_EQ(m_game / L"VexoUpdate", m_sink.Last('F')->text);
  EXPECT_EQ(L"", elsewhere.ListNames());
  EXPECT_EQ(L"1.0", Installed());
}

// Links made in the game folder by anyone who can write there, and a folder
// where a version puts a file: the run either goes round the link (a link
// where a file of ours should be is removed as a link) or fails naming the
// path, and nothing outside the game folder changes.
class LinkedGameTest;

struct LinkCase {
  const char* name;
  // Takes the fixture that is itself built on this struct, which is why LinkedGameTest is declared
  // ahead of it.
  std::function<void(LinkedGameTest&)> arrange;
  DWORD code;                     // 0: the update succeeds
  const wchar_t* namedPath;       // in the failure's file text (relative to the game folder)
};

void PrintTo(const LinkCase& c, std::ostream* out) { *out << c.name; }

class LinkedGameTest : public VersionUpdaterTest, public ::testing::WithParamInterface<LinkCase> {
 public:
  void Link(const std::wstring& target, const std::wstring& relativeLink) {
    const std::wstring link = m_game / relativeLink;
    ASSERT_TRUE(CreateParentFolders(link));
    // Kept in the fixture because a local link object would be destroyed at the end of this
    // function, before the run.
    m_links.push_back(std::make_unique<UnixLink>(target, link));
    ASSERT_TRUE(m_links.back()->valid()) << ToUtf8(link);
  }
  std::wstring Outside(const std::wstring& folder) {
    const std::wstring path = m_outside / folder;
    CreateDirectoryW(path.c_str(), nullptr);
    return path;
  }

  // Declared before the canary, which is written into it during initialisation. Members of this
  // class are destroyed before those of the base, so the links go before the game folder they lie
  // in.
  TempDirectory m_outside;
  // Holds the very bytes that 1.1 expects for items.txt, so a link to it passes a check of size
  // and digest. Such a link must still not be taken for the downloaded file.
  std::wstring m_canary = m_outside.Write(L"canary.txt", "new items");  // what 1.1's items.txt holds
  std::vector<std::unique_ptr<UnixLink>> m_links;
};

TEST_P(LinkedGameTest, GoesRoundTheLinkOrFailsNamingItAndLeavesTheOutsideAlone) {
  const LinkCase& c = GetParam();
  ASSERT_TRUE(WriteFileBytes(m_game / L"data\\items.txt", "old items"));
  PublishVersion({{L"data\\items.txt", "new items"}, {L"data\\new.txt", "a new file"}},
                 [](Version& v) {
                   // The copied entry is items.txt, the first in order of path, and launcher.dll
                   // is later written with the same "new items", so size and digest fit. It is
                   // written after the scan and therefore does not appear among the plain files.
                   FileEntry launcher = v.files[0];
                   launcher.path = L"launcher.dll";
                   v.launcherFiles.push_back(launcher);
                 });
  std::wstring error;
  ASSERT_TRUE(WriteFileAt(m_www / L"1.1", L"launcher.dll", "new items", error)) << ToUtf8(error);
  c.arrange(*this);
  // Taken after the case has put its own files outside, so any difference later comes from the
  // run.
  const std::string outsideBefore = FolderSnapshot(m_outside.path());
  // Just the last case has this file. In the others both reads find nothing there and agree.
  const std::string keptBefore = ReadFileBytes(m_game / L"data\\new.txt\\inner\\keep.txt");
  ASSERT_TRUE(Run());
  if (c.code == 0) {
    EXPECT_EQ(L"1.1", Installed()) << m_sink.Course();
    EXPECT_EQ("new items", ReadFileBytes(m_game / L"data\\items.txt"));
  } else {
    const Seen* failure = m_sink.Last('F');
    ASSERT_NE(nullptr, failure) << m_sink.Course();
    EXPECT_EQ(c.code, failure->code) << ToUtf8(UpdaterText(&Brisa::ICommonVersionUpdater::GetFailureText, 1024));
    // The file text must begin with the path inside the game folder; anything may follow it, such
    // as an error number.
    EXPECT_EQ(0u, failure->text.find(m_game / c.namedPath)) << ToUtf8(failure->text);
    EXPECT_EQ(L"1.0", Installed());
    EXPECT_EQ("old items", ReadFileBytes(m_game / L"data\\items.txt"));
  }
  EXPECT_EQ("new items", ReadFileBytes(m_canary));
  EXPECT_EQ(outsideBefore, FolderSnapshot(m_outside.path()));
  EXPECT_EQ(keptBefore, ReadFileBytes(m_game / L"data\\new.txt\\inner\\keep.txt"));
}

// A link in place of a part or staged file is removed and the update goes on. A linked folder
// stops the run, with 262 while staging and 280 while installing, and so does a linked game file
// or a folder in a file's place. The linked game file has "old items" behind it, so the check on
// its content also holds when read through the link.
INSTANTIATE_TEST_SUITE_P(
    Links, LinkedGameTest,
    ::testing::Values(
        LinkCase{"PartFileIsALink",
                 [](LinkedGameTest& t) { t.Link(t.m_canary, L"VexoUpdate\\1.1\\data\\items.txt.vexopart"); }, 0,
                 L""},
        LinkCase{"PartFileIsALinkWhoseTargetIsGone",
                 [](LinkedGameTest& t) {
                   // The target has to be there while the link is made and is deleted afterwards.
                   // Writing through such a link would create the file outside again, which the
                   // snapshot would show.
                   const std::wstring gone = t.m_outside.Write(L"gone.txt", "x");
                   t.Link(gone, L"VexoUpdate\\1.1\\data\\new.txt.vexopart");
                   ASSERT_TRUE(DeleteFileW(gone.c_str()));
                 },
                 0, L""},
        LinkCase{"StagedFileIsALinkToMatchingBytes",
                 [](LinkedGameTest& t) { t.Link(t.m_canary, L"VexoUpdate\\1.1\\data\\items.txt"); }, 0, L""},
        LinkCase{"StagingSubfolderIsALink",
                 [](LinkedGameTest& t) { t.Link(t.Outside(L"staging"), L"VexoUpdate\\1.1\\data"); }, 262,
                 L"VexoUpdate\\1.1\\data"},
        LinkCase{"BackupFolderIsALink",
                 [](LinkedGameTest& t) { t.Link(t.Outside(L"backup"), L"VexoUpdate\\~backup\\1.1"); }, 280,
                 L"VexoUpdate\\~backup\\1.1"},
        LinkCase{"ClientBackIsALink", [](LinkedGameTest& t) { t.Link(t.Outside(L"client"), L"ClientBack"); }, 280,
                 L"ClientBack"},
        LinkCase{"GameFileIsALink",
                 [](LinkedGameTest& t) {
                   ASSERT_TRUE(DeleteFileW((t.m_game / L"data\\items.txt").c_str()));
                   const std::wstring kept = t.m_outside.Write(L"data\\items.txt", "old items");
                   t.Link(kept, L"data\\items.txt");
                 },
                 280, L"data\\items.txt"},
        LinkCase{"FolderWhereAFileGoes",
                 [](LinkedGameTest& t) { ASSERT_TRUE(WriteFileBytes(t.m_game / L"data\\new.txt\\inner\\keep.txt", "keep")); },
                 280, L"data\\new.txt"}),
    [](const ::testing::TestParamInfo<LinkCase>& info) { return std::string(info.param.name); });

TEST_F(VersionUpdaterTest, WithoutAServerTheRunFailsWithItsOwnCode) {
  // Takes back the address that SetUp gave. The server is still running, so a count of zero
  // requests shows that the updater does not go on using the earlier entry.
  m_updater->SetConnectionSettings(nullptr);
  PublishSample();
  ASSERT_TRUE(Run());
  ASSERT_NE(nullptr, m_sink.Last('F'));
  EXPECT_EQ(0x2C000402u, m_sink.Last('F')->code);
  EXPECT_EQ(0, m_server.TotalRequests());
}

}  // namespace
