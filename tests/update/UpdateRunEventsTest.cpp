// The updater's run events and simple events through the DLL: the records
// each sends, what the listener hears, the statistics they write, the task
// record hand-over, self-update, tagged notices and configuration data.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "UpdateTestSupport.h"

namespace UpdateTest {
namespace {

using Brisa::EmptyRecord;
using Brisa::OneParamDwordRecord;

constexpr DWORD kStart = 0x100;
constexpr DWORD kEmptySize = sizeof(EmptyRecord);

// Looks for one exact call anywhere in the list, for tests where calls heard during the start may
// still be in it.
bool Contains(const std::vector<std::wstring>& calls, const std::wstring& call) {
  for (const std::wstring& c : calls)
    if (c == call) return true;
  return false;
}

class UpdateRunEventsTest : public UpdateComponentTest {
 protected:
  // A started run, with the records and calls of the start put aside.
  void StartRun(DWORD gameIdLow = 7) {
    CreateUpdate(gameIdLow);
    // A failed assertion here leaves only StartRun; the test that called it goes on.
    ASSERT_EQ(1, Command(kStart));
    m_channel.records.clear();
    m_listener.calls.clear();
    m_factory.Take();
  }
};

// Simple events: each tells the listener and sends its record.
TEST_F(UpdateRunEventsTest, SimpleEventsTellTheListenerAndSendTheirRecords) {
  // Nine calls on the sink must leave exactly six records in this order, and five calls at the
  // listener.
  StartRun();
  Brisa::IVersionUpdaterEvent* sink = Sink();
  sink->OnUpdaterSignal3();
  sink->OnUpdaterSignal7();
  sink->OnUpdaterValue(4, 9);
  sink->OnUpdaterPair(1, 2);
  sink->OnWaitNotice(1);  // only 0 begins the wait notice
  sink->OnWaitNotice(0);
  // Neither of these two slots may leave a record or a listener call.
  sink->Reserved8();
  sink->Reserved19();
  sink->OnNeedCopyTempFilesToDest();
  static const ExpectedRecord expected[] = {
      {0x10000102, "EMPTY", kEmptySize},
      {0x10000106, "EMPTY", kEmptySize},
      {0x10000109, "ONEPARAMDWORD", sizeof(OneParamDwordRecord)},
      {0x21E1A802, nullptr, 12},
      {0x21E1A802, "EMPTY", kEmptySize},
      {0x1000010A, "EMPTY", kEmptySize},
  };
  ExpectRecords(m_channel.records, expected, "simple events");
  ASSERT_EQ(6u, m_channel.records.size());
  // OnUpdaterValue(4, 9) tells the listener both numbers, and the field read here holds the 9.
  EXPECT_EQ(9u, FieldAt<DWORD>(m_channel.records[2], 54)) << "the second value";
  // The pair shares its event id with the wait notice that follows it; the two differ in name and
  // size. The pair's 12 bytes hold its values at offsets 4 and 8.
  EXPECT_EQ(1u, FieldAt<DWORD>(m_channel.records[3], 4));
  EXPECT_EQ(2u, FieldAt<DWORD>(m_channel.records[3], 8));
  // The wait notice is missing here on purpose: it sends a record but is not passed on to the
  // listener.
  EXPECT_EQ((std::vector<std::wstring>{L"OnUpdaterSignal3", L"OnUpdaterSignal7", L"OnUpdaterValue 4 9",
                                       L"OnUpdaterPair 1 2", L"OnNeedCopyTempFilesToDest"}),
            m_listener.calls);
  EXPECT_NE(std::string::npos, ThisProcessLogText().find("[Update][CUpdate::OnNeedCopyTempFilesToDest]"));
}

TEST_F(UpdateRunEventsTest, WithoutListenerOrChannelEventsStillRun) {
  CreateUpdate();
  // Both are taken away before the start, so the start itself also has to cope with having nobody
  // to tell.
  m_update->SetUpdateListener(nullptr);
  m_update->SetMessageChannel(nullptr);
  ASSERT_EQ(1, Command(kStart));
  Brisa::IVersionUpdaterEvent* sink = Sink();
  sink->OnUpdaterSignal3();
  sink->OnNotifyText(L"O:abc|:url:xyz;", 1, 2, 3, 4);
  sink->OnUpdaterPair(1, 2);
  sink->OnUpdateSuccess(nullptr, L"done");
  EXPECT_TRUE(m_channel.records.empty());
  EXPECT_TRUE(m_listener.calls.empty());
  // The result is still recorded on the component although nobody heard the success.
  EXPECT_EQ(2, m_update->GetUpdateResult());
}

// Success: the result text (when there is one), the version texts, the
// record, the updater released and this run filed before the first success.
TEST_F(UpdateRunEventsTest, SuccessFilesTheTextsAndEndsTheRun) {
  struct Case {
    const wchar_t* text;
    size_t resultWrites;
  } const cases[] = {{L"3 files updated", 1}, {L"", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text, c.text + wcslen(c.text)));
    // The host outlives each component, so without a fresh report the second case would also count
    // the writes of the first.
    m_host.report = RecordingReport();
    m_host.report.entries = {{L"1.0", L"ok;"}, {L"1.1", L"ok;"}};
    StartRun();
    Sink()->OnUpdateSuccess(nullptr, c.text);
    const auto result = m_host.report.WritesOf('S', 9);
    // An empty result text must leave field 9 unwritten, not write an empty string to it.
    ASSERT_EQ(c.resultWrites, result.size());
    if (c.resultWrites != 0) EXPECT_EQ(c.text, result[0].text);
    const auto toVersion = m_host.report.WritesOf('S', 3);
    ASSERT_EQ(1u, toVersion.size());
    // The entries are joined in order, each version followed by its result: 1.0 and ok; then 1.1
    // and ok; after the heading.
    EXPECT_EQ(L"Update to Version:Result:1.0ok;1.1ok;", toVersion[0].text);
    const auto sequence = m_host.report.WritesOf('S', 4);
    ASSERT_EQ(1u, sequence.size());
    EXPECT_EQ(L"Update sequence:", sequence[0].text);
    const auto kind = m_host.report.WritesOf('N', 2);
    ASSERT_EQ(1u, kind.size());
    // An ordinary success files kind 3; the background test below expects 1 for the same number.
    EXPECT_EQ(3u, kind[0].value);
    static const ExpectedRecord expected[] = {{0x10000100, "EMPTY", kEmptySize}};
    ExpectRecords(m_channel.records, expected, "success");
    EXPECT_EQ(std::vector<std::wstring>{L"OnUpdateSuccess"}, m_listener.calls);
    // Checked before ReleaseUpdate, so it is the success event that must have let the updater go
    // and not the end of the component.
    EXPECT_EQ(0, m_factory.LiveUpdaters());
    EXPECT_EQ(1u, m_host.report.WritesOf('N', 16).size()) << "filed as a run before the first success";
    ReleaseUpdate();
  }
}

// A host may release the component from inside a callback: the event still
// ends on a live object, and the component goes when the event returns.
TEST_F(UpdateRunEventsTest, AReleaseFromACallbackEndsTheComponentAfterTheEvent) {
  using Brisa::IVersionUpdaterEvent;
  struct Case {
    // Each row names the listener call that triggers the release, the event to fire, and what must
    // still happen after that release.
    const char* name;
    const wchar_t* releaseOn;
    std::function<void(IVersionUpdaterEvent*)> fire;
    // 0 means that the row checks no record.
    DWORD lastRecord;  // the event's record, sent after the listener heard it
    const wchar_t* lastHeard;
  } const cases[] = {
      {"success", L"OnUpdateSuccess", [](IVersionUpdaterEvent* s) { s->OnUpdateSuccess(nullptr, L"done"); },
       0x10000100, L"OnUpdateSuccess"},
      {"signal 3", L"OnUpdaterSignal3", [](IVersionUpdaterEvent* s) { s->OnUpdaterSignal3(); }, 0x10000102,
       L"OnUpdaterSignal3"},
      {"pair", L"OnUpdaterPair", [](IVersionUpdaterEvent* s) { s->OnUpdaterPair(1, 2); }, 0x21E1A802,
       L"OnUpdaterPair 1 2"},
      {"notice", L"OnProgress", [](IVersionUpdaterEvent* s) { s->OnNotifyText(L"O:a|:url:b;", 1, 2, 3, 4); }, 0,
       L"OnNotifyUrl b object=a 1 2 3 4"},
      {"self-update", L"OnNeedSelfUpdate", [](IVersionUpdaterEvent* s) { s->OnNeedSelfUpdate(); }, 0,
       L"OnSelfUpdateByHost"},
  };
  // In the notice row the release comes on OnProgress, yet OnNotifyUrl must still be heard
  // afterwards. The self-update row likewise releases on its first call and expects
  // OnSelfUpdateByHost as the last.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartRun();
    m_update->SetOrbWorkMode(3);  // self-update by the host, not by ending this thread's loop
    m_listener.afterCall = [this, &c](const std::wstring& call) {
      // The comparison is by prefix because recorded calls carry their arguments: OnUpdaterPair
      // has to match OnUpdaterPair 1 2. The null check keeps later calls of the same event from
      // releasing again.
      if (m_update == nullptr || call.compare(0, wcslen(c.releaseOn), c.releaseOn) != 0) return;
      Brisa::IUpdateComponent* update = m_update;
      // Cleared before Release, so that a call heard during the release already finds the pointer
      // null.
      m_update = nullptr;
      update->Release(FALSE);
      // The module must still count a living object here, since the event that led to this
      // callback has not returned yet.
      EXPECT_FALSE(m_module.CanUnloadNow()) << "destroyed inside the callback";
    };
    IVersionUpdaterEvent* sink = Sink();
    ASSERT_NE(nullptr, sink);
    c.fire(sink);
    // The hook holds this row's trigger, so it is taken off before the next row starts its run.
    m_listener.afterCall = nullptr;
    EXPECT_EQ(nullptr, m_update) << "the listener released the component";
    EXPECT_TRUE(m_module.CanUnloadNow()) << "the component went when the event returned";
    EXPECT_EQ(0, m_factory.LiveUpdaters());
    ASSERT_FALSE(m_listener.calls.empty());
    EXPECT_EQ(c.lastHeard, m_listener.calls.back());
    if (c.lastRecord != 0) {
      ASSERT_FALSE(m_channel.records.empty());
      EXPECT_EQ(c.lastRecord, EventIdOf(m_channel.records.back()));
    }
  }
}

