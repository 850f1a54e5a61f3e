// The updater's events other than progress and failure: those that change
// the course of a run (success, background updating, plug-ins done, task
// record, self-update, tagged notices, configuration data) and the simple
// ones that store a value, tell the listener or send a record.
//
// Every event that calls out (to the listener, the host's window or the
// next flow) runs under the call-stack guard: a host that releases the
// component from a callback only uninitialises it, and the object goes when
// the event returns.
#include <cstring>
#include <cwchar>
#include <new>
#include <string>

#include "update/config/SettingsSources.h"
#include "update/Update.h"
#include "util/FixedBuffer.h"

namespace Brisa {

namespace {

constexpr size_t kFailureTextChars = 1024;
constexpr size_t kResultTextChars = 1024;
constexpr size_t kObjectTextChars = 260;
constexpr size_t kNotifyAddressChars = 1024;

// The text after the first `tag` up to the next `end` (or the end of the
// text), cut to capacity - 1 characters. False when the tag does not occur.
bool ExtractTagged(const wchar_t* text, const wchar_t* tag, const wchar_t* end, wchar_t* output, size_t capacity) {
  // With tag "O:" and end "|:", the text "O:abc|:url:page;" gives "abc". Without an end mark after
  // the tag, everything up to the terminator is taken. When the tag is missing, output is left
  // untouched, so callers clear it first.
  const wchar_t* start = wcsstr(text, tag);
  if (start == nullptr) return false;
  start += wcslen(tag);
  const wchar_t* stop = wcsstr(start, end);
  size_t length = stop != nullptr ? static_cast<size_t>(stop - start) : wcslen(start);
  // Needs a capacity of at least 1, because capacity - 1 would wrap for 0. With 260, at most 259
  // characters are kept, which leaves room for the terminator.
  if (length > capacity - 1) length = capacity - 1;
  wmemcpy(output, start, length);
  output[length] = L'\0';
  return true;
}

// Copies text into a fixed field when it is shorter than the field (read
// only within the field's length: the updater's text may run on).
void CopyWhenShorter(const wchar_t* text, wchar_t* field, size_t capacity) {
  if (text != nullptr) CopyIfFitsElseUntouched(field, capacity, text, wcsnlen(text, capacity));
}

}  // namespace

void CUpdate::OnUpdateSuccess(const UpdateResultBlock* block, const wchar_t* text) {
  _CallStackCounter guard(this);
  StopProgressInterval();
  // Set before the listener is called, so a GetUpdateResult from inside OnUpdateSuccess already
  // answers 2.
  m_dwUpdateResult = 2;
  // The copy is what GetUpdateInfo hands out later. A null block keeps whatever an earlier success
  // stored.
  if (block != nullptr) memcpy(&m_updateInfo, block, sizeof(m_updateInfo));
  if (m_pVersionUpdater != nullptr && m_pReport != nullptr) {
    // A result text of 1024 characters or more is dropped whole, not cut. The version texts below
    // are reported either way.
    if (text != nullptr && text[0] != L'\0' && wcsnlen(text, kResultTextChars) < kResultTextChars)
      m_pReport->SetString(9, text, m_nReportScene);
    ReportUpdateVersions();
  }
  if (m_pListener != nullptr) m_pListener->OnUpdateSuccess();
  FireEmptyEvent(kUpdateSuccessEvent);
  Term();
  // Cleared after Term, so this run's duration is filed with the runs before the first success.
  m_bNoSuccessYet = 0;
}

void CUpdate::OnUpdaterSignal3() {
  _CallStackCounter guard(this);
  if (m_pListener != nullptr) m_pListener->OnUpdaterSignal3();
  FireEmptyEvent(kUpdaterSignal3Event);
}

void CUpdate::OnNeedBackgroundUpdate() {
  _CallStackCounter guard(this);
  // Raised before the callback, so IsBackgroundUpdate already answers for the listener. It also
  // makes ReportUpdateVersions file 1 instead of 3 as number 2.
  m_bBackgroundUpdate = 1;
  if (m_pListener != nullptr) m_pListener->OnNeedBackgroundUpdate();
  wchar_t loginFile[kPathChars] = {};
  // The file is written only when the whole path could be formatted. Otherwise the failure is
  // logged, and the host still gets the event below.
  if (FormatText(loginFile, _countof(loginFile), FALSE, L"%s\\config\\LoginP.dat", m_szGameDir))
    WritePrivateProfileStringW(L"background", L"needbackground", L"1", loginFile);
  else
    LogError(L"[Update][CUpdate::OnNeedBackgroundUpdate]login file path too long for %s", m_szGameDir);
  FireEmptyEvent(kBackgroundUpdateEvent);
}

void CUpdate::OnUpdaterSignal6() {
  _CallStackCounter guard(this);
  if (m_pListener != nullptr) m_pListener->OnUpdaterSignal6();
  if (m_pVersionUpdater != nullptr && m_pReport != nullptr) {
    wchar_t failureText[kFailureTextChars] = {};
    m_pVersionUpdater->GetFailureText(failureText, kFailureTextChars);
    failureText[kFailureTextChars - 1] = L'\0';
    if (!IsBlankText(failureText)) m_pReport->SetString(2, failureText, m_nReportScene);
  }
  if (m_pReport != nullptr)
    m_pReport->SetNumber(3, m_environment.TickCount() - m_progress.m_dwUpdaterStartTick, m_nReportScene);
  FireEmptyEvent(kUpdaterSignal6Event);
}

void CUpdate::OnUpdaterSignal7() {
  _CallStackCounter guard(this);
  if (m_pListener != nullptr) m_pListener->OnUpdaterSignal7();
  FireEmptyEvent(kUpdaterSignal7Event);
}

void CUpdate::Reserved8() {}

void CUpdate::OnPluginDownloadAllSuccess() {
  _CallStackCounter guard(this);
  LogTrace(L"[Update][CUpdate:OnPluginDownloadAllSuccess]");
  // Who carries on depends on the mode. With external continue the listener is only told, and the
  // run waits for ContinueUpdate. A pre-download stops here without continuing. Otherwise the
  // updater is continued at once. The host event goes out in all three cases.
  if (m_bExternalContinue) {
    if (m_pListener != nullptr) m_pListener->OnPluginDownloadAllSuccess();
  } else if (!m_progress.m_bPreDownload && m_pVersionUpdater != nullptr) {
    m_pVersionUpdater->Continue();
  }
  FireEmptyEvent(kPluginsDownloadedEvent);
}

// Keeps a private copy, so the updater's record is not needed after the event. A null record drops
// the copy, and a failed allocation has the same effect: OnTaskRecordReady then receives null.
void CUpdate::OnTaskRecord(const UpdateTaskRecord* record) {
  _CallStackCounter guard(this);
  if (record == nullptr) {
    m_pTaskRecord.reset();
  } else {
    // A record already held is overwritten in place, so its address stays the same until a null
    // record frees it.
    if (m_pTaskRecord == nullptr) m_pTaskRecord.reset(new (std::nothrow) UpdateTaskRecord);
    if (m_pTaskRecord != nullptr) memcpy(m_pTaskRecord.get(), record, sizeof(*record));
  }
  // Both texts are filled by OnRecvConfigData. If either is empty, or the game id is not 10, the
  // fresh check is skipped and the record is passed on directly.
  if (m_ullGameId == 10 && m_szConfigText1[0] != L'\0' && m_szConfigText12[0] != L'\0')
    StartFreshCheck(m_szGameDir, m_szConfigText1, this);
  else
    OnTaskRecordReady(m_pTaskRecord.get());
}

void CUpdate::OnUpdaterValue(DWORD value1, DWORD value2) {
  _CallStackCounter guard(this);
  if (m_pListener != nullptr) m_pListener->OnUpdaterValue(value1, value2);
  // The host event has room for one number, so value1 reaches the listener only.
  FireDwordEvent(kUpdaterValueEvent, value2);
}

void CUpdate::OnNeedSelfUpdate() {
  AssertAliveForCallback();
  _CallStackCounter guard(this);
  if (m_pReport != nullptr) {
    if (m_pListener != nullptr) m_pListener->OnNeedSelfUpdate();
    m_pReport->SetNumber(10, 2, 0);
    ReportUpdateVersions();
    m_pReport->SetNumber(2, 1, 1);
  }
  LogTrace(L"[Update][CUpdate::OnNeedSelfUpdate]");
  if (m_pReport != nullptr) {
    m_pReport->SetNumber(13, (m_environment.TickCount() - m_dwFirstStartTick) / 1000, m_nReportScene);
    m_dwFirstStartTick = 0;
  }
  if (m_dwOrbWorkMode == 0) {
    // Only a started assistant takes over; otherwise the failure was
    // reported and the launcher stays.
    if (CheckAndUpdateClient(GetCommandLineW()) == 0) PostQuitMessage(0);
  } else if (m_pListener != nullptr) {
    m_pListener->OnSelfUpdateByHost();
  }
}

void CUpdate::SetUpdaterText13(const wchar_t* text) {
  CopyWhenShorter(text, m_szUpdaterText13, _countof(m_szUpdaterText13));
}
void CUpdate::SetUpdaterValue14(DWORD value) { m_dwUpdaterValue14 = value; }
void CUpdate::SetUpdaterText15(const wchar_t* text) {
  CopyWhenShorter(text, m_szUpdaterText15, _countof(m_szUpdaterText15));
}
void CUpdate::SetUpdaterValue16(DWORD value) { m_dwUpdaterValue16 = value; }

void CUpdate::OnUpdaterPair(DWORD value1, DWORD value2) {
  _CallStackCounter guard(this);
  if (m_pListener != nullptr) m_pListener->OnUpdaterPair(value1, value2);
  // The event id comes first in the record and the two values follow. The empty event sent
  // afterwards carries no values, so a receiver that needs them must take them from the record.
  const UpdaterPairRecord record = {kUpdaterPairEvent, value1, value2};
  SendMessageRecord(&record, sizeof(record));
  FireEmptyEvent(kUpdaterPairEvent);
}

void CUpdate::OnNotifyText(const wchar_t* text, DWORD a, DWORD b, DWORD c, DWORD d) {
  AssertAliveForCallback();
  _CallStackCounter guard(this);
  if (m_pListener == nullptr || text == nullptr) return;
  wchar_t objectText[kObjectTextChars] = {};
  if (ExtractTagged(text, L"O:", L"|:", objectText, kObjectTextChars)) {
    std::unique_ptr<VersionProgressRecord> progress(new (std::nothrow) VersionProgressRecord());
    if (progress != nullptr) {
      CopyCut(progress->szObjectText, objectText);  // the same 260 characters
      progress->dwNoticeValue1 = c;
      progress->dwNoticeValue2 = d;
      m_pListener->OnProgress(progress.get());
    }
  }
  wchar_t address[kNotifyAddressChars] = {};
  if (m_pListener != nullptr && ExtractTagged(text, L"url:", L";", address, kNotifyAddressChars))
    m_pListener->OnNotifyUrl(address, objectText, a, b, c, d);
}

void CUpdate::Reserved19() {}

void CUpdate::OnWaitNotice(DWORD value) {
  AssertAliveForCallback();
  _CallStackCounter guard(this);
  // Only the value 0 opens a notice. The pending flag set below is what makes StopProgressInterval
  // send the matching end event when it stops a running interval.
  if (value != 0) return;
  m_bWaitNoticePending = 1;
  FireEmptyEvent(kWaitNoticeBeginEvent);
}

void CUpdate::OnRecvConfigData(IUpdateConfigData* data, DWORD error) {
  LogTrace(L"[Download][CUpdate::OnRecvConfigData]begin.");
  // Cleared before the checks, so a failed reception leaves GetConfigFlag4 at 0. The configuration
  // texts, by contrast, keep their earlier content in that case.
  m_dwConfigFlags = 0;
  if (data == nullptr || error != 0) return;
  // The table is released once, at the end of the method. A new early return after the null check
  // would have to release it too.
  IUpdateConfigTable* table = data->GetTable();
  if (table == nullptr) return;

  // Each text is read into its own field and ends within it.
  auto readText = [table](DWORD valueId, wchar_t* field, DWORD capacity) {
    // Clearing first means that a value the table does not deliver reads as empty instead of as
    // the previous text. The size goes in by address, so a local copy protects capacity, which the
    // last line still needs.
    wmemset(field, L'\0', capacity);
    DWORD size = capacity;
    table->GetText(valueId, field, &size);
    field[capacity - 1] = L'\0';
  };
  auto readTextAt = [table](DWORD valueId, DWORD row, wchar_t* field, DWORD capacity) {
    wmemset(field, L'\0', capacity);
    DWORD size = capacity;
    table->GetTextAt(valueId, row, field, &size);
    field[capacity - 1] = L'\0';
  };
  readText(kConfigValueText1, m_szConfigText1, _countof(m_szConfigText1));
  readText(kConfigValueText12, m_szConfigText12, _countof(m_szConfigText12));
  table->GetNumber(kConfigValueFlags, &m_dwConfigFlags);

  const std::wstring gameVersion = ReadGameVersion(m_szGameDir);
  memset(&m_versionData, 0, sizeof(m_versionData));
  const DWORD rows = table->GetCount();
  // The first row whose key equals the installed game version supplies both texts, and later rows
  // are not read.
  for (DWORD row = 0; row < rows; ++row) {
    readTextAt(kConfigValueVersionKey, row, m_versionData.szKey, _countof(m_versionData.szKey));
    if (gameVersion == m_versionData.szKey) {
      readTextAt(kConfigValueText1009, row, m_versionData.szText1009, _countof(m_versionData.szText1009));
      readTextAt(kConfigValueText1010, row, m_versionData.szText1010, _countof(m_versionData.szText1010));
      break;
    }
    // A key that did not match is wiped again. If no row matches, GetVersionData then hands out an
    // entirely empty block instead of the last row's key.
    wmemset(m_versionData.szKey, L'\0', _countof(m_versionData.szKey));
  }
  table->Release();
}

void CUpdate::SetUpdaterValue22(DWORD value) {
  AssertAliveForCallback();
  _CallStackCounter guard(this);
  m_dwUpdaterValue22 = value;
}

void CUpdate::OnNeedCopyTempFilesToDest() {
  AssertAliveForCallback();
  _CallStackCounter guard(this);
  LogTrace(L"[Update][CUpdate::OnNeedCopyTempFilesToDest]");
  if (m_pListener != nullptr) m_pListener->OnNeedCopyTempFilesToDest();
}

}  // namespace Brisa
