// Whole update runs through the DLL: the stream of records the host receives
// (start, progress events and interval ticks, then success or failure) and
// the statistics the run writes, each compared with a table of what must
// come, in order.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "MessagePump.h"
#include "UpdateTestSupport.h"

namespace UpdateTest {
namespace {

using Brisa::VersionProgressRecord;
using Brisa::VersionUpdateInfoRecord;

constexpr DWORD kStart = 0x100;
constexpr DWORD kClose = 0x102;
constexpr DWORD kInfoSize = sizeof(VersionUpdateInfoRecord);
constexpr DWORD kEmptySize = sizeof(Brisa::EmptyRecord);
constexpr DWORD kFailSize = sizeof(Brisa::UpdateFailInfoRecord);

struct Progress {
  DWORD step;
  DWORD total;
  DWORD single;
  DWORD speed;
  ULONGLONG downloaded;
};

std::unique_ptr<VersionProgressRecord> MakeProgress(const Progress& p) {
  auto record = std::make_unique<VersionProgressRecord>();
  wcscpy(record->szItemName, L"data.pak");
  wcscpy(record->szVersionLabel, L"v1.1");
  wcscpy(record->szVersionKey, L"1.1");
  record->dwTotalSize = 3u << 20;
  record->ullRequiredSize = 5000;
  record->dwSpeed = p.speed;
  record->ullDownloaded = p.downloaded;
  record->dwTotalProgress = p.total;
  record->dwSingleProgress = p.single;
  record->dwStep = p.step;
  return record;
}

// A statistics write expected in a table: kind, field, scene, and the value
// (numbers) or text (strings) unless the table leaves it open.
struct ExpectedWrite {
  char kind;
  DWORD field;
  int scene;
  bool checkValue;
  DWORD value;
  const wchar_t* text;
};

void ExpectWrites(const std::vector<ReportWrite>& writes, const ExpectedWrite* expected, size_t count,
                  const char* context) {
  SCOPED_TRACE(context);
  const size_t common = writes.size() < count ? writes.size() : count;
  for (size_t i = 0; i < common; ++i) {
    const ReportWrite& write = writes[i];
    const ExpectedWrite& want = expected[i];
    EXPECT_EQ(want.kind, write.kind) << "write " << i;
    EXPECT_EQ(want.field, write.field) << "write " << i;
    EXPECT_EQ(want.scene, write.scene) << "write " << i;
    if (!want.checkValue) continue;
    if (want.kind == 'N')
      EXPECT_EQ(want.value, write.value) << "write " << i;
    else
      EXPECT_EQ(std::wstring(want.text), write.text) << "write " << i;
  }
  EXPECT_EQ(count, writes.size()) << "number of writes";
  for (size_t i = common; i < writes.size(); ++i)
    ADD_FAILURE() << "write " << i << " not expected: " << writes[i].kind << writes[i].field;
}
template <size_t N>
void ExpectWrites(const std::vector<ReportWrite>& writes, const ExpectedWrite (&expected)[N], const char* context) {
  ExpectWrites(writes, expected, N, context);
}

class UpdateRunRecordsTest : public UpdateComponentTest {
 protected:
  void Fire(const Progress& p) { Sink()->OnVersionUpdateInfo(MakeProgress(p).get()); }
  void Tick() { ASSERT_TRUE(m_factory.Tick()) << "the progress interval is not running"; }
};

TEST_F(UpdateRunRecordsTest, ASuccessfulRunSendsProgressThenSuccess) {
  m_factory.SetText(kUpdateName, L"main");
  m_factory.SetText(kResultText, L"ok");
  m_factory.SetText(kVersionText, L"1.1 full");
  CreateUpdate();
  m_factory.Take();
  ASSERT_EQ(1, Command(kStart));
  EXPECT_EQ(L"Interval.BeginInterval 2000 value=0", m_factory.TakeLine(L"Interval."));

  Fire({1, 10, 10, 2048, 1000});
  Tick();
  Fire({1, 100, 100, 4096, 3000000});
  Fire({2, 50, 50, 0, 3000000});
  Tick();
  Sink()->OnUpdateSuccess(nullptr, L"done");
  EXPECT_EQ(L"Interval.EndInterval", m_factory.TakeLine(L"Interval."));
  EXPECT_FALSE(m_factory.Tick());

  static const ExpectedRecord expected[] = {
      {0x10000104, "VERSIONUPDATEINFO", kInfoSize},  // step 1, 10
      {0x10000104, "VERSIONUPDATEINFO", kInfoSize},  // tick
      {0x10000107, "EMPTY", kEmptySize},             // download complete
      {0x10000104, "VERSIONUPDATEINFO", kInfoSize},  // step 1, 100
      {0x10000104, "VERSIONUPDATEINFO", kInfoSize},  // step 2, 50
      {0x10000104, "VERSIONUPDATEINFO", kInfoSize},  // tick
      {0x10000100, "EMPTY", kEmptySize},             // success
  };
  ExpectRecords(m_channel.records, expected, "successful run");
  ASSERT_EQ(7u, m_channel.records.size());
  // The displayed percentage: A = 10.00-10.09 weighted 0.9; then the whole
  // download (90); then half the install added (95). Ticks creep, never
  // crossing a whole percent.
  struct Shown {
    size_t record;
    WORD percent, total, step;
  } const shown[] = {{0, 9, 10, 1}, {1, 9, 10, 1}, {3, 90, 100, 1}, {4, 95, 50, 2}, {5, 95, 50, 2}};
  for (const Shown& s : shown) {
    SCOPED_TRACE(s.record);
    const std::string& record = m_channel.records[s.record];
    EXPECT_EQ(s.percent, FieldAt<WORD>(record, offsetof(VersionUpdateInfoRecord, wShownPercent)));
    EXPECT_EQ(s.total, FieldAt<WORD>(record, offsetof(VersionUpdateInfoRecord, wTotalProgress)));
    EXPECT_EQ(s.step, FieldAt<WORD>(record, offsetof(VersionUpdateInfoRecord, wStep)));
  }

  static const ExpectedWrite writes[] = {
      {'N', 0, 1, true, 31},                  // first start of the process
      {'N', 5, 1, true, 2},                   // 2048 bytes/s
      {'N', 4, 1, true, 0},                   // download time
      {'N', 6, 1, true, 0},                   // install time
      {'N', 5, 1, true, 4},                   // 4096 bytes/s
      {'N', 4, 1, false},
      {'N', 6, 1, false},
      {'N', 4, 1, false},                     // step 2: no speed
      {'N', 6, 1, false},
      {'S', 9, 1, true, 0, L"done"},          // the success text
      {'N', 2, 1, true, 3},                   // an ordinary update
      {'S', 3, 1, true, 0, L"Update to Version:1.1-v1.1;Result:"},
      {'S', 4, 1, true, 0, L"Update sequence:1.1:1.1 full;"},
      {'S', 7, 1, true, 0, L"N:main;S:3M;TS:4K;BS:2K;AS:3K;FTS:4K;FBS:2K;FAS:3K;P:95;LT:0s"},
      {'N', 14, 1, true, 3000000},            // downloaded
      {'S', 5, 1, true, 0, L"ok"},            // the updater's result text
      {'N', 16, 1, false},                    // the run's duration
      {'N', 15, 1, true, 1},
  };
  ExpectWrites(m_host.report.writes, writes, "successful run");
  EXPECT_EQ(0, m_factory.LiveUpdaters());
}

TEST_F(UpdateRunRecordsTest, AFailedRunSendsProgressThenTheFailure) {
  CreateUpdate();
  ASSERT_EQ(1, Command(kStart));
  Fire({1, 10, 10, 2048, 1000});
  Tick();
  m_listener.calls.clear();
  Sink()->OnUpdateFail(nullptr, 738197505, L"C:\\game\\data.pak");
  EXPECT_FALSE(m_factory.Tick()) << "the interval ended with the failure";

  static const ExpectedRecord expected[] = {
      {0x10000104, "VERSIONUPDATEINFO", kInfoSize},
      {0x10000104, "VERSIONUPDATEINFO", kInfoSize},
      {0x10000101, "UPDATEFAILINFO", kFailSize},
  };
  ExpectRecords(m_channel.records, expected, "failed run");
  ASSERT_EQ(3u, m_channel.records.size());
  EXPECT_EQ(738197505u, FieldAt<DWORD>(m_channel.records[2], offsetof(Brisa::UpdateFailInfoRecord, dwErrorCode)));

  static const ExpectedWrite writes[] = {
      {'N', 0, 1, true, 31},
      {'N', 5, 1, true, 2},
      {'N', 4, 1, true, 0},
      {'N', 6, 1, true, 0},
      {'N', 2, 0, true, 4},                   // failed, fixed scene 0
      {'N', 2, 1, true, 738197505},           // the code
      {'S', 7, 1, true, 0, L"N:;S:3M;TS:2K;BS:2K;AS:2K;FTS:2K;FBS:2K;FAS:2K;P:9;LT:0s"},
      {'N', 14, 1, true, 1000},
      {'N', 16, 1, false},
      {'N', 15, 1, true, 1},
  };
  ExpectWrites(m_host.report.writes, writes, "failed run");
  EXPECT_EQ(std::vector<std::wstring>{L"OnUpdateFail 738197505 C:\\game\\data.pak"}, m_listener.calls);
}

// The statistics line is written once per run: one already there is kept,
// and Stop files only the downloaded amount and the result text.
TEST_F(UpdateRunRecordsTest, AStatisticsLineAlreadyWrittenIsKept) {
  m_host.report.strings[7] = L"N:earlier";
  m_factory.SetText(kResultText, L"ok");
  CreateUpdate();
  ASSERT_EQ(1, Command(kStart));
  Fire({1, 10, 10, 2048, 1000});
  m_host.report.writes.clear();
  ASSERT_EQ(1, Command(kClose));
  static const ExpectedWrite writes[] = {
      {'N', 2, 1, true, 2},  // closed by the host
      {'N', 14, 1, true, 1000},
      {'S', 5, 1, true, 0, L"ok"},
      {'N', 16, 1, false},
      {'N', 15, 1, true, 1},
  };
  ExpectWrites(m_host.report.writes, writes, "close");
  EXPECT_EQ(L"N:earlier", m_host.report.strings[7]);
}

// A stall of the download (speed 0, then back) is filed in seconds by Stop,
// and a bottom speed never measured shows as 0K.
TEST_F(UpdateRunRecordsTest, NoMeasuredSpeedShowsZeroInTheStatisticsLine) {
  m_factory.SetText(kUpdateName, L"main");
  CreateUpdate();
  ASSERT_EQ(1, Command(kStart));
  Fire({1, 10, 10, 0, 0});
  ASSERT_EQ(1, Command(kClose));
  const auto line = m_host.report.WritesOf('S', 7);
  ASSERT_EQ(1u, line.size());
  EXPECT_EQ(L"N:main;S:3M;TS:0K;BS:0K;AS:0K;FTS:0K;FBS:0K;FAS:0K;P:9;LT:0s", line[0].text);
}

// The host may close only while the updater allows it: installing (step 2)
// below 100 percent of the current item it does not.
TEST_F(UpdateRunRecordsTest, CloseIsRefusedWhileTheInstallCannotBeCancelled) {
  CreateUpdate();
  ASSERT_EQ(1, Command(kStart));
  Fire({2, 40, 50, 0, 0});
  m_host.report.writes.clear();
  EXPECT_EQ(0, Command(kClose));
  EXPECT_EQ(1, m_factory.LiveUpdaters());
  EXPECT_TRUE(m_factory.Tick()) << "the interval still runs";
  EXPECT_TRUE(m_host.report.WritesOf('N', 2).empty());

  Fire({2, 45, 100, 0, 0});
  EXPECT_EQ(1, Command(kClose));
  EXPECT_EQ(0, m_factory.LiveUpdaters());
  EXPECT_FALSE(m_factory.Tick());
}

// The wait notice begun by the updater ends with the progress interval.
TEST_F(UpdateRunRecordsTest, TheWaitNoticeEndsWithTheInterval) {
  CreateUpdate();
  ASSERT_EQ(1, Command(kStart));
  Sink()->OnWaitNotice(0);
  ASSERT_EQ(1, Command(kClose));
  static const ExpectedRecord expected[] = {
      {0x1000010A, "EMPTY", kEmptySize},
      {0x1000010B, "EMPTY", kEmptySize},
  };
  ExpectRecords(m_channel.records, expected, "wait notice");
}

// With the stand-in factory's own interval the ticks come from the thread's
// message loop every 2000 ms.
TEST_F(UpdateRunRecordsTest, TheRealIntervalTicksThroughTheMessageLoop) {
  m_factory.UseRealInterval(true);
  CreateUpdate();
  ASSERT_EQ(1, Command(kStart));
  Fire({1, 10, 10, 2048, 1000});
  ASSERT_EQ(1u, m_channel.records.size());
  EXPECT_TRUE(PumpUntil([this] { return m_channel.records.size() >= 2; }, 4000));
  ASSERT_EQ(2u, m_channel.records.size());
  EXPECT_EQ(0x10000104u, EventIdOf(m_channel.records[1]));
  EXPECT_EQ(9u, FieldAt<WORD>(m_channel.records[1], offsetof(VersionUpdateInfoRecord, wShownPercent)));
}

}  // namespace
}  // namespace UpdateTest