// Background updating: the flag, the login file, the record, and the kind of
// update the success then files.
TEST_F(UpdateRunEventsTest, BackgroundUpdateIsRememberedInTheLoginFile) {
  // The login file is read from this folder further down; writing a profile file does not create
  // missing folders.
  ASSERT_TRUE(CreateDirectoryW(m_game.Child(L"config").c_str(), nullptr));
  StartRun();
  Sink()->OnNeedBackgroundUpdate();
  EXPECT_EQ(1, m_update->IsBackgroundUpdate());
  wchar_t value[8] = {};
  // The default is an empty text, so a missing file or key fails the comparison below instead of
  // passing unnoticed.
  GetPrivateProfileStringW(L"background", L"needbackground", L"", value, 8,
                           (m_game.path() + L"\\config\\LoginP.dat").c_str());
  EXPECT_STREQ(L"1", value);
  Sink()->OnUpdateSuccess(nullptr, L"");
  static const ExpectedRecord expected[] = {{0x10000103, "EMPTY", kEmptySize}, {0x10000100, "EMPTY", kEmptySize}};
  ExpectRecords(m_channel.records, expected, "background");
  const auto kind = m_host.report.WritesOf('N', 2);
  ASSERT_EQ(1u, kind.size());
  // The earlier background notice changes what the success files: kind 1 instead of the 3 of an
  // ordinary run.
  EXPECT_EQ(1u, kind[0].value);
  EXPECT_EQ((std::vector<std::wstring>{L"OnNeedBackgroundUpdate", L"OnUpdateSuccess"}), m_listener.calls);
}

