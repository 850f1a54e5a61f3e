// The progress computation without a window: creeping shares, the displayed
// percentage and its text, speed, stall and time statistics, versions and
// the texts of the outgoing "VERSIONUPDATEINFO" record.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "update/UpdateProgress.h"

using Brisa::IntervalTickResult;
using Brisa::ProgressEventObserver;
using Brisa::UpdateProgress;
using Brisa::VersionProgressRecord;
using Brisa::VersionUpdateInfoRecord;

namespace {

// Random numbers the test chooses: the scripted ones first, then `after`.
std::vector<int> g_script;
// Position of the next scripted number. Script sets it back to 0.
size_t g_scriptIndex = 0;
int g_after = 0;
// Hands out the script in order and then repeats g_after without end. After Script({2, 2}) the
// calls return 2, 2, 0, 0 and so on.
int ScriptedRandom() { return g_scriptIndex < g_script.size() ? g_script[g_scriptIndex++] : g_after; }
// Replaces the whole script and rewinds it, so numbers left over from an earlier case cannot leak
// into the next one.
void Script(std::vector<int> numbers, int after = 0) {
  g_script = std::move(numbers);
  g_scriptIndex = 0;
  g_after = after;
}

// Everything the computation tells the component, as short lines.
class RecordingObserver : public ProgressEventObserver {
 public:
  void OnCancelAllowed(BOOL allowed) override { Add("cancel " + std::to_string(allowed)); }
  void OnDownloadTimeAdded(DWORD totalMs) override { Add("download time " + std::to_string(totalMs)); }
  void OnDownloadComplete() override { Add("download complete"); }
  void OnInstallTimeAdded(DWORD totalMs) override { Add("install time " + std::to_string(totalMs)); }
  // Both doubles are ignored. The text and the step are enough to tell the notices apart.
  void OnPercentComputed(double, double, const wchar_t* text, DWORD step) override {
    Add("percent " + Narrow(text) + " step " + std::to_string(step));
  }
  void OnToUpdateVersion(const wchar_t* label) override { Add("version " + Narrow(label)); }
  // The returned text becomes the sequence entry of the version being recorded. The added line is
  // how a test sees that a recording took place.
  std::wstring ReadUpdaterVersionText() override {
    Add("read version text");
    return versionText;
  }
  void OnUpdateSequenceEntry(const wchar_t* text) override { Add("sequence " + Narrow(text)); }
  // Keeps only the latest values and adds no line, so checks on the first or last line are not
  // disturbed by statistics.
  void OnStatistics(DWORD speed, DWORD downloadMs, DWORD installMs) override {
    lastSpeed = speed;
    lastDownloadMs = downloadMs;
    lastInstallMs = installMs;
  }
  void OnShownPercent(WORD shown) override { Add("shown " + std::to_string(shown)); }

  // Keeps the low byte of each character, which is exact for the ASCII texts used here and not a
  // conversion for others.
  static std::string Narrow(const wchar_t* text) {
    std::string out;
    for (const wchar_t* p = text; *p != L'\0'; ++p) out += static_cast<char>(*p);
    return out;
  }
  void Add(const std::string& line) { lines.push_back(line); }
  // Compares whole lines, so "download time 2000" does not match a line with another number.
  bool Saw(const std::string& line) const {
    for (const std::string& l : lines)
      if (l == line) return true;
    return false;
  }

