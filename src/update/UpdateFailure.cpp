// Failure handling: a failed update is recorded, diagnosed into the
// statistics record, and either handed to the repair flow or reported to
// the host as an "UPDATEFAILINFO" record with its tip from updateconfig.cfg
// (the failure report flow, FailureReport.h). The texts themselves are
// composed in ErrorTips.
#include <algorithm>
#include <cstring>
#include <cwchar>
#include <iterator>
#include <string>
#include <vector>

#include "update/ErrorTips.h"
#include "update/FailureReport.h"
#include "update/NarrowFields.h"
#include "update/Update.h"
#include "update/config/SettingsSources.h"
#include "util/FixedBuffer.h"

namespace Brisa {

namespace {

// Codes that may go to the repair tool (launchrepair\updatefail = 1).
constexpr DWORD kRepairCodes[] = {
    738197505, 738197843, 738197845, 738197847, 738197863, 738197866, 738197867, 738197868, 738197910,
    738197915, 738197926, 738197935, 738197937, 738197963, 738197965, 738197967, 738197992, 738197996,
};
// IsOneOf scans the whole table, so the order of the codes has no effect. Adding or dropping one
// stops the build until this count is changed as well.
static_assert(sizeof(kRepairCodes) / sizeof(kRepairCodes[0]) == 18, "eighteen repair codes");

// A file text whose system error follows its last letter E; its two special
// system errors have tips of their own.
constexpr DWORD kFileSystemError = 280;
// 281 and 282 are used here as tip codes handed to GetErrorTipWithFile; the reported error code
// stays 280 in both cases.
constexpr DWORD kDamagedFileError = 281;    // system error 1392
constexpr DWORD kFileAccessError = 282;     // system error 5
constexpr DWORD kSystemErrorTipType = 16;

// Both codes are also in kRepairCodes, so the updater's text is recorded even when the failure
// then goes to the repair flow.
constexpr DWORD kUpdaterFailureTextCodes[] = {738197926, 738197935};
constexpr DWORD kDownloadDetailCodes[] = {263, 264, 738197851, 738198003};
constexpr DWORD kFileNameCodes[] = {262, 266};
constexpr DWORD kFileTextCodes[] = {280, 738197994, 738197867};
constexpr DWORD kFileAccessCheckCode = 738197986;
// 738197986 is also kFileAccessCheckCode, so that failure fills two fields: the access description
// and the free space. No code here is in kDownloadDetailCodes, which keeps the address rest and
// the free space from meeting in field 6 during one diagnosis.
constexpr DWORD kFreeSpaceCodes[] = {738197852, 259, 738198007, 738197986, 738198019};

// Statistics fields of the diagnosis.
enum : DWORD {
  // Numbers and strings go through separate setters, so the two fields numbered 2 are different
  // fields.
  kNumberResult = 2,
  kStringUpdaterFailure = 2,
  kStringAddressStart = 5,
  kStringAddressRest = 6,  // also the free disk space
  kStringDownloadDetail = 8,
  kStringHostDetail = 9,
};
constexpr DWORD kFailedResult = 4;
constexpr int kFixedSceneZero = 0;
constexpr size_t kDiagnosisChars = 260;  // at most 259 characters and the terminator
constexpr size_t kFileErrorChars = 520;

// Taking the table by reference lets the compiler deduce its length; a plain pointer would not
// compile here.
template <size_t N>
bool IsOneOf(DWORD code, const DWORD (&codes)[N]) {
  return std::find(std::begin(codes), std::end(codes), code) != std::end(codes);
}

// Tip texts (code page 936) back in UTF-16 for the log.
std::wstring FromChinese(const char* text) {
  // With -1 as the input length the result counts the terminator: 0 means the conversion failed
  // and 1 means an empty text, and both return an empty string.
  const int length = MultiByteToWideChar(kCodePageChinese, 0, text, -1, nullptr, 0);
  if (length <= 1) return std::wstring();
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(kCodePageChinese, 0, text, -1, &wide[0], length);
  // Drops the terminator that the conversion wrote into the string. A two-letter text gives length
  // 3, fills three characters and is cut back to 2.
  wide.resize(static_cast<size_t>(length - 1));
  return wide;
}

}  // namespace

void CUpdate::OnUpdateFail(const UpdateResultBlock* block, DWORD errorCode, const wchar_t* file) {
  // The listener and the repair flow may release the component; the failure
  // is still reported on a live object.
  _CallStackCounter guard(this);
  LogError(L"[CUpdate::OnUpdateFail]dwErrorCode =%d, file:%s", errorCode, file != nullptr ? file : L"NULL");
  m_dwUpdateResult = 1;
  m_bUpdateFailed = 1;
  m_failure.Record(errorCode, file);
  if (block != nullptr) memcpy(&m_updateInfo, block, sizeof(m_updateInfo));
  StopProgressInterval();
  DiagnoseUpdateFail();
  Term();
  if (m_bNoSuccessYet && NeedLaunchRepairWhenUpdateFail(errorCode) && _wcsicmp(m_szGameDir, GetExeDir()) == 0) {
    m_repair.LaunchRepairClient(errorCode);
  } else {
    ReportUpdateFail();
  }
}

// Both conditions must hold: the setting is exactly 1 (a missing entry reads as 0) and the code is
// in the table. The log line therefore appears for accepted codes and not for refused ones.
BOOL CUpdate::NeedLaunchRepairWhenUpdateFail(DWORD errorCode) {
  if (m_commonConfig.GetInt(L"launchrepair", L"updatefail", 0) != 1) return FALSE;
  if (!IsOneOf(errorCode, kRepairCodes)) return FALSE;
  LogTrace(L"[CUpdate::NeedLaunchRepairWhenUpdateFail]dwErrorCode = %d", errorCode);
  return TRUE;
}

void FailureReport::Record(DWORD errorCode, const wchar_t* file) {
  m_dwUpdateErrorCode = errorCode;
  CopyIfFitsElseEmpty(m_szUpdateErrorFile, file);
}

void FailureReport::Clear() {
  m_dwUpdateErrorCode = 0;
  wmemset(m_szUpdateErrorFile, L'\0', _countof(m_szUpdateErrorFile));
}

void FailureReport::Diagnose() {
  IReportRecord* report = m_observer.Report();
  if (report == nullptr) return;
  const int scene = m_observer.ReportScene();
  const DWORD code = m_dwUpdateErrorCode;
  ICommonVersionUpdater* updater = m_observer.Updater();
  report->SetNumber(kNumberResult, kFailedResult, kFixedSceneZero);
  if (IsOneOf(code, kUpdaterFailureTextCodes) && updater != nullptr) {
    wchar_t text[1024] = {};
    updater->GetFailureText(text, _countof(text));
    text[_countof(text) - 1] = L'\0';
    if (!IsBlankText(text)) report->SetString(kStringUpdaterFailure, text, scene);
  }
  report->SetNumber(kNumberResult, code, scene);

  wchar_t fileName[260] = {};
  if (!IsBlankText(m_szUpdateErrorFile) && GetFileName(m_szUpdateErrorFile, fileName, _countof(fileName)) &&
      !IsBlankText(fileName)) {
    if (IsOneOf(code, kDownloadDetailCodes)) {
      DiagnoseDownload(report, scene);
    } else if (IsOneOf(code, kFileNameCodes)) {
      report->SetString(kStringHostDetail, fileName, scene);
    }
  }
  if (IsOneOf(code, kFileTextCodes)) report->SetString(kStringHostDetail, m_szUpdateErrorFile, scene);
  if (code == kFileAccessCheckCode) {
    wchar_t text[kFileErrorChars];
    DescribeFileAccess(m_szUpdateErrorFile, text, kFileErrorChars);
    report->SetString(kStringDownloadDetail, text, scene);
  }
  ULARGE_INTEGER freeBytes;
  if (IsOneOf(code, kFreeSpaceCodes) && GetDiskFreeSpaceExW(nullptr, &freeBytes, nullptr, nullptr)) {
    wchar_t text[kDiagnosisChars];
    FormatFreeDiskSpace(freeBytes.QuadPart, text, kDiagnosisChars);
    report->SetString(kStringAddressRest, text, scene);
  }
}

// The updater's failure detail of a download: the two diagnoses and the failing address.
void FailureReport::DiagnoseDownload(IReportRecord* report, int scene) {
  std::vector<UpdateFailureDetail> holder(1);  // 10 KB, zero-filled
  UpdateFailureDetail& detail = holder.front();
  ICommonVersionUpdater* updater = m_observer.Updater();
  if (updater != nullptr) updater->GetFailureDetail(&detail);
  const std::wstring guid = ReadDownloaderSetting(L"QOS", L"GUID", L"");
  wchar_t text[kDiagnosisChars];
  FormatDownloadDiagnosis(detail, guid, m_environment.TickCount(), text, kDiagnosisChars);
  report->SetString(kStringDownloadDetail, text, scene);
  FormatHostDiagnosis(detail, text, kDiagnosisChars);
  report->SetString(kStringHostDetail, text, scene);
  const std::wstring address = FieldText(detail.szFailingAddress);
  LogError(L"CUpdate::OnUpdateFail, URL:%s", address.c_str());
  std::wstring start, rest;
  SplitFailingAddress(address, &start, &rest);
  report->SetString(kStringAddressStart, start.c_str(), scene);
  if (!rest.empty()) report->SetString(kStringAddressRest, rest.c_str(), scene);
}

void FailureReport::Send() {
  IUpdateListener* listener = m_observer.Listener();
  if (listener != nullptr) listener->OnUpdateFail(m_dwUpdateErrorCode, m_szUpdateErrorFile);
  UpdateFailInfoRecord record = {};
  record.dwEventId = kUpdateFailEvent;
  strncpy(record.szKind, kUpdateFailInfoKind, sizeof(record.szKind) - 1);
  record.dwErrorCode = m_dwUpdateErrorCode;
  if (!WriteSystemErrorTip(&record)) {
    record.dwTipType = static_cast<DWORD>(GetErrorTipType(m_dwUpdateErrorCode));
    GetErrorTip(record.szTip, record.szTipLink, m_dwUpdateErrorCode);
  }
  m_observer.SendFailureRecord(record);
}

bool FailureReport::WriteSystemErrorTip(UpdateFailInfoRecord* record) {
  std::wstring file, systemError;
  if (m_dwUpdateErrorCode != kFileSystemError || !SplitSystemErrorText(m_szUpdateErrorFile, &file, &systemError))
    return false;
  LogError(L"CUpdate::OnUpdateFail, 280:%s", file.c_str());
  if (_wcsicmp(systemError.c_str(), L"1392") == 0) {
    record->dwTipType = kSystemErrorTipType;
    GetErrorTipWithFile(record->szTip, record->szTipLink, kDamagedFileError, file.c_str());
    LogError(L"CUpdate::OnUpdateFail, 281 error:%s", FromChinese(record->szTip).c_str());
    return true;
  }
  if (systemError == L"5") {
    record->dwTipType = kSystemErrorTipType;
    GetErrorTipWithFile(record->szTip, record->szTipLink, kFileAccessError, file.c_str());
    LogError(L"CUpdate::OnUpdateFail, 282 error:%s", FromChinese(record->szTip).c_str());
    return true;
  }
  return false;
}

int FailureReport::GetErrorTipType(DWORD errorCode) {
  return static_cast<int>(ReadErrorTipType(m_tips, static_cast<int>(errorCode)));
}

void FailureReport::GetErrorTip(TipField& tip, TipField& link, DWORD errorCode) {
  memset(tip, 0, sizeof(tip));
  memset(link, 0, sizeof(link));
  ComposeErrorTip(m_tips, static_cast<int>(errorCode), m_observer.PatchProjectName(), tip, link);
}

void FailureReport::GetErrorTipWithFile(TipField& tip, TipField& link, DWORD errorCode, const wchar_t* file) {
  memset(tip, 0, sizeof(tip));
  memset(link, 0, sizeof(link));
  ComposeErrorTipWithFile(m_tips, static_cast<int>(errorCode), file, tip, link);
}

const wchar_t* FailureReport::GetPromptText(DWORD code, const wchar_t* baseDirectory) {
  ComposePromptText(static_cast<int>(code), baseDirectory, m_szPromptText);
  return m_szPromptText;
}

const wchar_t* FailureReport::GetPromptText2(DWORD code, const wchar_t* baseDirectory) {
  ComposePromptText(static_cast<int>(code), baseDirectory, m_szPromptText2);
  return m_szPromptText2;
}

// ---- The update component's side ----

void CUpdate::ReportClientUpdateFailure(DWORD code, const wchar_t* file) {
  LogError(L"[Update][CUpdate::CheckAndUpdateClient]client update failed: %d, %s", static_cast<int>(code), file);
  m_failure.Record(code, file);  // a path that does not fit is not named
  ReportUpdateFail();
}

void CUpdate::DiagnoseUpdateFail() { m_failure.Diagnose(); }
void CUpdate::ReportUpdateFail() { m_failure.Send(); }
int CUpdate::GetErrorTipType(DWORD errorCode) { return m_failure.GetErrorTipType(errorCode); }
void CUpdate::GetErrorTip(TipField& tip, TipField& link, DWORD errorCode) { m_failure.GetErrorTip(tip, link, errorCode); }
void CUpdate::GetErrorTipWithFile(TipField& tip, TipField& link, DWORD errorCode, const wchar_t* file) {
  m_failure.GetErrorTipWithFile(tip, link, errorCode, file);
}
const wchar_t* CUpdate::GetPromptText(DWORD code, const wchar_t* baseDirectory) {
  return m_failure.GetPromptText(code, baseDirectory);
}
const wchar_t* CUpdate::GetPromptText2(DWORD code, const wchar_t* baseDirectory) {
  return m_failure.GetPromptText2(code, baseDirectory);
}

void CUpdate::FailureReportLink::SendFailureRecord(const UpdateFailInfoRecord& record) {
  m_owner.SendMessageRecord(&record, sizeof(record));
}

}  // namespace Brisa
