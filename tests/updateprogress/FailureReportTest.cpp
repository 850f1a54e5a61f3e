// Failures through the DLL: the diagnosis in the statistics record, the
// "UPDATEFAILINFO" record with its tip from the game's updateconfig.cfg, the
// 280 rule, and the decision to hand a failure to the repair tool.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "vexo/HostObjectSlots.h"
#include "../config/ConfigTestSupport.h"
#include "UpdateTestSupport.h"

namespace UpdateTest {
namespace {

using Brisa::UpdateFailInfoRecord;

// The command that begins a run. Restart sends it and requires the answer 1.
constexpr DWORD kStart = 0x100;
// The payload size that TheFailInfo demands of a record, and the one size FailInfoOf accepts
// before it copies.
constexpr DWORD kFailSize = sizeof(UpdateFailInfoRecord);

// Codes without an entry of their own get DefaultErrorCodeTip. The entries 281 and 282 are never
// sent as codes here: they supply the tips for a 280 whose file text ends in certain system
// errors. The tests expect tip type 16 for both, although 281 says 9 and 282 says nothing, while
// 280 keeps its own 3.
const char kUpdateXml[] = R"(<?xml version="1.0" encoding="utf-8"?>
<UpdateConfig>
  <ProjectOption><projectname>Vexo Online</projectname></ProjectOption>
  <DefaultErrorCodeTip>
    <Notice>${PROJECTNAME} update failed (${ERRORCODE}). Help</Notice>
    <UnderLine>Help</UnderLine>
    <OpenAddr>https://help.example.com/</OpenAddr>
  </DefaultErrorCodeTip>
  <ErrorTips ErrorCode="280"><Notice>Cannot write the file.</Notice><type>3</type></ErrorTips>
  <ErrorTips ErrorCode="281"><Notice>${FILENAME} is damaged.</Notice><type>9</type></ErrorTips>
  <ErrorTips ErrorCode="282"><Notice>No access to ${FILENAME}.</Notice></ErrorTips>
</UpdateConfig>
)";

// Bytes of any other size give an all-zero record, so a malformed payload fails the caller's
// comparisons instead of being read past its end. The copy also avoids relying on the alignment of
// the string's buffer.
UpdateFailInfoRecord FailInfoOf(const std::string& bytes) {
  UpdateFailInfoRecord record = {};
  if (bytes.size() == sizeof(record)) memcpy(&record, bytes.data(), sizeof(record));
  return record;
}

class FailureReportTest : public UpdateComponentTest {
 protected:
  // Both config files are in the game folder before the component is created. A failed ASSERT
  // leaves only this helper, not the test that called it.
  void StartRun(const std::string& commonConfig = std::string()) {
    ASSERT_FALSE(ConfigTest::WriteSealed(m_game, L"updateconfig.cfg", kUpdateXml).empty());
    if (!commonConfig.empty()) WriteCommonConfig(m_game, commonConfig);
    CreateUpdate();
    Restart();
  }
  // A new run of the same component.
  void Restart() {
    // The recordings are cleared after the start command, so what the start itself sends does not
    // count towards the failure under test. The report's strings map is not cleared here; a test
    // that looks at one field across runs has to erase that field itself.
    ASSERT_EQ(1, Command(kStart));
    m_channel.records.clear();
    m_listener.calls.clear();
    m_host.report.writes.clear();
    // The text taken is dropped, so that a later Take can be searched for what this run's failure
    // made the updater do.
    m_factory.Take();
  }
  // Plays the updater's part: the failure enters through the event sink the component handed out,
  // without a result block.
  void Fail(DWORD code, const wchar_t* file) {
    Brisa::IVersionUpdaterEvent* sink = Sink();
    ASSERT_NE(nullptr, sink);
    sink->OnUpdateFail(nullptr, code, file);
  }
  // The one UPDATEFAILINFO record on the channel.
  UpdateFailInfoRecord TheFailInfo() {
    // The channel was emptied by Restart, so this list describes everything sent since the run
    // began.
    static const ExpectedRecord expected[] = {{0x10000101, "UPDATEFAILINFO", kFailSize}};
    ExpectRecords(m_channel.records, expected, "failure");
    // Calling back() on an empty vector is undefined, so a missing record becomes a zeroed one and
    // the test goes on to report its mismatches.
    return m_channel.records.empty() ? UpdateFailInfoRecord{} : FailInfoOf(m_channel.records.back());
  }
  // Flattens each write to kind, field, value and scene in one string: a number 4 in field 2 with
  // scene 0 becomes "N2=4@0". Order is kept, which lets a test check what was written first.
  std::vector<std::string> Writes() const {
    std::vector<std::string> writes;
    for (const ReportWrite& w : m_host.report.writes) {
      std::string text;
      // Keeps only the low byte of each character, which is enough for the ASCII texts compared
      // here.
      for (wchar_t c : w.text) text += static_cast<char>(c);
      writes.push_back(std::string(1, w.kind) + std::to_string(w.field) + "=" +
                       (w.kind == 'N' ? std::to_string(w.value) : text) + "@" + std::to_string(w.scene));
    }
    return writes;
  }
};

TEST_F(FailureReportTest, ShortDiskSpaceIsDiagnosedAndReportedWithTheDefaultTip) {
  StartRun();
  // This code has no ErrorTips entry, so the default tip applies, and the null file must be
  // accepted.
  Fail(738198007, nullptr);
  const UpdateFailInfoRecord record = TheFailInfo();
  EXPECT_EQ(738198007u, record.dwErrorCode);
  // The notice ends in "Help", the same word as UnderLine. That word is cut from the tip, but the
  // blank before it stays.
  EXPECT_STREQ("Vexo Online update failed (738198007). ", record.szTip);
  EXPECT_STREQ("https://help.example.com/", record.szTipLink);
  EXPECT_EQ(0u, record.dwTipType);
  // The listener is given an empty text for the null file, hence the trailing blank; the log line
  // below spells it NULL instead.
  EXPECT_EQ(std::vector<std::wstring>{L"OnUpdateFail 738198007 "}, m_listener.calls);

  // The diagnosis comes first; the run's end (durations) follows.
  const std::vector<std::string> writes = Writes();
  // Stops the test here when there are fewer writes, because the next lines index the first three.
  ASSERT_GE(writes.size(), 3u);
  EXPECT_EQ("N2=4@0", writes[0]);
  EXPECT_EQ("N2=738198007@1", writes[1]);
  EXPECT_EQ(0u, writes[2].find("S6=Free Disk Space:")) << writes[2];
  // Writes puts '@' straight after the text, so the character before it is the text's last one,
  // the unit.
  EXPECT_EQ('M', writes[2][writes[2].find('@') - 1]) << "a test machine has more than a MiB free";
  // The updater was stopped and given back after the diagnosis.
  EXPECT_EQ(0, m_factory.LiveUpdaters());
  EXPECT_EQ(0, m_update->HasNoFailure());
  EXPECT_EQ(1, m_update->GetUpdateResult());
  EXPECT_NE(std::string::npos, ThisProcessLogText().find("[CUpdate::OnUpdateFail]dwErrorCode =738198007, file:NULL"));
}

TEST_F(FailureReportTest, ASystemErrorInAFileTextOfCode280PicksItsOwnTip) {
  // Code 280 may carry a system error after "E:" at the end of the file text. 1392 selects the tip
  // of 281 and 5 that of 282, with ${FILENAME} replaced by the part before the E. The reported
  // error code stays 280 in each case.
  StartRun();
  struct Case {
    const wchar_t* file;
    DWORD tipType;
    const char* tip;
  } cases[] = {
      {L"C:\\Game\\data.pakE:1392", 16, "C:\\Game\\data.pak is damaged."},
      {L"C:\\Game\\data.pakE:5", 16, "No access to C:\\Game\\data.pak."},
      {L"C:\\Game\\data.pakE:2", 3, "Cannot write the file."},  // any other system error
      {L"C:\\Game\\data.pak", 3, "Cannot write the file."},     // no E at all
  };
  bool first = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.file);
    // StartRun has already begun the first run. Each later case needs its own, since TheFailInfo
    // accepts one record only.
    if (!first) Restart();
    first = false;
    Fail(280, c.file);
    const UpdateFailInfoRecord record = TheFailInfo();
    EXPECT_EQ(280u, record.dwErrorCode);
    EXPECT_EQ(c.tipType, record.dwTipType);
    EXPECT_STREQ(c.tip, record.szTip);
    // The whole file text is the diagnosis of code 280.
    EXPECT_EQ(m_host.report.strings[9], c.file);
  }
}