  // In order of arrival. Tests read front() for the first notice of an event and back() for the
  // last, and clear the list where only the next event matters.
  std::vector<std::string> lines;
  std::wstring versionText = L"1.0.2";
  DWORD lastSpeed = 0, lastDownloadMs = 0, lastInstallMs = 0;
};

// Zeroes the field before copying at most N characters. A text that fills the field has no
// terminator, which the code under test has to cope with.
template <size_t N>
void SetText(wchar_t (&field)[N], const std::wstring& text) {
  memset(field, 0, sizeof(field));
  wcsncpy(field, text.c_str(), N);
}

class ProgressTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // With the scripted generator returning 0, a creep adds nothing. The shares stay at the
    // reported numbers and texts such as "20.00%" can be compared exactly.
    m_progress.m_pfnRandom = &ScriptedRandom;
    Script({}, 0);
    // The process-wide values as at module load, for runs of several cases
    // in one process.
    Brisa::g_szLastItemName[0] = L'\0';
    Brisa::g_fRunSpeedSamples = Brisa::g_fItemSpeedSamples = 0;
    Brisa::g_dwLastDownloadTick = Brisa::g_dwDownloadTimeMs = Brisa::g_dwStallStartTick = 0;
    // The largest unsigned 32-bit value, the same start value that the first test in this file
    // expects.
    Brisa::g_dwPrevSpeed = 4294967295u;
    Brisa::g_szLastVersionKey[0] = L'\0';
    // No percentage equals -1, so the start state cannot be mistaken for one already shown.
    Brisa::g_nLastShownPercent = -1;
  }

  // A progress record of one step.
  static VersionProgressRecord Event(DWORD step, DWORD total, DWORD speed = 0) {
    VersionProgressRecord record = {};
    record.dwStep = step;
    record.dwTotalProgress = total;
    record.dwSpeed = speed;
    return record;
  }

  // NoteItem comes first because it starts new item statistics when the name changes, and the
  // event's speed must then count for the new item. The result refers to the record that
  // m_progress holds, so read it before the next Apply. With the default time, repeated events are
  // zero milliseconds apart.
  const VersionUpdateInfoRecord& Apply(const VersionProgressRecord& record, DWORD now = 1000, int uiType = 1) {
    m_progress.NoteItem(record);
    m_progress.ApplyProgressEvent(record, now, uiType, m_observer);
    return *m_progress.m_pProgressRecord;
  }

  UpdateProgress m_progress;
  RecordingObserver m_observer;
};

TEST(UpdateProgress, StartsWithTheDocumentedValues) {
  UpdateProgress fresh;
  EXPECT_EQ(fresh.m_dDownloadWeight, 1.0);
  // The largest signed 32-bit value, so the first speed that counts is lower and becomes the
  // bottom.
  EXPECT_EQ(fresh.m_dwBottomSpeed, 2147483647u);
  EXPECT_EQ(fresh.m_dwItemBottomSpeed, 2147483647u);
  // There is no record until the first event or interval tick creates one.
  EXPECT_EQ(fresh.m_pProgressRecord, nullptr);
  // This value and the next are shared by the whole process, and this test does not use the
  // fixture that resets them. It has to run before a test that applies events.
  EXPECT_EQ(Brisa::g_dwPrevSpeed, 4294967295u);
  EXPECT_EQ(Brisa::g_nLastShownPercent, -1);
}

TEST_F(ProgressTest, CreepStaysWithinItsBounds) {
  // One call of Creep per case: the share, the kind of creep, the random number it may draw and
  // the share expected back.
  struct Case {
    double value;
    bool fine;
    int random;
    double expected;
  } cases[] = {
      {0.001, false, 9, 0.0},     // not above 0.001
      {0.0, true, 2, 0.0},
      {0.0011, false, 9, 0.0911},
      {10.0, false, 9, 10.09},    // coarse: + (r mod 10) / 100
      {10.0, false, 19, 10.09},
      {10.5, true, 5, 10.52},     // fine: + (r mod 3) / 100
      {10.98, true, 2, 10.99},    // a fine creep never crosses a whole percent
      {10.99, true, 1, 10.99},
      {10.979999999999999, true, 2, 10.99},  // rounding noise does not slip past x.99
      {10.999999999999998, true, 1, 10.999999999999998},  // and never steps back
      {99.95, false, 9, 100.0},   // never above 100
      {100.0, true, 2, 100.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.value << (c.fine ? " fine r=" : " coarse r=") << c.random);
    // A fresh script for each case, so a number that Creep did not draw is gone before the next
    // one.
    Script({c.random});
    // The tolerance absorbs the rounding of binary fractions and is still far smaller than the
    // 0.01 step of a creep.
    EXPECT_NEAR(m_progress.Creep(c.value, c.fine), c.expected, 1e-9);
  }
}

