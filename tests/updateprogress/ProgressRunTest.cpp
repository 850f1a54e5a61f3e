// Progress through the DLL: the recording updater's progress events and the
// interval's ticks become "VERSIONUPDATEINFO" records on the channel, with
// their statistics writes, listener calls and log lines.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "UpdateTestSupport.h"

namespace UpdateTest {
namespace {

using Brisa::VersionProgressRecord;
using Brisa::VersionUpdateInfoRecord;

// StartRun sends this command first. The tests look only at what follows it.
constexpr DWORD kStart = 0x100;
constexpr DWORD kInfoSize = sizeof(VersionUpdateInfoRecord);
constexpr DWORD kEmptySize = sizeof(Brisa::EmptyRecord);

// N is deduced from the array, so the copy is bounded by the field's own length. A text of N or
// more characters fills the field and leaves no terminator.
template <size_t N>
void SetText(wchar_t (&field)[N], const std::wstring& text) {
  memset(field, 0, sizeof(field));
  wcsncpy(field, text.c_str(), N);
}

VersionProgressRecord Progress(DWORD step, DWORD total, DWORD speed = 0) {
  VersionProgressRecord record = {};
  record.dwStep = step;
  record.dwTotalProgress = total;
  record.dwSpeed = speed;
  return record;
}

// The outgoing record of a channel entry.
VersionUpdateInfoRecord InfoOf(const std::string& bytes) {
  VersionUpdateInfoRecord record = {};
  // The copy needs an exact size. An entry of another length comes back zeroed, so the caller's
  // field checks fail and nothing is read past its bytes.
  if (bytes.size() == sizeof(record)) memcpy(&record, bytes.data(), sizeof(record));
  return record;
}

class ProgressRunTest : public UpdateComponentTest {
 protected:
  // The configuration has to be written before CreateUpdate and the start command, so that the
  // component begins the run with it. An empty argument leaves the test game's configuration as
  // the fixture set it.
  void StartRun(const std::string& commonConfig = std::string()) {
    if (!commonConfig.empty()) WriteCommonConfig(m_game, commonConfig);
    CreateUpdate();
    ASSERT_EQ(1, Command(kStart));
    // Drops what the start itself produced, so the counts and indexes in the tests refer to
    // progress alone. The report's strings are not cleared here.
    m_channel.records.clear();
    m_listener.calls.clear();
    m_host.report.writes.clear();
    m_sink = Sink();
    ASSERT_NE(nullptr, m_sink);
  }

  // The number writes of the statistics record, as "N<field>=<value>".
  std::vector<std::string> NumberWrites() const {
    // Keeps the order of the writes and skips the other kinds, so a test can compare the whole
    // sequence at once.
    std::vector<std::string> writes;
    for (const ReportWrite& write : m_host.report.writes)
      if (write.kind == 'N') writes.push_back("N" + std::to_string(write.field) + "=" + std::to_string(write.value));
    return writes;
  }