TEST_F(UpdateRunEventsTest, Signal6FilesTheFailureTextAndTheTimeSinceTheStart) {
  // Set before the run starts, so the text is already there when the signal asks for it.
  m_factory.SetText(kFailureText, L"slow mirror");
  StartRun();
  Sink()->OnUpdaterSignal6();
  const auto text = m_host.report.WritesOf('S', 2);
  ASSERT_EQ(1u, text.size());
  EXPECT_EQ(L"slow mirror", text[0].text);
  EXPECT_EQ(1u, m_host.report.WritesOf('N', 3).size());
  // The elapsed time differs from run to run, so the test asks for exactly one write and an upper
  // bound rather than a fixed value.
  EXPECT_LT(m_host.report.numbers[3], 10000u);
  static const ExpectedRecord expected[] = {{0x10000105, "EMPTY", kEmptySize}};
  ExpectRecords(m_channel.records, expected, "signal 6");
}

// Plug-ins downloaded: the updater goes on by itself unless the host
// continues it, and never during a pre-download.
TEST_F(UpdateRunEventsTest, PluginsDownloadedContinueTheUpdaterOrTellTheListener) {
  // The three rows cover the possible outcomes: the updater is continued, the listener is told
  // instead, or neither happens. The record is sent in all of them.
  struct Case {
    const char* name;
    DWORD externalContinue;
    bool preDownload;
    bool continued;
    bool listenerTold;
  } const cases[] = {
      {"ordinary run", 0, false, true, false},
      {"host continues", 1, false, false, true},
      {"pre-download", 0, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_channel.records.clear();
    m_listener.calls.clear();
    CreateUpdate();
    m_update->SetExternalContinue(c.externalContinue);
    if (c.preDownload)
      ASSERT_TRUE(m_update->PreDownload(1, nullptr));
    else
      ASSERT_EQ(1, Command(kStart));
    // Throws away what the updater was asked during the start, so that the next Take shows the
    // event's effect alone.
    m_factory.Take();
    m_channel.records.clear();
    Sink()->OnPluginDownloadAllSuccess();
    // The whole text is compared, so a second updater call beside Continue would fail the ordinary
    // row as well.
    EXPECT_EQ(c.continued, m_factory.Take() == L"Updater.Continue\n");
    // The listener's calls were last cleared before the start, so the test searches the list
    // instead of comparing all of it.
    EXPECT_EQ(c.listenerTold, Contains(m_listener.calls, L"OnPluginDownloadAllSuccess"));
    static const ExpectedRecord expected[] = {{0x10000107, "EMPTY", kEmptySize}};
    ExpectRecords(m_channel.records, expected, "plug-ins");
    ReleaseUpdate();
  }
}

// The task record: the update goes on (the freshness check first for game 10
// with both configuration texts).
TEST_F(UpdateRunEventsTest, ATaskRecordLetsTheUpdateGoOn) {
  struct Case {
    DWORD gameId;
    bool withConfigTexts;
  } const cases[] = {{7, false}, {10, false}, {10, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gameId);
    StartRun(c.gameId);
    auto task = std::make_unique<Brisa::UpdateTaskRecord>();
    Sink()->OnTaskRecord(task.get());
    // A null task record is accepted and has the same effect as a real one: the same record and
    // another Command25.
    Sink()->OnTaskRecord(nullptr);
    static const ExpectedRecord expected[] = {{0x10000108, "EMPTY", kEmptySize}, {0x10000108, "EMPTY", kEmptySize}};
    ExpectRecords(m_channel.records, expected, "task record");
    // One line for each of the two events, and no other updater call between them.
    EXPECT_EQ(L"Updater.Command25\nUpdater.Command25\n", m_factory.Take());
    ReleaseUpdate();
  }
}

// Self-update in a host work mode: the statistics, then the host's own
// self-update (the assistant and the end of the message loop, work mode 0,
// belong to the client update's tests: its assistant check looks at every
// process of the session).
TEST_F(UpdateRunEventsTest, SelfUpdateInAHostWorkModeFilesTheStatisticsAndAsksTheHost) {
  CreateUpdate();
  m_update->SetOrbWorkMode(3);
  ASSERT_EQ(1, Command(kStart));
  m_listener.calls.clear();
  Sink()->OnNeedSelfUpdate();
  MSG message = {};
  // Ending the loop would have posted WM_QUIT to this thread. Only that message is asked for, and
  // a found one is removed.
  EXPECT_FALSE(PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "the message loop goes on";
  const auto selfUpdate = m_host.report.WritesOf('N', 10);
  ASSERT_EQ(1u, selfUpdate.size());
  EXPECT_EQ(2u, selfUpdate[0].value);
  // The scene is part of what is checked: number 10 is filed under scene 0, while the
  // self-update's number 2 below goes under scene 1.
  EXPECT_EQ(0, selfUpdate[0].scene);
  const auto kind = m_host.report.WritesOf('N', 2);
  ASSERT_EQ(2u, kind.size()) << "the version texts' kind, then self-update";
  EXPECT_EQ(1u, kind[1].value);
  EXPECT_EQ(1, kind[1].scene);
  EXPECT_EQ(1u, m_host.report.WritesOf('N', 13).size());
  EXPECT_EQ((std::vector<std::wstring>{L"OnNeedSelfUpdate", L"OnSelfUpdateByHost"}), m_listener.calls);
}

// Tagged notices: the object text between "O:" and "|:", the address between
// "url:" and ";".
TEST_F(UpdateRunEventsTest, NotifyTextPassesTheObjectTextAndTheAddress) {
  // A missing end mark lets the text run to the end, as in url:xyz, and a tag may stand anywhere,
  // as in xO:abc. Without an object there is no OnProgress, and without an address no OnNotifyUrl.
  struct Case {
    const wchar_t* text;
    std::vector<std::wstring> heard;
  } const cases[] = {
      {L"O:abc|:url:xyz;", {L"OnProgress object=abc 3 4", L"OnNotifyUrl xyz object=abc 1 2 3 4"}},
      {L"url:xyz", {L"OnNotifyUrl xyz object= 1 2 3 4"}},
      {L"xO:abc", {L"OnProgress object=abc 3 4"}},
      {L"nothing tagged", {}},
  };
  StartRun();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text, c.text + wcslen(c.text)));
    // All rows share one run, so each has to begin with an empty list of calls.
    m_listener.calls.clear();
    Sink()->OnNotifyText(c.text, 1, 2, 3, 4);
    EXPECT_EQ(c.heard, m_listener.calls);
  }
  // Notices go to the listener only; no row may have sent a record.
  EXPECT_TRUE(m_channel.records.empty());
}