TEST_F(ProgressTest, RepeatedProgressCreepsWithoutReachingTheNextPercent) {
  m_progress.m_pfnRandom = &rand;  // the component's own generator
  // A fixed seed gives the same sequence on each run with the same C library.
  srand(12345);
  Apply(Event(1, 10));
  const double first = m_progress.m_dDownloadPercent;
  // The first event with a new total takes a coarse creep of 0.00 to 0.09.
  EXPECT_GE(first, 10.0);
  EXPECT_LE(first, 10.09 + 1e-9);
  double previous = first;
  // A fine creep adds 0.00, 0.01 or 0.02, about 0.01 on average. The way from 10.00 to 10.99 needs
  // about 100 of them, so 300 leave ample room.
  for (int i = 0; i < 300; ++i) {
    Apply(Event(1, 10));
    const double now = m_progress.m_dDownloadPercent;
    EXPECT_GE(now, previous);
    // 0.02 is the largest fine creep. A larger step would mean that a repeated total had been
    // treated as a new one.
    EXPECT_LE(now - previous, 0.02 + 1e-9);
    EXPECT_LT(now, 11.0);
    previous = now;
  }
  EXPECT_NEAR(previous, 10.99, 1e-9);  // 300 fine creeps reach the cap
  Apply(Event(1, 11));
  // A changed total replaces the crept share: it starts again from 11 with one coarse creep, not
  // from 10.99.
  EXPECT_GE(m_progress.m_dDownloadPercent, 11.0);
  EXPECT_LE(m_progress.m_dDownloadPercent, 11.09 + 1e-9);
}

TEST_F(ProgressTest, DisplayedPercentageAndItsText) {
  struct Case {
    double w, a, b, c, d;
    const wchar_t* text;
    WORD shown;
  } cases[] = {
      {0.9, 100, 50, 0, 0, L"95.00%", 95},  // downloaded, install halfway
      {0.9, 100, 100, 0, 0, L"100%", 100},  // the whole-number form at 100
      {0.5, 0, 0, 40, 0, L"20.00%", 20},
      {0.5, 0, 0, 100, 60, L"80.00%", 80},
      {0.9, 12.345, 0, 0, 0, L"11.11%", 11},
      {1.0, 0, 0, 0, 0, L"0.00%", 0},
  };
  // The sum is w * a + (1 - w) * b + w * c + (1 - w) * d. The first row gives 0.9 * 100 + 0.1 * 50
  // = 95, the fourth 0.5 * 100 + 0.5 * 60 = 80.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    m_progress.m_dDownloadWeight = c.w;
    m_progress.m_dDownloadPercent = c.a;
    m_progress.m_dInstallPercent = c.b;
    m_progress.m_dStage7Percent = c.c;
    m_progress.m_dStage8Percent = c.d;
    const double percent = m_progress.DisplayedPercent();
    wchar_t text[128];
    UpdateProgress::FormatPercentText(percent, text, 128);
    EXPECT_STREQ(text, c.text);
    // The cast cuts and does not round: 12.345 * 0.9 = 11.1105 shows as 11.
    EXPECT_EQ(static_cast<WORD>(static_cast<int>(percent)), c.shown);
  }
}

TEST_F(ProgressTest, StepsSevenAndEightMoveTheirProgressIntoTheirOwnShares) {
  // Fills the download and install shares first, so that the zeros expected after step 7 show they
  // were cleared.
  Apply(Event(1, 30));
  Apply(Event(2, 50));
  const VersionUpdateInfoRecord& seven = Apply(Event(7, 40));
  // Step 7 changes the weighting to halves, so its 40 percent count as 20 of the total.
  EXPECT_EQ(m_progress.m_dDownloadWeight, 0.5);
  EXPECT_NEAR(m_progress.m_dStage7Percent, 40.0, 1e-9);
  EXPECT_EQ(m_progress.m_dDownloadPercent, 0.0);
  EXPECT_EQ(m_progress.m_dInstallPercent, 0.0);
  EXPECT_STREQ(seven.szPercentText, "20.00%");
  EXPECT_EQ(seven.wShownPercent, 20);
  EXPECT_TRUE(m_observer.Saw("cancel 1"));

  // Step 8 leaves the share of step 7 where it stood and adds its own on top.
  const VersionUpdateInfoRecord& eight = Apply(Event(8, 60));
  EXPECT_NEAR(m_progress.m_dStage7Percent, 40.0, 1e-9);
  EXPECT_NEAR(m_progress.m_dStage8Percent, 60.0, 1e-9);
  EXPECT_STREQ(eight.szPercentText, "50.00%");  // 40 * 0.5 + 60 * 0.5

  // Back in step 1 both stage shares are dropped again.
  Apply(Event(1, 5));
  // Step 1 also brings back its own weighting, 0.9 for the download and 0.1 for the install.
  EXPECT_EQ(m_progress.m_dDownloadWeight, 0.9);
  EXPECT_EQ(m_progress.m_dStage7Percent, 0.0);
  EXPECT_EQ(m_progress.m_dStage8Percent, 0.0);
}