TEST_F(FailureReportTest, DiagnosisTextsByCode) {
  // Which field is filled, and with how much of the path, depends on the code: 262 and 266 keep
  // the bare file name, with either kind of slash, while 738197994 keeps the whole path. Code 263
  // fills two fields and therefore has two rows.
  StartRun();
  TempDirectory files;
  // Five bytes, which is where the expected ";size:5B" comes from.
  const std::wstring present = files.Write(L"present.dat", "12345");
  struct Case {
    DWORD code;
    std::wstring file;
    DWORD field;         // the string field to look at
    std::wstring start;  // what it begins with
    std::wstring end;    // and ends with
  } cases[] = {
      {262, L"C:\\Game\\bin\\x.dll", 9, L"x.dll", L"x.dll"},
      {266, L"C:/Game/y.dll", 9, L"y.dll", L"y.dll"},
      {738197994, L"C:\\Game\\z.dll", 9, L"C:\\Game\\z.dll", L"C:\\Game\\z.dll"},
      {263, L"C:\\Game\\a.pak", 8, L"G:", L""},
      {263, L"C:\\Game\\a.pak", 9, L"H:W:L:0E:0", L"H:W:L:0E:0"},
      {738197986, present, 8, present + L";size:5B", L"B"},
      {738197986, files.Child(L"gone.dat"), 8, files.Child(L"gone.dat") + L";file not exist", L"exist"},
      {259, L"", 6, L"Free Disk Space:", L"M"},
  };
  bool first = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.code << " field " << c.field);
    if (!first) Restart();
    first = false;
    // Strings survive Restart and several cases share field 9. Without this a text left by an
    // earlier case could pass for the present one.
    m_host.report.strings.erase(c.field);
    Fail(c.code, c.file.c_str());
    const std::wstring text = m_host.report.strings[c.field];
    EXPECT_EQ(0u, text.find(c.start)) << std::string(text.begin(), text.end());
    // The length is compared first because the unsigned subtraction would wrap for a text shorter
    // than the expected end.
    EXPECT_TRUE(text.size() >= c.end.size() && text.compare(text.size() - c.end.size(), c.end.size(), c.end) == 0);
    if (c.code == 263 && c.field == 8) {
      // The download detail of an updater that knows nothing more.
      EXPECT_NE(std::wstring::npos, text.find(L"F:T:t")) << "zero detail: empty F part, letter t";
      // Shows that the detail was asked of the updater during this failure, as Restart had emptied
      // the factory's text.
      EXPECT_NE(std::wstring::npos, m_factory.Take().find(L"Updater.GetFailureDetail"));
    }
  }
}