// The 400 characters of the object come back as 259 and the 1500 of the address as 1023. The cut
// applies to the copies alone: the address is still found behind the overlong object, and both
// calls carry the same shortened object text.
TEST_F(UpdateRunEventsTest, NotifyTextCutsLongTagsToTheirFields) {
  StartRun();
  const std::wstring object(400, L'o');
  const std::wstring address(1500, L'a');
  Sink()->OnNotifyText((L"O:" + object + L"|:url:" + address + L";").c_str(), 1, 2, 3, 4);
  ASSERT_EQ(2u, m_listener.calls.size());
  EXPECT_EQ(L"OnProgress object=" + object.substr(0, 259) + L" 3 4", m_listener.calls[0]);
  EXPECT_EQ(L"OnNotifyUrl " + address.substr(0, 1023) + L" object=" + object.substr(0, 259) + L" 1 2 3 4",
            m_listener.calls[1]);
}

// Configuration data: a table of rows; the row whose key is the installed
// game version fills the version data.
class ConfigTable final : public Brisa::IUpdateConfigTable {
 public:
  void TableReserved0() override {}
  void TableReserved1() override {}
  void TableReserved2() override {}
  BOOL GetNumber(DWORD valueId, DWORD* value) override {
    // Only value 11, the flags, is known; any other id is refused and leaves value untouched.
    if (valueId != 11) return FALSE;
    *value = flags;
    return TRUE;
  }
  void TableReserved4() override {}
  BOOL GetText(DWORD valueId, wchar_t* out, DWORD* capacity) override {
    // An unknown id succeeds with an empty text, unlike GetNumber, which fails.
    return Copy(valueId == 1 ? text1 : valueId == 12 ? text12 : std::wstring(), out, capacity);
  }
  void TableReserved6() override {}
  void TableReserved7() override {}
  void TableReserved8() override {}
  BOOL GetTextAt(DWORD valueId, DWORD row, wchar_t* out, DWORD* capacity) override {
    // Noted before the range check, so a read past the last row would show up in the list too.
    reads.push_back(std::to_wstring(valueId) + L"@" + std::to_wstring(row));
    if (row >= rows.size()) return FALSE;
    const Row& r = rows[row];
    // Ids other than 1001 and 1009 all fall through to text1010.
    return Copy(valueId == 1001 ? r.key : valueId == 1009 ? r.text1009 : r.text1010, out, capacity);
  }
  // Only counted, since the tests keep the table on their own stack; the count shows whether the
  // component gave it back.
  void Release() override { ++released; }
  void TableReserved11() override {}
  DWORD GetCount() override { return static_cast<DWORD>(rows.size()); }