TEST_F(ProgressTest, OtherStepsSendZeroAndNoText) {
  // Leaves a download share of 40 behind, which the steps in the loop must not touch.
  Apply(Event(1, 40));
  // Steps 1, 2, 7 and 8 are left out because they move shares of their own. Step 5 is used in the
  // test of the cancel permission.
  for (DWORD step : {0u, 3u, 4u, 6u, 9u, 10u, 11u}) {
    SCOPED_TRACE(step);
    m_observer.lines.clear();
    const VersionUpdateInfoRecord& record = Apply(Event(step, 70));
    EXPECT_EQ(record.wShownPercent, 0);
    EXPECT_EQ(record.szPercentText[0], '\0');
    EXPECT_EQ(record.wTotalProgress, 70);
    EXPECT_EQ(record.wStep, step);
    EXPECT_NEAR(m_progress.m_dDownloadPercent, 40.0, 1e-9);  // the shares are kept
    // The flag follows the current event: it is set for step 10 and must be clear again for step
    // 11.
    EXPECT_EQ(m_progress.m_bStep10Seen, step == 10 ? TRUE : FALSE);
    // The shown percentage is the last notice of an event, even when it is zero.
    EXPECT_EQ(m_observer.lines.back(), "shown 0");
  }
}

TEST_F(ProgressTest, ZeroSpeedShowsTheLastMeasuredSpeed) {
  VersionProgressRecord measured = Event(1, 10, 5000);
  // A second value that is kept together with the speed. Its later return shows that both were
  // remembered.
  measured.dwSpeed2 = 77;
  EXPECT_EQ(Apply(measured).dwSpeed, 5000u);

  VersionProgressRecord silent = Event(1, 10, 0);
  silent.dwSpeed2 = 0;
  const VersionUpdateInfoRecord& shown = Apply(silent);
  // A step-1 event with speed 0 takes both values from the last measured event.
  EXPECT_EQ(shown.dwSpeed, 5000u);
  EXPECT_EQ(shown.dwSpeed2, 77u);
  // The statistics receive the remembered speed too, not the reported zero.
  EXPECT_EQ(m_observer.lastSpeed, 5000u);

  // Only step 1 latches and carries the second value.
  VersionProgressRecord install = Event(2, 10, 0);
  install.dwSpeed2 = 5;
  const VersionUpdateInfoRecord& other = Apply(install);
  EXPECT_EQ(other.dwSpeed, 0u);
  EXPECT_EQ(other.dwSpeed2, 0u);
}

TEST_F(ProgressTest, SlowSpeedsNeverLowerTheBottomNorCountInTheAverage) {
  // The limit is exclusive: 1024 does not count and 1025 does. 4096, 1025 and 8192 remain as
  // samples.
  for (DWORD speed : {4096u, 1024u, 500u, 1025u, 8192u}) Apply(Event(1, 10, speed));
  // The top has no such limit, as the object with slow speeds only shows below with 1024.
  EXPECT_EQ(m_progress.m_dwTopSpeed, 8192u);
  EXPECT_EQ(m_progress.m_dwBottomSpeed, 1025u);
  EXPECT_EQ(m_progress.m_dwItemBottomSpeed, 1025u);
  // (4096 + 1025 + 8192) / 3 in single precision, cut to an integer
  EXPECT_NEAR(static_cast<double>(m_progress.m_dwAvgSpeed), 4437.0, 1.0);
  // The number of counted samples, kept as a float and shared by the process. Two of the five
  // speeds were left out.
  EXPECT_EQ(Brisa::g_fRunSpeedSamples, 3.0f);

  // A separate object, so its top, bottom and average start fresh. It is fed without NoteItem.
  UpdateProgress slowOnly;
  slowOnly.m_pfnRandom = &ScriptedRandom;
  for (DWORD speed : {1024u, 100u}) {
    VersionProgressRecord record = Event(1, 10, speed);
    slowOnly.ApplyProgressEvent(record, 1000, 1, m_observer);
  }
  // Neither speed is above 1024, so the bottom keeps its start value and the average stays 0.
  EXPECT_EQ(slowOnly.m_dwBottomSpeed, 2147483647u);
  EXPECT_EQ(slowOnly.m_dwAvgSpeed, 0u);
  EXPECT_EQ(slowOnly.m_dwTopSpeed, 1024u);
}

