#include "update/UpdateProgress.h"

#include <cmath>
#include <cstring>
#include <cwchar>
#include <memory>
#include <string>

#include "update/NarrowFields.h"
#include "util/EmptyClass.h"
#include "util/FixedBuffer.h"
#include "util/StringManipulate.h"

namespace Brisa {

wchar_t g_szLastItemName[260] = {};
float g_fRunSpeedSamples = 0;
float g_fItemSpeedSamples = 0;
// 0 means that no step-1 event has been seen, so the first one sets the starting point and adds no
// time.
DWORD g_dwLastDownloadTick = 0;
DWORD g_dwDownloadTimeMs = 0;
// The start value is nonzero, so a first report without speed opens a stall at that moment instead
// of looking like the continuation of one.
DWORD g_dwPrevSpeed = 4294967295u;
DWORD g_dwStallStartTick = 0;
wchar_t g_szLastVersionKey[260] = {};
// -1 equals no percentage, so the first event stamps m_dwShownPercentTick even when it shows 0.
int g_nLastShownPercent = -1;

namespace {

// The steps by their role in P = A*w + (1-w)*B + C*w + (1-w)*D.
constexpr DWORD kStepDownload = 1;        // advances A; counts download time, speeds and stalls
constexpr DWORD kStepInstall = 2;         // advances B
constexpr DWORD kStepDownloadShare = 5;   // advances A only
constexpr DWORD kStepIntoShareC = 7;      // advances A and moves it into C
constexpr DWORD kStepIntoShareD = 8;      // advances A and moves it into D
constexpr DWORD kStepWatchedByStop = 10;  // noted for the statistics Stop writes
constexpr DWORD kStrategyNotCancelable = 6;  // its download steps leave the cancel permission as it is
constexpr double kDownloadWeight = 0.9;      // w while A and B are reported
constexpr double kFinalSharesWeight = 0.5;   // w once C and D are reported
constexpr double kStartedSharePercent = 0.01;  // A once anything was downloaded
constexpr double kDownloadTimeCountedBelowPercent = 95.0;
constexpr DWORD kInstallShareTakenUpTo = 9;  // B takes a total progress of 1-9 as reported
constexpr DWORD kSpeedCountedAbove = 1024;  // slower samples are not averaged nor kept as bottom
constexpr DWORD kTimeGapLimitMs = 10000;     // longer gaps between events are not counted as time
constexpr int kUiTypeUtf8 = 0;
constexpr int kUiTypeNarrow = 1;

bool IsDownloadShareStep(DWORD step) {
  return step == kStepDownload || step == kStepDownloadShare || step == kStepIntoShareC || step == kStepIntoShareD;
}

bool IsProgressStep(DWORD step) { return IsDownloadShareStep(step) || step == kStepInstall; }

// avg * n / (n + 1) + s / (n + 1) in single precision.
DWORD RunningAverage(DWORD average, DWORD sample, float samples) {
  // With average 3000 from 2 samples, a new 6000 gives 3000 * 2 / 3 + 6000 / 3 = 4000. With 0
  // samples the old average drops out and the sample itself is the result.
  const float next = static_cast<float>(average) * samples / (samples + 1.0f) +
                     static_cast<float>(sample) / (samples + 1.0f);
  return static_cast<DWORD>(next);
}

void WritePercentText(VersionUpdateInfoRecord* record, const wchar_t* text) {
  memset(record->szPercentText, 0, sizeof(record->szPercentText));
  // The last byte is left out of the copy and stays zero from the memset, which keeps the text
  // terminated.
  CopyNarrowCut(text, CP_ACP, record->szPercentText, sizeof(record->szPercentText) - 1);
}

// The whole part of the percentage, agreeing with its text: (1 - 0.9) * 50
// is 4.999999999999999 in binary floating point and is shown as 5.
WORD TruncatedPercent(double percent) { return static_cast<WORD>(static_cast<int>(percent + 1e-9)); }

}  // namespace

double UpdateProgress::Creep(double value, bool fine) const {
  // A share that has not started stays at 0 instead of creeping. The negated comparison also
  // catches a value that is not a number.
  if (!(value > 0.001)) return 0.0;
  const unsigned random = static_cast<unsigned>(m_pfnRandom());
  double result;
  if (fine) {
    // Never across a whole percent: at most x.99. Compared with the cap
    // itself, so rounding noise (x.97 + 0.02 = x.9999...) cannot pass it and
    // make the next creep step back.
    result = value + static_cast<double>(random % 3) / 100.0;
    const double cap = std::trunc(value) + 0.99;
    // From 41.98 a step of 0.02 would reach 42.00 and is held at 41.99. A value already at or past
    // the cap is returned unchanged, so a fine creep does not go backwards.
    if (result > cap) result = cap > value ? cap : value;
  } else {
    result = value + static_cast<double>(random % 10) / 100.0;
  }
  return result > 100.0 ? 100.0 : result;
}

double UpdateProgress::Advance(double share, DWORD reported) const {
  if (std::fabs(std::trunc(share) - static_cast<double>(reported)) < 0.001) return Creep(share, true);
  return Creep(static_cast<double>(reported), false);
}

// At w = 0.9 a download of 50 shows 45; once it has reached 100, an install share of 50 shows 90 +
// 5 = 95. At w = 0.5, C = 100 and D = 50 show 75. Unused shares must be 0, or they would be added
// on top.
double UpdateProgress::DisplayedPercent() const {
  const double w = m_dDownloadWeight;
  return m_dDownloadPercent * w + (1 - w) * m_dInstallPercent + m_dStage7Percent * w + (1 - w) * m_dStage8Percent;
}

void UpdateProgress::FormatPercentText(double percent, wchar_t* text, size_t capacity) {
  if (text == nullptr || capacity == 0) return;
  text[0] = L'\0';
  if (percent < 100.0) {
    _snwprintf(text, capacity - 1, L"%.2f%%", percent);
  } else {
    _snwprintf(text, capacity - 1, L"%d%%", 100);
  }
  // _snwprintf writes no terminator when the text fills the space it was given, so one is set
  // here.
  text[capacity - 1] = L'\0';
}

// The object owns the record and reuses the same memory for later events, so callers must not free
// the pointer or treat it as a snapshot.
VersionUpdateInfoRecord* UpdateProgress::EnsureRecord() {
  if (!m_pProgressRecord) {
    m_pProgressRecord = std::make_unique<VersionUpdateInfoRecord>();  // value-initialised: all zero
  }
  return m_pProgressRecord.get();
}

void UpdateProgress::NoteItem(const VersionProgressRecord& progress) {
  const std::wstring itemName = FieldText(progress.szItemName);
  if (itemName == FieldText(g_szLastItemName)) return;
  CopyIfFitsElseUntouched(g_szLastItemName, itemName);
  m_dwItemTopSpeed = 0;
  // The unmeasured value is the largest one used, so the first counted sample below it becomes the
  // new bottom. The run-wide speeds are left alone.
  m_dwItemBottomSpeed = kBottomSpeedUnmeasured;
  m_dwItemAvgSpeed = 0;
  g_fItemSpeedSamples = 0;
}

void UpdateProgress::ApplyProgressEvent(const VersionProgressRecord& progress, DWORD now, int uiType,
                                        ProgressEventObserver& observer) {
  VersionUpdateInfoRecord* record = EnsureRecord();
  memset(record, 0, sizeof(*record));
  record->dwEventId = kVersionUpdateInfoEvent;
  strncpy(record->szKind, kVersionUpdateInfoKind, sizeof(record->szKind) - 1);
  record->dwValue0 = progress.dwValue0;

  const std::wstring label = FieldText(progress.szVersionLabel);
  if (m_szFirstVersionLabel[0] == L'\0' && !label.empty()) CopyIfFitsElseUntouched(m_szFirstVersionLabel, label);
  WriteRecordTexts(progress, uiType, record);

  record->dwTotalSize = progress.dwTotalSize;
  record->dwRequiredSize = static_cast<DWORD>(progress.ullRequiredSize);
  record->dwDownloaded = static_cast<DWORD>(progress.ullDownloaded);
  const DWORD step = progress.dwStep;
  m_bStep10Seen = (step == kStepWatchedByStop);
  const DWORD speed = WriteRecordSpeeds(progress, record);
  record->wStep = static_cast<WORD>(step);
  record->wStrategy = static_cast<WORD>(progress.dwStrategy);

  // The weight w of the displayed percentage.
  if (step == kStepIntoShareC || step == kStepIntoShareD) {
    m_dDownloadWeight = kFinalSharesWeight;
    observer.OnCancelAllowed(TRUE);
  } else {
    m_dDownloadWeight = kDownloadWeight;
  }
  if (IsDownloadShareStep(step)) AdvanceDownloadShare(progress, speed, now, observer);
  if (step == kStepInstall) AdvanceInstallShare(progress, now, observer);

  double percent = 0;
  if (IsProgressStep(step)) {
    percent = DisplayedPercent();
    wchar_t text[kPercentTextChars];
    FormatPercentText(percent, text, kPercentTextChars);
    WritePercentText(record, text);
    observer.OnPercentComputed(m_dDownloadPercent, m_dInstallPercent, text, step);
  }
  NoteVersion(progress, label, observer);
  observer.OnStatistics(speed, g_dwDownloadTimeMs, m_dwInstallTimeMs);

  const WORD shown = TruncatedPercent(percent);
  record->wShownPercent = shown;
  record->wTotalProgress = static_cast<WORD>(progress.dwTotalProgress);
  observer.OnShownPercent(shown);
  m_dwShownPercent = shown;
  if (static_cast<int>(shown) != g_nLastShownPercent) {
    g_nLastShownPercent = shown;
    m_dwShownPercentTick = now;
  }
}

// The texts by ui type: 0 UTF-8, 1 ANSI (the item name) and code page 936
// (the rest, left empty when they do not fit), other types none.
void UpdateProgress::WriteRecordTexts(const VersionProgressRecord& progress, int uiType,
                                      VersionUpdateInfoRecord* record) const {
  const std::wstring key = FieldText(progress.szVersionKey);
  if (uiType == kUiTypeUtf8) {
    CopyNarrowCut(FieldText(progress.szItemName), CP_UTF8, record->szItemName, sizeof(record->szItemName) - 1);
    CopyNarrowCut(FieldText(progress.szSecondText), CP_UTF8, record->szSecondText, sizeof(record->szSecondText) - 1);
    CopyNarrowCut(FieldText(progress.szVersionLabel), CP_UTF8, record->szVersionLabel,
                  sizeof(record->szVersionLabel) - 1);
    CopyNarrowCut(key, CP_UTF8, record->szVersionKey, sizeof(record->szVersionKey) - 1);
    CopyNarrowCut(FieldText(progress.szProjectText), CP_UTF8, record->szProjectText, sizeof(record->szProjectText) - 1);
  } else if (uiType == kUiTypeNarrow) {
    CopyNarrowCut(FieldText(progress.szItemName), CP_ACP, record->szItemName, sizeof(record->szItemName) - 1);
    CopyNarrowIfFits(FieldText(progress.szSecondText), kCodePageChinese, record->szSecondText,
                     sizeof(record->szSecondText));
    CopyNarrowIfFits(FieldText(m_szFirstVersionLabel), kCodePageChinese, record->szVersionLabel,
                     sizeof(record->szVersionLabel));
    CopyNarrowIfFits(key, kCodePageChinese, record->szVersionKey, sizeof(record->szVersionKey));
    CopyNarrowIfFits(FieldText(progress.szProjectText), kCodePageChinese, record->szProjectText,
                     sizeof(record->szProjectText));
  }
}

// The outgoing speed: a download report without speed shows the last
// measured one.
DWORD UpdateProgress::WriteRecordSpeeds(const VersionProgressRecord& progress, VersionUpdateInfoRecord* record) {
  if (progress.dwStep != kStepDownload) {
    record->dwSpeed = progress.dwSpeed;
  } else if (progress.dwSpeed == 0) {
    record->dwSpeed = m_dwLatchedSpeed;
    record->dwSpeed2 = m_dwLatchedSpeed2;
  } else {
    record->dwSpeed = m_dwLatchedSpeed = progress.dwSpeed;
    record->dwSpeed2 = m_dwLatchedSpeed2 = progress.dwSpeed2;
  }
  return record->dwSpeed;
}

// Share A, moved into C or D by the steps that fold it there; a download
// report also counts download time, speeds and stalls.
void UpdateProgress::AdvanceDownloadShare(const VersionProgressRecord& progress, DWORD speed, DWORD now,
                                          ProgressEventObserver& observer) {
  const DWORD step = progress.dwStep;
  const DWORD totalProgress = progress.dwTotalProgress;
  if (progress.dwStrategy != kStrategyNotCancelable) observer.OnCancelAllowed(TRUE);
  if (progress.ullDownloaded != 0 && m_dDownloadPercent < kStartedSharePercent)
    m_dDownloadPercent = kStartedSharePercent;
  m_dDownloadPercent = Advance(m_dDownloadPercent, totalProgress);
  if (step == kStepIntoShareC || step == kStepIntoShareD) {
    (step == kStepIntoShareC ? m_dStage7Percent : m_dStage8Percent) = m_dDownloadPercent;
    m_dDownloadPercent = 0;
    m_dInstallPercent = 0;
  }
  if (step != kStepDownload) return;
  m_dStage7Percent = 0;
  m_dStage8Percent = 0;
  if (g_dwLastDownloadTick != 0 && m_dDownloadPercent < kDownloadTimeCountedBelowPercent &&
      now - g_dwLastDownloadTick < kTimeGapLimitMs) {
    g_dwDownloadTimeMs += now - g_dwLastDownloadTick;
    observer.OnDownloadTimeAdded(g_dwDownloadTimeMs);
  }
  NoteSpeed(speed);
  NoteStall(progress.dwSpeed, now);
  g_dwLastDownloadTick = now;
  if (totalProgress == 100) observer.OnDownloadComplete();
}

void UpdateProgress::NoteSpeed(DWORD speed) {
  if (speed > m_dwTopSpeed) m_dwTopSpeed = speed;
  if (speed > m_dwItemTopSpeed) m_dwItemTopSpeed = speed;
  if (speed <= kSpeedCountedAbove) return;
  if (speed < m_dwBottomSpeed) m_dwBottomSpeed = speed;
  if (speed < m_dwItemBottomSpeed) m_dwItemBottomSpeed = speed;
  m_dwAvgSpeed = RunningAverage(m_dwAvgSpeed, speed, g_fRunSpeedSamples);
  m_dwItemAvgSpeed = RunningAverage(m_dwItemAvgSpeed, speed, g_fItemSpeedSamples);
  g_fRunSpeedSamples += 1.0f;
  g_fItemSpeedSamples += 1.0f;
}

// A stall is the time the updater itself reported no speed; the shown
// (latched) speed would hide every stall after the first measurement.
void UpdateProgress::NoteStall(DWORD reportedSpeed, DWORD now) {
  if (reportedSpeed != 0 && g_dwPrevSpeed == 0) {
    const DWORD stall = now - g_dwStallStartTick;
    if (stall > m_dwLongestStallMs) m_dwLongestStallMs = stall;
  } else if (reportedSpeed == 0 && g_dwPrevSpeed != 0) {
    g_dwStallStartTick = now;
  }
  g_dwPrevSpeed = reportedSpeed;
}

// Share B, and the install time.
void UpdateProgress::AdvanceInstallShare(const VersionProgressRecord& progress, DWORD now,
                                         ProgressEventObserver& observer) {
  const DWORD totalProgress = progress.dwTotalProgress;
  observer.OnCancelAllowed(progress.dwSingleProgress == 100 ? TRUE : FALSE);
  m_dStage7Percent = 0;
  m_dStage8Percent = 0;
  if (totalProgress >= 1 && totalProgress <= kInstallShareTakenUpTo) m_dInstallPercent = totalProgress;
  m_dInstallPercent = Advance(m_dInstallPercent, totalProgress);
  if (m_dwLastInstallTick != 0 && totalProgress != 0 && now - m_dwLastInstallTick < kTimeGapLimitMs) {
    m_dwInstallTimeMs += now - m_dwLastInstallTick;
    observer.OnInstallTimeAdded(m_dwInstallTimeMs);
  }
  if (totalProgress != 0) m_dwLastInstallTick = now;
}

// A version key not seen last: its label and the updater's version text.
void UpdateProgress::NoteVersion(const VersionProgressRecord& progress, const std::wstring& label,
                                 ProgressEventObserver& observer) {
  const std::wstring key = FieldText(progress.szVersionKey);
  if (EmptyClass::EqualsTrimmedNoCase(key.c_str(), g_szLastVersionKey) ||
      progress.ullRequiredSize == 0)
    return;
  if (m_toUpdateVersions.find(key) == m_toUpdateVersions.end()) m_toUpdateVersions.emplace(key, label);
  observer.OnToUpdateVersion(label.c_str());
  const std::wstring versionText = observer.ReadUpdaterVersionText();
  if (m_updateSequence.find(key) == m_updateSequence.end()) {
    m_updateSequence.emplace(key, versionText);
    observer.OnUpdateSequenceEntry(versionText.c_str());
  }
  CopyIfFitsElseUntouched(g_szLastVersionKey, key);
}

IntervalTickResult UpdateProgress::ApplyIntervalTick() {
  VersionUpdateInfoRecord* record = EnsureRecord();
  record->dwEventId = kVersionUpdateInfoEvent;
  memset(record->szKind, 0, sizeof(record->szKind));
  strncpy(record->szKind, kVersionUpdateInfoKind, sizeof(record->szKind) - 1);

  for (double* share : {&m_dDownloadPercent, &m_dInstallPercent, &m_dStage7Percent, &m_dStage8Percent}) {
    if (100.0 - *share > 0.01 && *share > 0.001) *share = Creep(*share, true);
  }

  IntervalTickResult result;
  const double percent = DisplayedPercent();
  FormatPercentText(percent, result.szPercentText, kPercentTextChars);
  WritePercentText(record, result.szPercentText);
  result.dDownloadPercent = m_dDownloadPercent;
  result.dInstallPercent = m_dInstallPercent;
  result.wStep = record->wStep;
  result.wShownPercent = TruncatedPercent(percent);
  record->wShownPercent = result.wShownPercent;
  return result;
}

void FillRepairProgressRecord(VersionUpdateInfoRecord* record, WORD percent) {
  memset(record, 0, sizeof(*record));
  record->dwEventId = kVersionUpdateInfoEvent;
  strncpy(record->szKind, kVersionUpdateInfoKind, sizeof(record->szKind) - 1);
  record->wShownPercent = percent;
  record->wStep = 11;
}

}  // namespace Brisa