  struct Row {
    std::wstring key, text1009, text1010;
  };
  std::vector<Row> rows;
  std::wstring text1, text12;
  DWORD flags = 0;
  int released = 0;
  std::vector<std::wstring> reads;

 private:
  static BOOL Copy(const std::wstring& text, wchar_t* out, DWORD* capacity) {
    // The capacity counts the terminating zero: a text of 5 characters needs a capacity of 6. When
    // it does not fit, nothing is copied.
    if (text.size() >= *capacity) return FALSE;
    wmemcpy(out, text.c_str(), text.size() + 1);
    return TRUE;
  }
};

// Hands out whatever table the test has set; left at null, it stands for data that has no table.
class ConfigData final : public Brisa::IUpdateConfigData {
 public:
  void DataReserved0() override {}
  void DataReserved1() override {}
  void DataReserved2() override {}
  void DataReserved3() override {}
  void DataReserved4() override {}
  void DataReserved5() override {}
  void DataReserved6() override {}
  Brisa::IUpdateConfigTable* GetTable() override { return table; }
  Brisa::IUpdateConfigTable* table = nullptr;
};

// Puts the installed version where the component looks for it. The tests call this before
// StartRun, so the file is there when the run begins.
void WriteGameVersion(const TempDirectory& game, const std::string& version) {
  game.Write(L"mmog_data.xml", "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<VersionUpdateData><ClientConf>"
                               "<VersionData><Version>" + version + "</Version></VersionData></ClientConf>"
                               "</VersionUpdateData>");
}

