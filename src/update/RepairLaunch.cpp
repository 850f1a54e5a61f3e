// The repair flow (RepairFlow.h).
#include "update/RepairFlow.h"

#include <string>

#include "framework/BrisaPtr.h"
#include "interfaces/ICheckClientProxy.h"
#include "update/RepairHelper.h"
#include "util/CommandLineBuilder.h"
#include "util/FixedBuffer.h"
#include "util/TextConvert.h"

namespace Brisa {

namespace {

constexpr size_t kPromptChars = 520;
constexpr size_t kToolNameChars = 520;
constexpr DWORD kPromptTextId = 115;
constexpr DWORD kDefaultRepairCode = 41;
constexpr size_t kRecordTextLimit = 260;

// Statistics field 2 of the repair flow.
enum : DWORD {
  kRepairStartedWithList = 41,
  kRepairStarted = 42,
  kRepairDeclinedWithList = 43,
  kRepairDeclined = 44,
  kRepairNotStartedWithList = 46,
  kRepairNotStarted = 47,
};

// True when the prompt reaches the host whole: at most 260 characters, and
// its text in the system code page fits the record's 260 bytes.
bool PromptFitsRecord(const wchar_t* text) {
  if (wcslen(text) > kRecordTextLimit) return false;
  const int bytes = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
  return bytes > 0 && static_cast<size_t>(bytes - 1) <= kRecordTextLimit;
}

}  // namespace

void RepairFlow::WriteRepairNumber(DWORD field, DWORD value) {
  IReportRecord* report = m_observer.Report();
  if (report != nullptr) report->SetNumber(field, value, 0);
}

void RepairFlow::LaunchRepairClient(DWORD errorCode) {
  LogError(L"[CUpdate::LaunchRepairClient]需要拉起repair进程重新修复,dwErrorCode = %d", static_cast<int>(errorCode));
  if (errorCode == 0) errorCode = kDefaultRepairCode;
  wchar_t prompt[kPromptChars] = {};
  const wchar_t* text = m_observer.PromptText2(errorCode);
  if (text != nullptr) CopyIfFitsElseUntouched(prompt, text);
  const wchar_t* question = m_observer.PromptText(kPromptTextId);
  if (question != nullptr) AppendIfFits(prompt, kPromptChars, question);
  // A prompt the record cannot carry would leave the host waiting for an
  // answer that never comes: the case is settled here instead.
  if (!PromptFitsRecord(prompt)) {
    LogError(L"[CUpdate::LaunchRepairClient]prompt of %d characters does not fit the record", static_cast<int>(wcslen(prompt)));
    m_observer.StayWithoutRepair();
    return;
  }
  m_observer.OfferRepair(prompt);
}

void RepairFlow::LaunchRepairTool() {
  wchar_t toolName[kToolNameChars] = {};
  m_observer.ReadToolName(toolName, kToolNameChars);
  if (toolName[0] == L'\0') CopyIfFitsElseUntouched(toolName, L"repair.exe");

  // "-t", then the check list's address and hash, each quoted so that no
  // value can end its argument or add one.
  CommandLineBuilder line;
  line.AppendRaw(L"-t");
  const bool withList = !IsBlankText(m_szCheckListURL) && !IsBlankText(m_szCheckListHash);
  if (withList) line.AppendRaw(L"-u").AppendQuoted(m_szCheckListURL).AppendQuoted(m_szCheckListHash);

  ScopedHandle process;  // nothing waits for the tool: its handle is only closed
  CRepairLaunch::RepairStart outcome = CRepairLaunch::RepairStart::kNotStarted;
  // A tool that the integrity check downloaded runs only while it matches its hash.
  if (m_bLoadConfig && !CheckrepairEXE()) {
    LogError(L"[CUpdate::LaunchRepairTool]repair tool %s does not match its hash; not started", m_szRepairExePath);
  } else {
    CRepairLaunch::CRepairHelper helper;
    process.reset(helper.RunRepairEXE(line.c_str(), toolName, &outcome));
  }
  if (outcome == CRepairLaunch::RepairStart::kStarted) {
    WriteRepairNumber(2, withList ? kRepairStartedWithList : kRepairStarted);
  } else {
    WriteRepairNumber(2, withList ? kRepairNotStartedWithList : kRepairNotStarted);
  }
  // A tool takes over, the one just started or one already running: it
  // replaces the launcher's files and starts it again, so the launcher's
  // message loop ends and its files are free.
  if (outcome != CRepairLaunch::RepairStart::kNotStarted) {
    m_observer.EndLauncher();
    return;
  }
  // Nothing took over: the launcher stays, and the host learns why.
  m_observer.StayWithoutRepair();
}

void RepairFlow::DeclineRepair() {
  // A failed update is reported now; delivering the failure again would only
  // raise the same offer again.
  m_observer.StayWithoutRepair();
  WriteRepairNumber(2, IsBlankText(m_szCheckListURL) ? kRepairDeclined : kRepairDeclinedWithList);
}

void RepairFlow::OnDownloadRepairEXESuccess() {
  LogTrace(L"[Update][CUpdate::OnDownloadRepairEXESuccess]");
  m_observer.SendRepairProgress(100);
  WriteRepairNumber(3, m_dwRepairExeAttempts);
  WriteRepairNumber(4, (m_environment.TickCount() - m_dwRepairExeStartTick) / 1000);
  const BOOL intact = IsClientIntact();
  bool brokenFile = false;
  if (intact && m_bRepairFlag0) {
    TBrisaPtr<ICheckClientProxy, 1> proxy;
    if (proxy) brokenFile = !IsBlankText(proxy->GetBrokenFile(0));
  }
  if (!intact || brokenFile) {
    LaunchRepairClient(0);
  } else {
    m_observer.ProceedWithUpdate();
  }
}

void RepairFlow::OnRepairEXEProgress(WORD percentage) { m_observer.SendRepairProgress(percentage); }

void RepairFlow::OnRepairEXEFail(int errorCode) {
  LogError(L"[Update][CUpdate::OnRepairEXEFail]nErrorCode = %d", errorCode);
  if (m_dwRepairExeAttempts >= 2) {
    m_observer.ProceedWithUpdate();
    WriteRepairNumber(3, static_cast<DWORD>(errorCode));
    WriteRepairNumber(4, (m_environment.TickCount() - m_dwRepairExeStartTick) / 1000);
  } else {
    StartRepairExeDownload();
  }
}

BOOL RepairFlow::IsClientIntact() {
  BOOL intact = TRUE;
  if (m_bRepairFlag0 || m_bRepairFlag1) {
    TBrisaPtr<ICheckClientProxy, 1> proxy;
    if (proxy) intact = proxy->IsClientOK();
  }
  if (!intact) WriteRepairNumber(5, 1);
  return intact;
}

void RepairFlow::StartRepairExeDownload() {
  m_observer.SendRepairProgress(0);
  if (m_dwRepairExeAttempts == 0) m_dwRepairExeStartTick = m_environment.TickCount();
  ++m_dwRepairExeAttempts;
  TBrisaPtr<ICheckClientProxy, 1> proxy;
  if (proxy) proxy->DownloadRepairExe();
}

BOOL RepairFlow::CheckInit() {
  ILaunchSettings* settings = m_observer.LaunchSettings();
  if (settings == nullptr) return FALSE;
  const DWORD flag = settings->GetRepairFlag();
  LogTrace(L"[Update][CUpdate::CheckInit]get repair flag = %d", static_cast<int>(flag));
  if (flag == 0) return FALSE;
  m_bRepairFlag0 = (flag & 1) != 0;
  m_bRepairFlag1 = (flag & 2) != 0;
  if (!ReadCheckAddresses(settings)) return FALSE;
  BOOL loaded = FALSE;
  {
    TBrisaPtr<ICheckClientProxy, 1> proxy;
    if (proxy) {
      proxy->SetUpdateComponent(m_observer.UpdateComponent());
      loaded = proxy->StartClientCheck(flag, m_szCheckListURL, m_szCheckListHash, m_szCheckEXEURL, m_szCheckExeHash);
    }
  }
  if (!MakeRepairExePath()) return FALSE;
  return loaded;
}

BOOL RepairFlow::ReadCheckAddresses(ILaunchSettings* settings) {
  m_szCheckListURL[0] = m_szCheckListHash[0] = m_szCheckEXEURL[0] = m_szCheckExeHash[0] = L'\0';
  settings->GetCheckListURL(m_szCheckListURL);
  settings->GetCheckListHash(m_szCheckListHash);
  settings->GetCheckExeURL(m_szCheckEXEURL);
  settings->GetCheckExeHash(m_szCheckExeHash);
  // A host that wrote a whole field without its terminator gets it cut.
  m_szCheckListURL[kCheckListUrlChars - 1] = m_szCheckListHash[kCheckListHashChars - 1] = L'\0';
  m_szCheckEXEURL[kCheckExeUrlChars - 1] = m_szCheckExeHash[kCheckExeHashChars - 1] = L'\0';
  LogTrace(L"[Update][CUpdate::CheckInit]m_szCheckListURL=%s,m_szCheckListHash=%s,m_szCheckEXEURL=%s,m_szCheckExeHash=%s",
           m_szCheckListURL, m_szCheckListHash, m_szCheckEXEURL, m_szCheckExeHash);
  if (IsBlankText(m_szCheckListURL) || IsBlankText(m_szCheckListHash) || IsBlankText(m_szCheckEXEURL) ||
      IsBlankText(m_szCheckExeHash)) {
    LogError(L"[Update][CUpdate::CheckInit]Error URL or MD5!");
    return FALSE;
  }
  return TRUE;
}

BOOL RepairFlow::MakeRepairExePath() {
  wchar_t name[260] = {};
  m_szRepairExePath[0] = L'\0';
  if (!GetFileName(m_szCheckEXEURL, name, 260) || name[0] == L'\0' || wcscmp(name, L".") == 0 ||
      wcscmp(name, L"..") == 0 || wcschr(name, L':') != nullptr ||
      !FormatText(m_szRepairExePath, 520, FALSE, L"%s\\%s", m_gameDirectory, name)) {
    LogError(L"[Update][CUpdate::CheckInit]Error URL or MD5!");
    m_szRepairExePath[0] = L'\0';
    return FALSE;
  }
  NormalizePath(m_szRepairExePath, 520);
  return TRUE;
}

BOOL RepairFlow::CheckrepairEXE() {
  BOOL ok = TRUE;
  if (m_bRepairFlag0 || m_bRepairFlag1) {
    ok = FALSE;
    TBrisaPtr<ICheckClientProxy, 1> proxy;
    if (proxy) ok = proxy->IsRepairExeOK();
  }
  LogTrace(L"[Update][CUpdate::CheckrepairEXE]m_bRepairEXEOK = %d", ok);
  return ok;
}

bool RepairFlow::NoteBrokenFile() {
  std::wstring broken;
  if (m_bRepairFlag0) {
    TBrisaPtr<ICheckClientProxy, 1> proxy;
    if (proxy) {
      const wchar_t* name = proxy->GetBrokenFile(0);
      if (name != nullptr) broken = name;
    }
  }
  m_bVEXOALLFileOK = IsBlankText(broken.c_str());
  if (m_bVEXOALLFileOK) return false;
  LogError(L"[Update][CUpdate::CheckVEXO]%s is Broken", broken.c_str());
  WriteRepairNumber(5, 2);
  IReportRecord* report = m_observer.Report();
  if (report != nullptr) {
    const std::string ansi = WideToAnsi(broken);
    report->SetAnsiString(4, ansi.c_str(), static_cast<DWORD>(ansi.size()), m_observer.ReportScene());
  }
  return true;
}

void RepairFlow::CheckVEXO() {
  m_bLoadConfig = CheckInit();
  if (!m_bLoadConfig) {
    m_observer.ProceedWithUpdate();
    return;
  }
  if (CheckrepairEXE()) {
    LogTrace(L"[Update][CUpdate::CheckVEXO]repair.exe is OK");
    const BOOL intact = IsClientIntact();
    const bool broken = NoteBrokenFile();
    if (!intact || broken) {
      LaunchRepairClient(0);
    } else {
      m_observer.ProceedWithUpdate();
    }
    return;
  }
  if (m_dwRepairExeAttempts < 2) {
    LogTrace(L"[Update][CUpdate::CheckVEXO]repair.exe is broken,try %d times,begin to download",
             static_cast<int>(m_dwRepairExeAttempts));
    WriteRepairNumber(3, 3);
    if (DeleteErrorFile(m_szRepairExePath)) {
      StartRepairExeDownload();
    } else {
      m_observer.ProceedWithUpdate();
    }
    return;
  }
  m_observer.ProceedWithUpdate();
  LogTrace(L"[Update][CUpdate::CheckVEXO]repair.exe is broken,download %d times", static_cast<int>(m_dwRepairExeAttempts));
}

BOOL RepairFlow::DeleteErrorFile(const wchar_t* path) {
  for (int attempt = 1; attempt <= 3; ++attempt) {
    if (!FileExists(path, TRUE)) {
      LogTrace(L"[Update][CUpdate::DeleteErrorFile] %s is not exist,no need to delete", path);
      return TRUE;
    }
    if (DeleteFileForce(path)) return TRUE;
    Sleep(50);
    LogTrace(L"[Update][CUpdate::DeleteErrorFile]Try %d times to delete %s: SmartDeleteFile=%d", attempt, path, 0);
  }
  const DWORD error = GetLastError();
  LogError(L"[Update][CUpdate::DeleteErrorFile]delete %s failed: GetLastError=%d", path, static_cast<int>(error));
  WriteRepairNumber(5, error + 3);
  return FALSE;
}

}  // namespace Brisa