TEST_F(ProgressTest, ANewItemStartsItsOwnSpeedStatistics) {
  VersionProgressRecord first = Event(1, 10, 9000);
  SetText(first.szItemName, L"data1.pak");
  Apply(first);
  VersionProgressRecord second = Event(1, 20, 2000);
  SetText(second.szItemName, L"data2.pak");
  Apply(second);
  // The run keeps 9000 from the first item, while the item values hold only what was measured
  // since the name changed.
  EXPECT_EQ(m_progress.m_dwTopSpeed, 9000u);
  EXPECT_EQ(m_progress.m_dwItemTopSpeed, 2000u);
  EXPECT_EQ(m_progress.m_dwItemBottomSpeed, 2000u);
  EXPECT_EQ(m_progress.m_dwItemAvgSpeed, 2000u);
  EXPECT_EQ(m_progress.m_dwBottomSpeed, 2000u);
  EXPECT_EQ(std::wstring(Brisa::g_szLastItemName), L"data2.pak");
  // The same name again keeps them.
  second.dwSpeed = 4000;
  Apply(second);
  EXPECT_EQ(m_progress.m_dwItemTopSpeed, 4000u);
  // 4000 raises the item's top but is no new minimum, so 2000 stays. Had the repeated name reset
  // the item, the bottom would be 4000.
  EXPECT_EQ(m_progress.m_dwItemBottomSpeed, 2000u);
}

TEST_F(ProgressTest, TheLongestStallIsKept) {
  Apply(Event(1, 10, 2000), 1000);
  Apply(Event(1, 10, 0), 2000);  // stall begins
  Apply(Event(1, 10, 0), 8000);
  Apply(Event(1, 11, 3000), 14000);
  // The stall runs from the first event without speed to the next one with speed: 14000 - 2000 =
  // 12000. The second silent event at 8000 does not restart it.
  EXPECT_EQ(m_progress.m_dwLongestStallMs, 12000u);
  Apply(Event(1, 11, 0), 15000);  // a shorter one later does not replace it
  Apply(Event(1, 12, 3000), 18000);
  // This stall lasted 18000 - 15000 = 3000 ms, less than the one already kept.
  EXPECT_EQ(m_progress.m_dwLongestStallMs, 12000u);
  Apply(Event(1, 12, 0), 20000);  // a longer one does
  Apply(Event(1, 13, 3000), 40000);
  // 40000 - 20000 = 20000 ms, which replaces 12000.
  EXPECT_EQ(m_progress.m_dwLongestStallMs, 20000u);
}

// Time is added per pair of neighbouring events. A gap that is too long adds nothing but still
// moves the clock, so counting goes on from the later event.
TEST_F(ProgressTest, DownloadAndInstallTimeCountOnlyShortGaps) {
  Apply(Event(1, 10, 2000), 1000);  // the first event only starts the clock
  Apply(Event(1, 20, 2000), 3000);
  Apply(Event(1, 30, 2000), 14000);  // 11 s gap: not counted
  Apply(Event(1, 40, 2000), 15000);
  // 1000 to 3000 adds 2000, the gap to 14000 is dropped, and 14000 to 15000 adds 1000.
  EXPECT_EQ(Brisa::g_dwDownloadTimeMs, 3000u);
  EXPECT_TRUE(m_observer.Saw("download time 2000"));
  EXPECT_TRUE(m_observer.Saw("download time 3000"));
  Apply(Event(1, 96, 2000), 16000);  // at 95 % and more the time stands still
  EXPECT_EQ(Brisa::g_dwDownloadTimeMs, 3000u);

  Apply(Event(2, 0), 20000);   // zero progress does not start the install clock
  Apply(Event(2, 5), 21000);
  Apply(Event(2, 6), 23000);
  Apply(Event(2, 7), 40000);   // long gap
  Apply(Event(2, 8), 40500);
  // The clock starts at 21000. The step to 23000 adds 2000, the gap to 40000 is dropped, and the
  // last step adds 500.
  EXPECT_EQ(m_progress.m_dwInstallTimeMs, 2500u);
  EXPECT_EQ(m_observer.lastInstallMs, 2500u);
  EXPECT_EQ(m_observer.lastDownloadMs, 3000u);
}

TEST_F(ProgressTest, InstallStepStartsAtItsReportedProgressAndAllowsCancelOnlyAtItsEnd) {
  Apply(Event(2, 5));
  // With a random number of 0 the creep adds nothing, so the share equals the reported 5.
  EXPECT_NEAR(m_progress.m_dInstallPercent, 5.0, 1e-9);
  // The cancel notice precedes the other notices of the event.
  EXPECT_EQ(m_observer.lines.front(), "cancel 0");
  VersionProgressRecord done = Event(2, 100);
  // The finished state has both numbers at 100. The first event, with 5 and 0, withdrew the
  // permission.
  done.dwSingleProgress = 100;
  m_observer.lines.clear();
  Apply(done);
  EXPECT_EQ(m_observer.lines.front(), "cancel 1");
  EXPECT_EQ(m_progress.m_dInstallPercent, 100.0);
}