TEST_F(FailureReportTest, AFileTextThatDoesNotFitIsNotRecorded) {
  StartRun();
  // 3 characters of "C:\" plus 517 make 520, one more than is accepted. The failure itself is
  // still reported, but with an empty text.
  const std::wstring longText = L"C:\\" + std::wstring(517, L'a');  // 520 characters
  Fail(280, longText.c_str());
  EXPECT_EQ(std::vector<std::wstring>{L"OnUpdateFail 280 "}, m_listener.calls);
  // Looks with count first, since operator[] would insert the field.
  EXPECT_EQ(0u, m_host.report.strings.count(9) ? m_host.report.strings[9].size() : 0u);
  Restart();
  const std::wstring fits = longText.substr(0, 519);
  Fail(280, fits.c_str());
  EXPECT_EQ(std::vector<std::wstring>{L"OnUpdateFail 280 " + fits}, m_listener.calls);
}

// Whether the failure of code was offered to the repair decision: its log
// line, written since the failure began.
bool ConsideredForRepair(const std::function<void()>& fail, DWORD code) {
  // The log keeps growing over the whole process, so the search starts at its present length and
  // ignores lines of earlier failures.
  const size_t before = ThisProcessLogText().size();
  fail();
  const std::string line = "[CUpdate::NeedLaunchRepairWhenUpdateFail]dwErrorCode = " + std::to_string(code);
  return ThisProcessLogText().find(line, before) != std::string::npos;
}