TEST_F(UpdateRunEventsTest, ConfigurationDataRowOfTheInstalledVersionFillsTheVersionData) {
  WriteGameVersion(m_game, "2.0.1");
  StartRun();
  ConfigTable table;
  // 2.0 is the beginning of the wanted 2.0.1 and 2.0.10 begins with it, so only a comparison for
  // equality passes both by. The last row repeats the key to show that the first match wins.
  table.rows = {{L"1.0", L"a1009", L"a1010"}, {L"2.0", L"b1009", L"b1010"}, {L"2.0.10", L"c", L"c"},
                {L"2.0.1", L"notes of 2.0.1", L"key of 2.0.1"}, {L"2.0.1", L"later", L"later"}};
  table.flags = 4 | 1;
  ConfigData data;
  data.table = &table;
  Sink()->OnRecvConfigData(&data, 0);
  EXPECT_EQ(1, table.released);
  // The table answers 5, and only the bit of value 4 may come back.
  EXPECT_EQ(4u, m_update->GetConfigFlag4());
  Brisa::UpdateVersionData version = {};
  m_update->GetVersionData(&version);
  EXPECT_STREQ(L"2.0.1", version.szKey);
  EXPECT_STREQ(L"notes of 2.0.1", version.szText1009);
  EXPECT_STREQ(L"key of 2.0.1", version.szText1010);
  // Keys are read from row 0 until row 3 matches, then the two texts of that row. Row 4 is never
  // read, so the search stops at the match.
  EXPECT_EQ((std::vector<std::wstring>{L"1001@0", L"1001@1", L"1001@2", L"1001@3", L"1009@3", L"1010@3"}),
            table.reads);
  EXPECT_NE(std::string::npos, ThisProcessLogText().find("[Download][CUpdate::OnRecvConfigData]begin."));
}

