#pragma once
// The progress state of an update run and its computation: the updater
// reports whole percents per step; this object turns them into a displayed
// percentage that creeps forward smoothly between reports and combines a
// download share (A, and C for step 7) with an install share (B, and D for
// step 8), keeps speed, stall and timing statistics, records the versions
// being installed and fills the "VERSIONUPDATEINFO" record for the host.
//
// The object knows no window, channel, log or statistics record: the update
// component (CUpdate holds one as m_progress) passes the current tick and
// the configured ui type in, and hears what happened through a
// ProgressEventObserver, in the order it happens. The process-wide values
// (g_...) are shared by every update component of the module without a lock;
// everything runs on the host's user-interface thread.
#include <windows.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "vexo/UpdateProgressRecords.h"

namespace Brisa {

constexpr DWORD kBottomSpeedUnmeasured = 2147483647;  // 0x7FFFFFFF
constexpr DWORD kDownloadCompleteEventId = 0x10000107;  // step 1 reaching total progress 100
constexpr size_t kPercentTextChars = 128;

// Process-wide progress values: one set for the module's life.
extern wchar_t g_szLastItemName[260];
extern float g_fRunSpeedSamples;
extern float g_fItemSpeedSamples;
extern DWORD g_dwLastDownloadTick;
extern DWORD g_dwDownloadTimeMs;
extern DWORD g_dwPrevSpeed;        // starts at 4294967295
extern DWORD g_dwStallStartTick;
extern wchar_t g_szLastVersionKey[260];
extern int g_nLastShownPercent;    // starts at -1

// What a progress event does beyond the object's own state, told to the
// component in the order of the computation. Every callback has a do-nothing
// default.
class ProgressEventObserver {
 public:
  virtual ~ProgressEventObserver() = default;
  // The cancel permission changed (it is CUpdate's m_bCancelAllowed).
  virtual void OnCancelAllowed(BOOL allowed) {}
  // Download time grew; totalMs is the new g_dwDownloadTimeMs.
  virtual void OnDownloadTimeAdded(DWORD totalMs) {}
  // Step 1 reached total progress 100.
  virtual void OnDownloadComplete() {}
  // Install time grew; totalMs is the new m_dwInstallTimeMs.
  virtual void OnInstallTimeAdded(DWORD totalMs) {}
  // The displayed percentage of a progress step was computed.
  virtual void OnPercentComputed(double downloadPercent, double installPercent, const wchar_t* percentText,
                                 DWORD step) {}
  // A new version key was seen: its label (inserted unless already present).
  virtual void OnToUpdateVersion(const wchar_t* label) {}
  // The updater's version text for the new key (GetUpdaterVersionText).
  virtual std::wstring ReadUpdaterVersionText() { return std::wstring(); }
  // The key entered the update sequence with this version text.
  virtual void OnUpdateSequenceEntry(const wchar_t* versionText) {}
  // Statistics of this event: the outgoing speed and both accumulated times.
  virtual void OnStatistics(DWORD speed, DWORD downloadTimeMs, DWORD installTimeMs) {}
  // The displayed percentage written into the record.
  virtual void OnShownPercent(WORD shownPercent) {}
};

// What an interval tick computed, for the component's log lines.
struct IntervalTickResult {
  double dDownloadPercent = 0;
  double dInstallPercent = 0;
  wchar_t szPercentText[kPercentTextChars] = {};
  WORD wStep = 0;
  WORD wShownPercent = 0;
};

class UpdateProgress {
 public:
  // A source of non-negative random numbers; the C runtime's rand() unless a
  // test injects another (the component seeds rand() at construction).
  using RandomSource = int (*)();

  UpdateProgress() = default;
  UpdateProgress(const UpdateProgress&) = delete;
  UpdateProgress& operator=(const UpdateProgress&) = delete;

  // value moved forward by 0.00-0.09 (coarse) or 0.00-0.02 without crossing
  // a whole percent (fine); 0 for a value not above 0.001; at most 100.
  double Creep(double value, bool fine) const;
  // The share crept finely while its whole part equals the reported
  // progress, otherwise restarted coarsely from the reported progress.
  double Advance(double share, DWORD reported) const;
  // P = A*w + (1-w)*B + C*w + (1-w)*D with w the download weight.
  double DisplayedPercent() const;
  // "%.2f%%" of the percentage below 100, else "100%", into text (128 chars).
  static void FormatPercentText(double percent, wchar_t* text, size_t capacity);