TEST_F(ProgressTest, CancelPermissionAndDownloadCompleteNotices) {
  VersionProgressRecord strategySix = Event(1, 50);
  // An ordinary step-1 event with strategy 6 must not give the cancel permission.
  strategySix.dwStrategy = 6;
  Apply(strategySix);
  EXPECT_FALSE(m_observer.Saw("cancel 1"));
  // A step-5 event with strategy 0 does give it.
  Apply(Event(5, 50));
  EXPECT_TRUE(m_observer.Saw("cancel 1"));

  m_observer.lines.clear();
  Apply(Event(5, 100));  // only step 1 reports a complete download
  EXPECT_FALSE(m_observer.Saw("download complete"));
  Apply(Event(1, 100));
  EXPECT_TRUE(m_observer.Saw("download complete"));
}

TEST_F(ProgressTest, TheShownPercentageTickMovesOnlyWhenThePercentageChanges) {
  Apply(Event(1, 10), 1000);
  EXPECT_EQ(m_progress.m_dwShownPercent, 9u);  // 10 * 0.9
  // The tick is the time at which the shown value last changed. An event that leaves 9 in place,
  // as the one at 2000 does, must not renew it.
  EXPECT_EQ(m_progress.m_dwShownPercentTick, 1000u);
  Apply(Event(1, 10), 2000);
  EXPECT_EQ(m_progress.m_dwShownPercentTick, 1000u);
  Apply(Event(1, 20), 3000);
  EXPECT_EQ(m_progress.m_dwShownPercent, 18u);  // 20 * 0.9
  EXPECT_EQ(m_progress.m_dwShownPercentTick, 3000u);
}

TEST_F(ProgressTest, TheRecordCarriesTheEventsNumbers) {
  VersionProgressRecord in = Event(1, 42, 3000);
  in.dwValue0 = 0xABCD;
  in.dwTotalSize = 1234567;
  // Set above 32 bits on purpose. The record keeps the low half, so 0x100000002 arrives as 2 and
  // the downloaded amount below as 3.
  in.ullRequiredSize = 0x100000002ull;
  in.ullDownloaded = 0x200000003ull;
  in.dwSingleProgress = 77;
  in.dwStrategy = 4;
  const VersionUpdateInfoRecord& out = Apply(in);
  EXPECT_EQ(out.dwEventId, 0x10000104u);
  EXPECT_STREQ(out.szKind, "VERSIONUPDATEINFO");
  EXPECT_EQ(out.dwValue0, 0xABCDu);
  EXPECT_EQ(out.dwTotalSize, 1234567u);
  EXPECT_EQ(out.dwRequiredSize, 2u);
  EXPECT_EQ(out.dwDownloaded, 3u);
  EXPECT_EQ(out.wTotalProgress, 42);
  EXPECT_EQ(out.wStep, 1);
  EXPECT_EQ(out.wStrategy, 4);
  EXPECT_EQ(out.wShownPercent, 37);  // 42 * 0.9 = 37.8
  EXPECT_STREQ(out.szPercentText, "37.80%");
  // Nothing beyond the named fields.
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&out);
  // Checks each byte from this offset to the end of the record and stops at the first one that is
  // not zero.
  for (size_t i = 1638; i < sizeof(out); ++i) ASSERT_EQ(bytes[i], 0) << i;
}