TEST_F(FailureReportTest, TheRepairToolIsConsideredOnlyForItsCodesAndBeforeTheFirstSuccess) {
  StartRun("<launchrepair><updatefail>1</updatefail></launchrepair>");
  EXPECT_FALSE(ConsideredForRepair([&] { Fail(259, nullptr); }, 259)) << "not a repair code";
  Restart();
  EXPECT_TRUE(ConsideredForRepair([&] { Fail(738197505, nullptr); }, 738197505));
  // The game folder is not the program's folder: reported, not repaired.
  TheFailInfo();

  // After a success the same failure is reported without asking.
  Restart();
  // The success is followed by another Restart, so the component has to remember it across runs
  // and not just within the one that succeeded.
  Sink()->OnUpdateSuccess(nullptr, L"done");
  Restart();
  EXPECT_FALSE(ConsideredForRepair([&] { Fail(738197935, nullptr); }, 738197935));
  TheFailInfo();
}

TEST_F(FailureReportTest, WithoutTheSettingNoCodeGoesToRepair) {
  // No common config is written, so the launchrepair setting is absent. The code that was
  // considered with it in the test above now goes straight to the ordinary report.
  StartRun();
  EXPECT_FALSE(ConsideredForRepair([&] { Fail(738197505, nullptr); }, 738197505));
  EXPECT_STREQ("Vexo Online update failed (738197505). ", TheFailInfo().szTip);
}

TEST_F(FailureReportTest, TheUpdatersResultBlockIsKept) {
  StartRun();
  Brisa::UpdateResultBlock block;
  // The bytes differ from their neighbours and wrap at 256 (index 37 gives 259, stored as 3), so a
  // shifted or shortened copy shows.
  for (size_t i = 0; i < sizeof(block.data); ++i) block.data[i] = static_cast<BYTE>(i * 7);
  Sink()->OnUpdateFail(&block, 264, L"http://127.0.0.1/manifest.xml");
  // Zeroed first, so a call that returns true without filling the block fails the comparison.
  Brisa::UpdateResultBlock copy = {};
  ASSERT_TRUE(m_update->GetUpdateInfo(&copy));
  EXPECT_EQ(0, memcmp(&block, &copy, sizeof(copy)));
}

// A host that gives the component back from inside a listener callback.
class ReleasingListener final : public Brisa::UpdateListenerSlots {
 public:
  void OnUpdateFail(DWORD, const wchar_t*) override { ReleaseNow(); }
  void OnProgress(const Brisa::VersionProgressRecord*) override { ReleaseNow(); }

  // Address of the test's own pointer, so that the test can see that the release took place.
  Brisa::IUpdateComponent** update = nullptr;

 private:
  void ReleaseNow() {
    if (update == nullptr || *update == nullptr) return;
    // The pointer is cleared before Release. A callback arriving during or after it finds null and
    // does nothing, so the component is released once.
    Brisa::IUpdateComponent* component = *update;
    *update = nullptr;
    component->Release(FALSE);
  }
};

TEST_F(FailureReportTest, ReleasedFromTheListenerTheComponentFinishesTheEventFirst) {
  struct Case {
    const char* what;
    bool progress;
    DWORD lastEvent;  // the record the event still sends after the release
  } cases[] = {{"failure", false, 0x10000101}, {"progress", true, 0x10000104}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartRun();
    ReleasingListener releasing;
    releasing.update = &m_update;
    // Takes the place of the fixture's recording listener for this component.
    m_update->SetUpdateListener(&releasing);
    Brisa::IVersionUpdaterEvent* sink = Sink();
    ASSERT_NE(nullptr, sink);
    if (c.progress) {
      Brisa::VersionProgressRecord record = {};
      record.dwStep = 1;
      record.dwTotalProgress = 50;
      sink->OnVersionUpdateInfo(&record);
    } else {
      sink->OnUpdateFail(nullptr, 738198007, nullptr);
    }
    EXPECT_EQ(nullptr, m_update) << "the listener gave the component back";
    ASSERT_FALSE(m_channel.records.empty());
    // The listener has already released the component when this record goes out, so the component
    // must stay alive until the event handler returns.
    EXPECT_EQ(c.lastEvent, EventIdOf(m_channel.records.back()));
    EXPECT_TRUE(m_module.CanUnloadNow()) << "destroyed once the event ended";
    m_channel.records.clear();
  }
}

}  // namespace
}  // namespace UpdateTest