  Brisa::IVersionUpdaterEvent* m_sink = nullptr;
};

TEST_F(ProgressRunTest, ARunsProgressEventsBecomeRecordsAndStatistics) {
  StartRun();
  VersionProgressRecord first = Progress(1, 10, 5000);
  first.dwValue0 = 42;
  first.dwTotalSize = 3 << 20;
  first.ullRequiredSize = 2 << 20;
  first.ullDownloaded = 1 << 20;
  SetText(first.szItemName, L"data1.pak");
  SetText(first.szVersionKey, L"1.0.1");
  SetText(first.szVersionLabel, L"Version 1.0.1");
  // This text is read when a version is recorded. It returns below as the second half of the
  // update sequence entry.
  m_factory.SetText(kVersionText, L"1.0.0->1.0.1");
  m_sink->OnVersionUpdateInfo(&first);
  m_sink->OnVersionUpdateInfo(&first);                   // the same key again: one version
  VersionProgressRecord silent = Progress(1, 100, 0);  // complete, no speed reported
  m_sink->OnVersionUpdateInfo(&silent);
  VersionProgressRecord install = Progress(2, 100);
  // Single and total progress are both 100 here, the state in which the install step is finished.
  install.dwSingleProgress = 100;
  m_sink->OnVersionUpdateInfo(&install);
  VersionProgressRecord other = Progress(3, 0);
  m_sink->OnVersionUpdateInfo(&other);
  m_sink->OnVersionUpdateInfo(nullptr);  // nothing at all

  // Five events that are not null give five info records. The third event also sends the empty
  // record ahead of its own, so the info records sit at indexes 0, 1, 3, 4 and 5.
  static const ExpectedRecord expected[] = {
      {0x10000104, "VERSIONUPDATEINFO", kInfoSize},
      {0x10000104, "VERSIONUPDATEINFO", kInfoSize},
      {0x10000107, "EMPTY", kEmptySize},  // the download is complete
      {0x10000104, "VERSIONUPDATEINFO", kInfoSize},
      {0x10000104, "VERSIONUPDATEINFO", kInfoSize},
      {0x10000104, "VERSIONUPDATEINFO", kInfoSize},
  };
  ExpectRecords(m_channel.records, expected, "progress events");
  // Stops the test on a wrong count, because the lines below index up to record 5.
  ASSERT_EQ(6u, m_channel.records.size());

  const VersionUpdateInfoRecord one = InfoOf(m_channel.records[0]);
  EXPECT_EQ(42u, one.dwValue0);
  EXPECT_EQ(3u << 20, one.dwTotalSize);
  // The event holds this amount in 64 bits and the record in 32. One MiB fits without loss.
  EXPECT_EQ(1u << 20, one.dwDownloaded);
  EXPECT_EQ(5000u, one.dwSpeed);
  EXPECT_STREQ("data1.pak", one.szItemName);  // ui type 1 by default
  EXPECT_STREQ("1.0.1", one.szVersionKey);
  EXPECT_STREQ("Version 1.0.1", one.szVersionLabel);
  EXPECT_EQ(1, one.wStep);
  EXPECT_EQ(10, one.wTotalProgress);
  // The generator is not scripted in this test, so the first share lies between 10.00 and 10.09.
  // Weighted by 0.9 that is 9.00 to 9.08, and the shown whole number is 9.
  EXPECT_GE(one.wShownPercent, 9);  // 10.0x * 0.9
  EXPECT_LE(one.wShownPercent, 10);
  EXPECT_EQ('%', one.szPercentText[strlen(one.szPercentText) - 1]);

  const VersionUpdateInfoRecord complete = InfoOf(m_channel.records[3]);
  EXPECT_EQ(5000u, complete.dwSpeed) << "a step-1 event without speed shows the last one";
  // The download share is 100 and the install share still 0: 100 * 0.9 + 0 * 0.1 = 90.
  EXPECT_EQ(90, complete.wShownPercent);
  EXPECT_STREQ("90.00%", complete.szPercentText);
  const VersionUpdateInfoRecord installed = InfoOf(m_channel.records[4]);
  // Both shares are full now: 100 * 0.9 + 100 * 0.1 = 100. At 100 the text changes to its form
  // without decimals.
  EXPECT_EQ(100, installed.wShownPercent);
  EXPECT_STREQ("100%", installed.szPercentText);
  const VersionUpdateInfoRecord step3 = InfoOf(m_channel.records[5]);
  // Step 3 has no share in the percentage, so its record carries zero and an empty text although
  // the run had reached 100.
  EXPECT_EQ(0, step3.wShownPercent);
  EXPECT_STREQ("", step3.szPercentText);

  // Statistics: the speed in KiB/s when at least 1,024 bytes/s, then both times.
  const std::vector<std::string> expectedWrites = {
      "N5=4", "N4=0", "N6=0",  // first event
      "N5=4", "N4=0", "N6=0",  // second
      "N5=4", "N4=0", "N6=0",  // the latched speed
      "N4=0", "N6=0",          // install: no speed
      "N4=0", "N6=0",          // step 3
  };
  // The speed is divided by 1,024 and cut: 5000 / 1024 = 4.88, written as 4. The third event
  // reports no speed but still writes 4, because the last measured speed stands in for it.
  EXPECT_EQ(expectedWrites, NumberWrites());
  for (const ReportWrite& write : m_host.report.writes) EXPECT_EQ(1, write.scene);

  // The listener hears every record, null excepted.
  EXPECT_EQ(5u, m_listener.calls.size());
  for (const std::wstring& call : m_listener.calls) EXPECT_EQ(0u, call.find(L"OnProgress")) << call;

  // The version went into the statistics texts of the run.
  m_update->ReportUpdateVersions();
  // The entry joins key and label with a dash. The first event came twice, yet the version is
  // listed once.
  EXPECT_EQ(L"Update to Version:1.0.1-Version 1.0.1;Result:", m_host.report.strings[3]);
  EXPECT_EQ(L"Update sequence:1.0.1:1.0.0->1.0.1;", m_host.report.strings[4]);

  const std::string log = ThisProcessLogText();
  EXPECT_NE(std::string::npos, log.find("Starategy:0 step:1 Singleprogress:0 \xe3\x80\x90TotalProcess:10\xe3\x80\x91GameID:7"));
  EXPECT_NE(std::string::npos, log.find("[Update][CUpdateUI::VersionUpdateInfo]Insert toupdate version : Version 1.0.1"));
  EXPECT_NE(std::string::npos,
            log.find("[Update][CUpdateUI::VersionUpdateInfo]Insert toupdate versionList : 1.0.0->1.0.1"));
  EXPECT_NE(std::string::npos, log.find("\xe5\x8d\x87\xe7\xba\xa7\xe8\xbf\x9b\xe5\xba\xa6 : 90"));  // 升级进度 : 90
  EXPECT_NE(std::string::npos,
            log.find("\xe4\xb8\x8b\xe8\xbd\xbd\xe8\xbf\x9b\xe5\xba\xa6 : 100.00, "));  // 下载进度 : 100.00,
}

TEST_F(ProgressRunTest, IntervalTicksResendTheLastEventWithACreptPercentage) {
  StartRun();
  VersionProgressRecord event = Progress(1, 40, 8000);
  SetText(event.szProjectText, L"Vexo");
  m_sink->OnVersionUpdateInfo(&event);
  ASSERT_EQ(1u, m_channel.records.size());
  // Tick fires the interval by hand, so the test does not wait for real time. It needs the
  // interval that the started run set up.
  ASSERT_TRUE(m_factory.Tick()) << "the progress interval is not running";
  static const ExpectedRecord expected[] = {
      {0x10000104, "VERSIONUPDATEINFO", kInfoSize},
      {0x10000104, "VERSIONUPDATEINFO", kInfoSize},
  };
  ExpectRecords(m_channel.records, expected, "event and tick");
  const VersionUpdateInfoRecord sent = InfoOf(m_channel.records[0]);
  const VersionUpdateInfoRecord ticked = InfoOf(m_channel.records[1]);
  EXPECT_EQ(8000u, ticked.dwSpeed);
  EXPECT_STREQ("Vexo", ticked.szProjectText);
  EXPECT_EQ(sent.wStep, ticked.wStep);
  // Only the displayed percentage creeps. The total that the event reported is sent again
  // unchanged.
  EXPECT_EQ(sent.wTotalProgress, ticked.wTotalProgress);
  // atof stops at the percent sign, so the texts compare as numbers. A tick may add nothing, hence
  // greater or equal.
  EXPECT_GE(atof(ticked.szPercentText), atof(sent.szPercentText));
  EXPECT_LT(atof(ticked.szPercentText), 36.9);  // 40.99 * 0.9 at most: never the next percent
  EXPECT_NE(std::string::npos, ThisProcessLogText().find("[Update][CUpdate::OnInterval]"));

}

TEST_F(ProgressRunTest, UiTypeZeroSendsUtf8Texts) {
  StartRun("<client><uitype>0</uitype></client>");
  VersionProgressRecord event = Progress(1, 10);
  SetText(event.szItemName, L"\u6570\u636e.pak");
  // One character more than the record's 128-byte field can hold beside its terminator. The check
  // below expects 127 of them.
  SetText(event.szVersionKey, std::wstring(128, L'k'));
  m_sink->OnVersionUpdateInfo(&event);
  ASSERT_EQ(1u, m_channel.records.size());
  const VersionUpdateInfoRecord record = InfoOf(m_channel.records[0]);
  // Each of the two Chinese characters takes three bytes in UTF-8, while the ASCII ending stays as
  // it is.
  EXPECT_STREQ("\xe6\x95\xb0\xe6\x8d\xae.pak", record.szItemName);
  EXPECT_EQ(std::string(127, 'k'), std::string(record.szVersionKey));
}

TEST_F(ProgressRunTest, WithoutChannelOnlyTheListenerSeesProgress) {
  StartRun();
  // The channel is removed only after the start, so the run itself begins as in the other tests.
  m_update->SetMessageChannel(nullptr);
  VersionProgressRecord event = Progress(1, 10, 5000);
  // A version is recorded only when its required size is above zero. With this value and a key
  // set, the missing channel is what keeps the version out.
  event.ullRequiredSize = 123456;
  SetText(event.szVersionKey, L"1.0.1");
  m_sink->OnVersionUpdateInfo(&event);
  EXPECT_EQ(1u, m_listener.calls.size());
  // Without a channel the statistics are skipped together with the record. The listener call does
  // not depend on either.
  EXPECT_TRUE(m_host.report.writes.empty());
  m_update->ReportUpdateVersions();
  EXPECT_EQ(L"Update to Version:Result:", m_host.report.strings[3]) << "no version recorded";
}

}  // namespace
}  // namespace UpdateTest