TEST_F(ProgressTest, AVersionIsRecordedOncePerKey) {
  struct Case {
    const wchar_t* key;
    const wchar_t* label;
    ULONGLONG required;
    bool recorded;
  } cases[] = {
      {L"v1", L"Version 1", 100, true},
      {L" V1 ", L"Version 1 again", 100, false},  // same key after trimming, ignoring case
      {L"v2", L"Version 2", 0, false},             // nothing to install
      {L"v2", L"Version 2", 5, true},
      {L"v1", L"Version 1 late", 5, true},         // differs from the last key: logged, map keeps the first
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    // Cleared for each case, so the check after Apply speaks of this event alone.
    m_observer.lines.clear();
    // Step 3 with no progress, which shows that recording a version does not depend on a running
    // download.
    VersionProgressRecord in = Event(3, 0);
    SetText(in.szVersionKey, c.key);
    SetText(in.szVersionLabel, c.label);
    in.ullRequiredSize = c.required;
    Apply(in);
    EXPECT_EQ(m_observer.Saw("read version text"), c.recorded);
  }
  // Four events carry a key with something to install, but " V1 " and the late "v1" fall on the
  // first entry, so two remain.
  ASSERT_EQ(m_progress.m_toUpdateVersions.size(), 2u);
  EXPECT_EQ(m_progress.m_toUpdateVersions[L"v1"], L"Version 1");
  EXPECT_EQ(m_progress.m_toUpdateVersions[L"v2"], L"Version 2");
  // The value is the text read from the updater at recording time, here the observer's default,
  // and not the event's label.
  EXPECT_EQ(m_progress.m_updateSequence[L"v1"], L"1.0.2");
  EXPECT_FALSE(m_observer.Saw("sequence 1.0.2"));  // the late v1 was already in the sequence
  // Set by the first recorded version and not replaced by later labels.
  EXPECT_STREQ(m_progress.m_szFirstVersionLabel, L"Version 1");
}

TEST_F(ProgressTest, TextsFollowTheUiType) {
  const std::wstring key128(128, L'k');
  VersionProgressRecord in = Event(1, 10);
  SetText(in.szItemName, L"data\u6570.pak");
  SetText(in.szSecondText, L"\u66f4\u65b0");  // two characters of code page 936
  SetText(in.szVersionLabel, L"first label");
  SetText(in.szVersionKey, key128);
  SetText(in.szProjectText, L"Vexo");

  // ui type 0: UTF-8, cut to the field size minus one byte.
  const VersionUpdateInfoRecord& utf8 = Apply(in, 1000, 0);
  EXPECT_STREQ(utf8.szItemName, "data\xe6\x95\xb0.pak");
  EXPECT_STREQ(utf8.szSecondText, "\xe6\x9b\xb4\xe6\x96\xb0");
  EXPECT_STREQ(utf8.szVersionLabel, "first label");
  EXPECT_EQ(std::string(utf8.szVersionKey), std::string(127, 'k'));
  EXPECT_STREQ(utf8.szProjectText, "Vexo");

  // ui type 1: code page 936 only when it fits; the label is the run's first one.
  SetText(in.szVersionLabel, L"second label");
  // The event now carries "second label", yet the record must show the first one, which was
  // remembered in the Apply above.
  const VersionUpdateInfoRecord& narrow = Apply(in, 2000, 1);
  EXPECT_STREQ(narrow.szSecondText, "\xb8\xfc\xd0\xc2");
  EXPECT_STREQ(narrow.szVersionLabel, "first label");
  EXPECT_EQ(narrow.szVersionKey[0], '\0');  // 128 characters do not fit 128 bytes
  EXPECT_STREQ(narrow.szProjectText, "Vexo");
  SetText(in.szVersionKey, std::wstring(127, L'k'));
  // 127 single-byte characters and the terminator fill the 128 bytes exactly.
  EXPECT_EQ(std::string(Apply(in, 3000, 1).szVersionKey), std::string(127, 'k'));
  // 64 characters of two bytes each and the terminator do not fit either.
  SetText(in.szVersionKey, std::wstring(64, L'\u66f4'));
  // 64 * 2 + 1 = 129 bytes, one too many. This conversion leaves the field empty instead of
  // cutting the text.
  EXPECT_EQ(Apply(in, 4000, 1).szVersionKey[0], '\0');

  // any other ui type: no texts
  const VersionUpdateInfoRecord& none = Apply(in, 5000, 2);
  // The same event gave texts for types 0 and 1, so these empty fields also show that nothing is
  // left from the previous Apply.
  EXPECT_EQ(none.szItemName[0], '\0');
  EXPECT_EQ(none.szSecondText[0], '\0');
  EXPECT_EQ(none.szVersionLabel[0], '\0');
  EXPECT_EQ(none.szProjectText[0], '\0');
}