  // The item name of a progress record: a new one (exact comparison with
  // g_szLastItemName) starts new per-item speed statistics. Runs for every
  // progress record, with or without a message channel.
  void NoteItem(const VersionProgressRecord& progress);

  // One progress event turned into the outgoing record (m_pProgressRecord,
  // rebuilt from zero): texts by uiType (0 UTF-8, 1 ANSI/code page 936,
  // other values no texts), speeds and their statistics, shares, versions,
  // the displayed percentage. now is the current tick count.
  void ApplyProgressEvent(const VersionProgressRecord& progress, DWORD now, int uiType,
                          ProgressEventObserver& observer);

  // One interval tick: the shares creep finely, the record (kept from the
  // last event; created zeroed when there was none) gets a new percentage.
  // m_dwShownPercent is not changed.
  IntervalTickResult ApplyIntervalTick();

  // The outgoing record, created zero-filled on first use.
  VersionUpdateInfoRecord* EnsureRecord();

 private:
  // The parts of ApplyProgressEvent, in its order.
  void WriteRecordTexts(const VersionProgressRecord& progress, int uiType, VersionUpdateInfoRecord* record) const;
  DWORD WriteRecordSpeeds(const VersionProgressRecord& progress, VersionUpdateInfoRecord* record);
  void AdvanceDownloadShare(const VersionProgressRecord& progress, DWORD speed, DWORD now,
                            ProgressEventObserver& observer);
  void NoteSpeed(DWORD speed);
  void NoteStall(DWORD reportedSpeed, DWORD now);
  void AdvanceInstallShare(const VersionProgressRecord& progress, DWORD now, ProgressEventObserver& observer);
  void NoteVersion(const VersionProgressRecord& progress, const std::wstring& label, ProgressEventObserver& observer);

 public:

  RandomSource m_pfnRandom = &rand;

  // Run state (names as the component's statistics read them).
  DWORD m_dwUpdaterStartTick = 0;  // set when the updater was started
  DWORD m_dwLastInstallTick = 0;   // last install event with nonzero progress
  DWORD m_dwInstallTimeMs = 0;
  BYTE m_bPreDownload = 0;         // the run is a pre-download
  BOOL m_bStep10Seen = 0;          // the last progress event was step 10 (read by Stop)
  double m_dDownloadWeight = 1.0;  // w
  std::map<std::wstring, std::wstring> m_toUpdateVersions;  // version key -> version label
  std::map<std::wstring, std::wstring> m_updateSequence;    // version key -> updater's version text
  double m_dDownloadPercent = 0;   // A
  double m_dInstallPercent = 0;    // B
  double m_dStage7Percent = 0;     // C
  double m_dStage8Percent = 0;     // D
  DWORD m_dwTopSpeed = 0;
  DWORD m_dwBottomSpeed = kBottomSpeedUnmeasured;
  DWORD m_dwAvgSpeed = 0;
  DWORD m_dwItemTopSpeed = 0;
  DWORD m_dwItemBottomSpeed = kBottomSpeedUnmeasured;
  DWORD m_dwItemAvgSpeed = 0;
  DWORD m_dwShownPercent = 0;      // last displayed percentage of a progress event
  DWORD m_dwShownPercentTick = 0;  // when it last changed
  DWORD m_dwLongestStallMs = 0;    // longest time the download speed stayed 0
  wchar_t m_szFirstVersionLabel[260] = {};
  std::unique_ptr<VersionUpdateInfoRecord> m_pProgressRecord;  // null until first used
  DWORD m_dwLatchedSpeed = 0;      // last nonzero step-1 speeds
  DWORD m_dwLatchedSpeed2 = 0;
};

// A zero-filled "VERSIONUPDATEINFO" record carrying only a repair
// percentage (step 11).
void FillRepairProgressRecord(VersionUpdateInfoRecord* record, WORD percent);

}  // namespace Brisa