TEST_F(UpdateRunEventsTest, ConfigurationDataWithoutAMatchOrWithAnErrorLeavesNoVersion) {
  WriteGameVersion(m_game, "3.0");
  StartRun();
  ConfigTable table;
  // The trailing blank makes the second key differ from the installed 3.0, so no row matches.
  table.rows = {{L"1.0", L"a", L"a"}, {L"3.0 ", L"b", L"b"}};
  table.flags = 4;
  ConfigData data;
  data.table = &table;
  Sink()->OnRecvConfigData(&data, 0);
  Brisa::UpdateVersionData version = {};
  // Filled with a pattern first, so a GetVersionData that left the record untouched could not pass
  // for one that cleared it.
  memset(&version, 0xAB, sizeof(version));
  m_update->GetVersionData(&version);
  const Brisa::UpdateVersionData zero = {};
  EXPECT_EQ(0, memcmp(&zero, &version, sizeof(zero)));
  // The flags come from the table as a whole and are taken although no row matched.
  EXPECT_EQ(4u, m_update->GetConfigFlag4());

  Sink()->OnRecvConfigData(&data, 5);
  EXPECT_EQ(0u, m_update->GetConfigFlag4()) << "an error clears the flags";
  // Still the 1 from the first call: with an error code the table is neither read nor released.
  EXPECT_EQ(1, table.released) << "the table is not asked for";
  Sink()->OnRecvConfigData(nullptr, 0);
  ConfigData noTable;
  // Null data and data without a table must both be accepted, and the flags stay cleared.
  Sink()->OnRecvConfigData(&noTable, 0);
  EXPECT_EQ(0u, m_update->GetConfigFlag4());
}

// A new start forgets the version data of the run before.
TEST_F(UpdateRunEventsTest, AStartClearsTheVersionDataAPreDownloadKeepsIt) {
  WriteGameVersion(m_game, "1.0");
  StartRun();
  ConfigTable table;
  table.rows = {{L"1.0", L"notes", L"key"}};
  ConfigData data;
  data.table = &table;
  Sink()->OnRecvConfigData(&data, 0);
  // A pre-download on the same component comes between the two starts and must leave the notes in
  // place.
  ASSERT_TRUE(m_update->PreDownload(1, nullptr));
  Brisa::UpdateVersionData version = {};
  m_update->GetVersionData(&version);
  EXPECT_STREQ(L"notes", version.szText1009);
  // The second start sends no configuration data of its own, so an empty text afterwards can only
  // come from the start clearing it.
  ASSERT_EQ(1, Command(kStart));
  m_update->GetVersionData(&version);
  EXPECT_STREQ(L"", version.szText1009);
}

}  // namespace
}  // namespace UpdateTest