TEST_F(ProgressTest, TextsAreCutBetweenCharactersAndNeverReadPastTheirField) {
  VersionProgressRecord in = Event(1, 10);
  // A label that fills its field with no terminator, followed by the key.
  for (wchar_t& c : in.szVersionLabel) c = L'\u00e9';  // two bytes in UTF-8
  SetText(in.szVersionKey, L"KEY");
  const VersionUpdateInfoRecord& out = Apply(in, 1000, 0);
  const std::string label(out.szVersionLabel);
  // 127 bytes are usable beside the terminator. 63 characters take 126, and a 64th would need 128.
  EXPECT_EQ(label.size(), 126u);  // 63 whole characters, not 127 bytes with half of one
  // The key follows the label in the event, so a read past the unterminated label would bring
  // "KEY" into the text.
  EXPECT_EQ(label.find("KEY"), std::string::npos);
  EXPECT_STREQ(out.szVersionKey, "KEY");

  // An item name that fills all 260 characters is shown cut, but never
  // becomes the remembered item.
  for (wchar_t& c : in.szItemName) c = L'x';
  const VersionUpdateInfoRecord& item = Apply(in, 2000, 1);
  EXPECT_EQ(std::string(item.szItemName), std::string(260, 'x'));
  // Apply runs NoteItem on this name as well. The remembered name stays empty because the field
  // has no terminator.
  EXPECT_EQ(Brisa::g_szLastItemName[0], L'\0');
}

TEST_F(ProgressTest, IntervalTicksCreepTheSharesAndKeepTheEventsFields) {
  VersionProgressRecord in = Event(2, 50, 0);
  in.dwTotalSize = 999;
  SetText(in.szProjectText, L"Vexo");
  Apply(in);
  // Set by hand after the event, so that one tick meets a full, a partial and an empty share
  // together.
  m_progress.m_dDownloadPercent = 100.0;  // a full share stays
  m_progress.m_dStage7Percent = 0.0;      // an empty one too
  const double install = m_progress.m_dInstallPercent;
  // Both numbers are 2, so the install share gains 0.02 whichever of them it draws.
  Script({2, 2});
  const IntervalTickResult tick = m_progress.ApplyIntervalTick();
  EXPECT_EQ(m_progress.m_dDownloadPercent, 100.0);
  EXPECT_NEAR(m_progress.m_dInstallPercent, install + 0.02, 1e-9);
  EXPECT_EQ(m_progress.m_dStage7Percent, 0.0);
  // A tick has no event of its own and reports the step of the last one.
  EXPECT_EQ(tick.wStep, 2);
  const VersionUpdateInfoRecord& record = *m_progress.m_pProgressRecord;
  EXPECT_EQ(record.dwTotalSize, 999u);
  EXPECT_STREQ(record.szProjectText, "Vexo");
  EXPECT_EQ(record.wShownPercent, tick.wShownPercent);
  EXPECT_EQ(std::string(record.szPercentText), RecordingObserver::Narrow(tick.szPercentText));
  EXPECT_EQ(tick.wShownPercent, 95);           // 100 * 0.9 + 0.1 * 50.02
  // At the event the download share was still 0, so 0.1 * 50 = 5 was shown. The tick sends 95 but
  // leaves this value alone.
  EXPECT_EQ(m_progress.m_dwShownPercent, 5u);  // only events change it: 0.1 * 50

  // A tick without an earlier event must create the record itself, with id and kind filled in.
  // Empty shares do not creep, so the text stays at zero.
  UpdateProgress fresh;
  const IntervalTickResult first = fresh.ApplyIntervalTick();
  ASSERT_NE(fresh.m_pProgressRecord, nullptr);
  EXPECT_EQ(fresh.m_pProgressRecord->dwEventId, 0x10000104u);
  EXPECT_STREQ(fresh.m_pProgressRecord->szKind, "VERSIONUPDATEINFO");
  EXPECT_STREQ(first.szPercentText, L"0.00%");
}

TEST(RepairProgressRecord, CarriesOnlyThePercentAndStepEleven) {
  VersionUpdateInfoRecord record;
  // Starts from a nonzero pattern, so a byte that the fill leaves unwritten is found by the scan
  // at the end.
  memset(&record, 0xCC, sizeof(record));
  Brisa::FillRepairProgressRecord(&record, 37);
  EXPECT_EQ(record.dwEventId, 0x10000104u);
  EXPECT_STREQ(record.szKind, "VERSIONUPDATEINFO");
  EXPECT_EQ(record.wShownPercent, 37);
  EXPECT_EQ(record.wStep, 11);
  // Clears the fields that are meant to be set. After that the whole record has to be zero.
  record.wShownPercent = 0;
  record.wStep = 0;
  record.dwEventId = 0;
  memset(record.szKind, 0, sizeof(record.szKind));
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&record);
  for (size_t i = 0; i < sizeof(record); ++i) ASSERT_EQ(bytes[i], 0) << i;
}

}  // namespace
