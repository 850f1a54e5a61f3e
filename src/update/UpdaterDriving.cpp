// Driving the outside version updater: its creation and configuration, the
// two ways of starting it, its stop with the statistics line, the version
// texts of the statistics record, and the IUpdate operations that forward
// to it.
#include <cstring>
#include <cwchar>
#include <string>

#include "update/Update.h"
#include "util/FixedBuffer.h"
#include "vexo/ComponentIds.h"

namespace Brisa {

namespace {

// Texts of the updater passed on to the statistics record are bounded:
// a longer one is not passed at all.
constexpr size_t kUpdaterTextChars = 1024;
// Also the size of the update name, so a long name can use up the room of the fields that follow
// it in the line.
constexpr DWORD kStatisticsLineChars = 260;
// Speeds above this count as not measured: 2147483647 is shown as 0, and 2147483646 is still shown
// as a speed.
constexpr DWORD kUnmeasuredBottomSpeedAbove = 2147483646;
constexpr int kFixedFirstScene = 1;

// These four keys alone make two items equal for MergeVersionList. Items that differ in anything
// else count as the same, and the stored one wins.
bool SameItem(const VersionItem& a, const VersionItem& b) {
  return a.dwKey48 == b.dwKey48 && a.dwKey52 == b.dwKey52 && a.wKey56 == b.wKey56 && a.dwKey60 == b.dwKey60;
}

// A text of a fixed field of a host record: up to its first zero or the field's end.
std::wstring FieldText(const wchar_t* field, size_t capacity) {
  // The bounded length keeps the read inside a field that is filled to its last character and has
  // no zero.
  return std::wstring(field, wcsnlen(field, capacity));
}

}  // namespace

void CUpdate::SetUpdateListener(IUpdateListener* listener) { m_pListener = listener; }

int CUpdate::CreateUpdater() {
  _CallStackCounter guard(this);
  // The updater takes the 64-bit id in two halves: 0x100000002 becomes low 2 and high 1.
  const DWORD gameIdLow = static_cast<DWORD>(m_ullGameId);
  const DWORD gameIdHigh = static_cast<DWORD>(m_ullGameId >> 32);
  // An existing updater is kept and not initialised again, but the connection settings and the
  // game id below are sent to it on every call.
  if (m_pVersionUpdater == nullptr) {
    CreateBrisaComponent<ICommonVersionUpdater>(&m_pVersionUpdater, kCommonVersionUpdaterId, nullptr);
    if (m_pVersionUpdater != nullptr) {
      m_pVersionUpdater->Initialize(m_szGameDir, gameIdLow, gameIdHigh, 0);
      if (m_dwOrbWorkMode != 0) {
        LogTrace(L"[Update][CUpdate::CreateUpdater]SetOrbWorkMode(%d)", m_dwOrbWorkMode);
        m_pVersionUpdater->SetOrbWorkMode(m_dwOrbWorkMode, 0);
      }
      // The sink is added after initialisation and the work mode, so events reach this object only
      // from an updater that has both.
      m_pVersionUpdater->AddEventSink(static_cast<IVersionUpdaterEvent*>(this), 0);
    }
  }
  if (m_pHost != nullptr && m_pVersionUpdater != nullptr) PassConnectionSettings();
  GameIdTransmission(gameIdLow, gameIdHigh);
  return m_pVersionUpdater != nullptr ? 1 : 0;
}

// Uses the host and the updater without testing them, so both must exist. CreateUpdater checks
// this before the call.
void CUpdate::PassConnectionSettings() {
  memset(&m_connectionSettings, 0, sizeof(m_connectionSettings));
  m_pHost->GetConnectionSettings(&m_connectionSettings);
  // Kept signed so that a negative choice fails the range test instead of turning into a huge
  // index.
  const LONG chosen = m_connectionSettings.nChosenEntry;
  if (chosen >= 0 && chosen < static_cast<LONG>(_countof(m_connectionSettings.entries))) {
    const ConnectionEntry& entry = m_connectionSettings.entries[chosen];
    if (entry.szName[0] != L'\0' && entry.wPort > 0) {
      // The pointer leads into m_connectionSettings, a member, so the entry outlives this call.
      // Its content changes with the next PassConnectionSettings.
      m_pVersionUpdater->SetConnectionSettings(&entry);
      return;
    }
  }
  // Settings that name no usable entry are not kept.
  memset(&m_connectionSettings, 0, sizeof(m_connectionSettings));
}

void CUpdate::ReleaseUpdater() {
  if (m_pVersionUpdater == nullptr) return;
  // The cast must match the one in CreateUpdater: with several base classes, the address of the
  // interface can differ from that of the object. The sink goes first, while the pointer is still
  // valid.
  m_pVersionUpdater->RemoveEventSink(static_cast<IVersionUpdaterEvent*>(this));
  ReleaseBrisaComponent(&m_pVersionUpdater);
}

void CUpdate::ResetRunState(bool preDownload) {
  m_progress.m_bPreDownload = preDownload ? 1 : 0;
  m_progress.m_toUpdateVersions.clear();
  m_progress.m_updateSequence.clear();
  m_bUpdateFailed = 0;
  m_failure.Clear();
  if (!preDownload) memset(&m_versionData, 0, sizeof(m_versionData));
}

int CUpdate::StartUpdate(DWORD a1, DWORD a2, DWORD a3, DWORD a4, DWORD a5, DWORD a6, DWORD a7, DWORD a8, DWORD a9,
                         DWORD a10, DWORD a11, DWORD a12, DWORD a13, DWORD a14, DWORD a15) {
  ResetRunState(false);
  if (m_pVersionUpdater != nullptr) Term();
  m_dwRunStartTick = m_environment.TickCount();
  m_bRunOpen = 1;
  CreateUpdater();
  if (m_pVersionUpdater == nullptr) return 0;

  m_pVersionUpdater->SetExternalContinue(m_bExternalContinue != 0);
  if (m_dwMinFreeDisk == 0) m_dwMinFreeDisk = kDefaultMinFreeDisk;
  if (HasFreeDiskSpace(m_dwMinFreeDisk)) {
    const int started =
        m_pVersionUpdater->UpdateVersion(a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, 0, 0, a14, a15 & 0xFF, 0, 0);
    m_progress.m_dwUpdaterStartTick = m_environment.TickCount();
    return started;
  }

  ReleaseUpdater();
  // The seventh start value is the caller's failure record.
  if (UpdateFailureRecord* failure = reinterpret_cast<UpdateFailureRecord*>(static_cast<UINT_PTR>(a7))) {
    failure->dwValue = 0;
    failure->dwErrorCode = kDiskSpaceShortError;
  }
  return 0;
}

bool CUpdate::PreDownload(DWORD value, UpdateFailureRecord* failure) {
  LogTrace(L"[CUpdate][CUpdate::PreDownload]");
  ResetRunState(true);
  if (m_pVersionUpdater != nullptr) Term();
  m_dwRunStartTick = m_environment.TickCount();
  m_bRunOpen = 1;
  CreateUpdater();
  if (m_pVersionUpdater == nullptr) LogError(L"[CUpdate][CUpdate::PreDownload]CreateUpdater failed");

  if (m_dwMinFreeDisk == 0) m_dwMinFreeDisk = kDefaultMinFreeDisk;
  if (HasFreeDiskSpace(m_dwMinFreeDisk)) {
    LogTrace(L"[CUpdate][CUpdate::PreDownload]call PreDownload of VersionUpdater");
    bool started = false;
    if (m_pVersionUpdater != nullptr) started = m_pVersionUpdater->PreDownload(value);
    m_progress.m_dwUpdaterStartTick = m_environment.TickCount();
    return started;
  }

  if (m_pVersionUpdater != nullptr) {
    LogTrace(L"[CUpdate][CUpdate::PreDownload]ReleaseBrisaComponent");
    ReleaseUpdater();
  }
  if (failure != nullptr) {
    failure->dwValue = 0;
    failure->dwErrorCode = kDiskSpaceShortError;
  }
  return false;
}

void CUpdate::Stop() {
  if (m_pVersionUpdater == nullptr || m_pReport == nullptr) return;
  VersionUpdateInfoRecord* progress = m_progress.m_pProgressRecord.get();

  wchar_t written[kStatisticsLineChars] = {};
  m_pReport->GetString(7, written, kStatisticsLineChars, kFixedFirstScene);
  written[kStatisticsLineChars - 1] = L'\0';
  if (progress != nullptr && IsBlankText(written)) {
    wchar_t updateName[kStatisticsLineChars] = {};
    m_pVersionUpdater->GetUpdateName(updateName, kStatisticsLineChars);
    updateName[kStatisticsLineChars - 1] = L'\0';
    // A bottom speed never measured shows as 0; the stored value stays
    // unmeasured so that the next run measures its own.
    auto shown = [](DWORD bottom) { return bottom > kUnmeasuredBottomSpeedAbove ? 0 : bottom; };
    const DWORD now = m_environment.TickCount();
    const DWORD unchangedSeconds =
        m_progress.m_dwShownPercentTick != 0 ? (now - m_progress.m_dwShownPercentTick) / 1000 : 0;
    wchar_t line[kStatisticsLineChars] = {};
    FormatText(line, kStatisticsLineChars, TRUE,
               L"N:%s;S:%dM;TS:%dK;BS:%dK;AS:%dK;FTS:%dK;FBS:%dK;FAS:%dK;P:%d;LT:%ds", updateName,
               static_cast<int>(progress->dwTotalSize >> 20), static_cast<int>(m_progress.m_dwTopSpeed >> 10),
               static_cast<int>(shown(m_progress.m_dwBottomSpeed) >> 10),
               static_cast<int>(m_progress.m_dwAvgSpeed >> 10), static_cast<int>(m_progress.m_dwItemTopSpeed >> 10),
               static_cast<int>(shown(m_progress.m_dwItemBottomSpeed) >> 10),
               static_cast<int>(m_progress.m_dwItemAvgSpeed >> 10), static_cast<int>(m_progress.m_dwShownPercent),
               static_cast<int>(unchangedSeconds));
    m_pReport->SetString(7, line, m_nReportScene);
    LogTrace(L"[Update][CUpdate::Stop]UpdateInfo:%s", line);
    if (m_progress.m_bStep10Seen) m_pReport->SetNumber(19, 4, m_nReportScene);
  }
  if (progress != nullptr) m_pReport->SetNumber(14, progress->dwDownloaded, m_nReportScene);

  const wchar_t* resultText = m_pVersionUpdater->GetResultText();
  if (!IsBlankText(resultText) && wcsnlen(resultText, kUpdaterTextChars) < kUpdaterTextChars)
    m_pReport->SetString(5, resultText, m_nReportScene);

  if (m_progress.m_dwLongestStallMs != 0) {
    m_pReport->SetNumber(7, m_progress.m_dwLongestStallMs / 1000, m_nReportScene);
    m_progress.m_dwLongestStallMs = 0;
  }
  if (progress != nullptr) memset(progress, 0, sizeof(*progress));
}

void CUpdate::ReportUpdateVersions() {
  if (m_pReport == nullptr) return;
  m_pReport->SetNumber(2, m_bBackgroundUpdate ? 1 : 3, m_nReportScene);

  std::wstring toVersion = L"Update to Version:";
  // Each pair is joined with a dash and closed with a semicolon: "1.0" and "1.1" give "Update to
  // Version:1.0-1.1;Result:" before the entries are added.
  for (const auto& version : m_progress.m_toUpdateVersions) toVersion += version.first + L"-" + version.second + L";";
  toVersion += L"Result:";
  m_pReport->BeginEntries();
  ReportEntry entry = {};
  for (BOOL delivered = m_pReport->FirstEntry(&entry); delivered; delivered = m_pReport->NextEntry(&entry)) {
    toVersion += FieldText(entry.szText1, _countof(entry.szText1));
    toVersion += FieldText(entry.szText2, _countof(entry.szText2));
    // Emptied between entries so that a field the next entry does not fill cannot repeat the
    // previous text.
    memset(&entry, 0, sizeof(entry));
  }

  std::wstring sequence = L"Update sequence:";
  for (const auto& version : m_progress.m_updateSequence) sequence += version.first + L":" + version.second + L";";

  m_pReport->SetString(3, toVersion.c_str(), m_nReportScene);
  m_pReport->SetString(4, sequence.c_str(), m_nReportScene);
}

void CUpdate::MergeVersionList(const VersionEntryList* list) {
  // pLast points one past the last entry. The loop below ends only on equality, so a reversed
  // range has to be refused here.
  if (list == nullptr || list->pFirst == nullptr || list->pLast < list->pFirst) return;
  for (const VersionEntry* incoming = list->pFirst; incoming != list->pLast; ++incoming) {
    const VersionItem* first = incoming->items.pFirst;
    // A missing or reversed item range is treated as empty. The entry itself is still merged, so a
    // new id is stored even without items.
    const VersionItem* last = first != nullptr && incoming->items.pLast >= first ? incoming->items.pLast : first;
    MergedVersionEntry* stored = nullptr;
    for (MergedVersionEntry& candidate : m_mergedVersionLists)
      if (candidate.dwId == incoming->dwId) {
        stored = &candidate;
        break;
      }
    if (stored == nullptr) {
      // An unknown id is copied whole, including any repeated items. The items are copied into the
      // entry's own storage, so the caller's list may go afterwards.
      MergedVersionEntry copy;
      copy.dwValue = incoming->dwValue;
      copy.dwId = incoming->dwId;
      copy.items.assign(first, last);
      copy.dwValue24 = incoming->dwValue24;
      copy.dwValue28 = incoming->dwValue28;
      m_mergedVersionLists.push_back(std::move(copy));
      continue;
    }
    // For a known id only new items are added: stored A, B and incoming B, C give A, B, C. The
    // stored values stay as they are. Items just added are compared too, so a repeat within the
    // incoming list is dropped.
    for (const VersionItem* item = first; item != last; ++item) {
      bool known = false;
      for (const VersionItem& kept : stored->items)
        if (SameItem(kept, *item)) {
          known = true;
          break;
        }
      if (!known) stored->items.push_back(*item);
    }
  }
}

int CUpdate::GetUpdateResult() { return static_cast<int>(m_dwUpdateResult); }
int CUpdate::HasNoFailure() { return m_bUpdateFailed ? 0 : 1; }
int CUpdate::IsBackgroundUpdate() { return m_bBackgroundUpdate; }
DWORD CUpdate::GetLastErrorCode() { return m_dwLastErrorCode; }

void CUpdate::ContinueUpdate() {
  if (m_pVersionUpdater != nullptr) m_pVersionUpdater->Continue();
}

BOOL CUpdate::TakePendingText(wchar_t* out, DWORD capacity) {
  if (out == nullptr || capacity == 0) return FALSE;
  out[0] = L'\0';
  // A text that does not fit the caller's buffer stays pending.
  if (m_strPendingText.empty() || !CopyIfFitsElseUntouched(out, capacity, m_strPendingText)) return FALSE;
  m_strPendingText.clear();
  return TRUE;
}

// Without an updater the buffer is not touched, so the caller has to clear it first, as
// ReadUpdaterVersionText does.
void CUpdate::GetUpdaterVersionText(wchar_t* out, DWORD capacity) {
  if (m_pVersionUpdater != nullptr) m_pVersionUpdater->GetVersionText(out, capacity);
}

BOOL CUpdate::GetUpdateInfo(UpdateResultBlock* block) {
  if (block == nullptr) return FALSE;
  // TRUE says only that the block was copied. Its content comes from the last OnUpdateSuccess that
  // brought one.
  memcpy(block, &m_updateInfo, sizeof(m_updateInfo));
  return TRUE;
}

int CUpdate::SendUpdaterCommand14() {
  if (m_pVersionUpdater != nullptr) m_pVersionUpdater->Command14();
  return 1;
}

// CreateUpdater passes the mode on only when it makes a new updater, so one that already exists
// keeps its mode. OnNeedSelfUpdate sees the new value at once.
void CUpdate::SetOrbWorkMode(DWORD mode) { m_dwOrbWorkMode = mode; }

// Answers 0 or 4, not 0 or 1, so test it against zero.
DWORD CUpdate::GetConfigFlag4() { return m_dwConfigFlags & 4; }

void CUpdate::GetVersionData(UpdateVersionData* block) {
  if (block != nullptr) memcpy(block, &m_versionData, sizeof(m_versionData));
}

void CUpdate::GameIdTransmission(DWORD gameIdLow, DWORD gameIdHigh) {
  if (m_pVersionUpdater != nullptr)
    m_pVersionUpdater->GameIdTransmission(gameIdLow, gameIdHigh);
  else
    LogTrace(L"[CUpdate][CUpdate::GameIdTransmission]m_pVersionUpdater为空");
}

bool CUpdate::SetSpeedLimit(DWORD speed) {
  if (m_pVersionUpdater == nullptr) return false;
  LogTrace(L"[CUpdate][CUpdate::SetSpeedLimit]speed: %d", speed);
  return m_pVersionUpdater->SetSpeedLimit(speed);
}

// Only the low byte counts, so 0x100 switches it off. StartUpdate passes the flag to the updater,
// while OnPluginDownloadAllSuccess reads it when the event comes.
void CUpdate::SetExternalContinue(DWORD flag) { m_bExternalContinue = flag & 0xFF; }

}  // namespace Brisa
