// The background-downloader flow (BkgDownloaderFlow.h) and the update's
// steps around it: the freshness check and the task record hand-over before
// it, and what follows once the background downloader is out of the way.
#include "update/BkgDownloaderFlow.h"

#include "update/BkgDownloaderControl.h"
#include "update/Update.h"
#include "util/FixedBuffer.h"
#include "vexo/ILaunchSettings.h"

namespace Brisa {

int BkgDownloaderFlow::CheckBkgDownloader() {
  int answer = 1;
  wchar_t program[520] = {};
  ResolvePath(kBkgDownloaderProgram, program, 520, GetExeDir());
  m_observer.OnBkgDownloaderCheck();
  if (!m_environment.IsProgramRunning(program)) return answer;
  m_environment.CloseBkgDownloader(GetExeDir());
  StopWaiting();
  // Without a timer nothing would ever continue the update: it goes on now.
  if (!m_observer.StartBkgWaitTimer(kBkgWaitTimerMs)) {
    LogError(L"[Update][CUpdate::CheckBkgDownloader] no wait timer, going on at once");
    return answer;
  }
  m_bBkgWaitTimerRunning = 1;
  return 0;
}

void BkgDownloaderFlow::OnWaitTimer() {
  m_observer.StopBkgWaitTimer();
  m_bBkgWaitTimerRunning = 0;
}

void BkgDownloaderFlow::StopWaiting() {
  if (!m_bBkgWaitTimerRunning) return;
  m_observer.StopBkgWaitTimer();
  m_bBkgWaitTimerRunning = 0;
}

void CUpdate::OnTaskRecordReady(const UpdateTaskRecord* record) {
  DWORD proceed = 1;
  if (m_pListener != nullptr) m_pListener->OnTaskRecordReady(record, &proceed);
  if (proceed == 0) return;
  if (m_bkgDownloader.CheckBkgDownloader() != 0) GoOnAfterBkgDownloader();
}

void CUpdate::BkgDownloaderLink::OnBkgDownloaderCheck() { m_owner.NotifyFreshUiProxy(); }

bool CUpdate::BkgDownloaderLink::StartBkgWaitTimer(UINT periodMs) {
  return m_owner.StartTimer(kBkgWaitTimerKey, periodMs, &CUpdate::OnBkgWaitTimer) != FALSE;
}

void CUpdate::BkgDownloaderLink::StopBkgWaitTimer() { m_owner.StopTimer(kBkgWaitTimerKey); }

void CUpdate::OnBkgWaitTimer(DWORD key, DWORD tickTime) {
  if (key != kBkgWaitTimerKey) return;
  m_bkgDownloader.OnWaitTimer();
  GoOnAfterBkgDownloader();
}

// The client update's next step: the client check when it is on, then the update goes on.
void CUpdate::GoOnAfterBkgDownloader() { OnStopPreDLBrisaDLSuccess(); }

void CUpdate::OnStopPreDLBrisaDLSuccess() {
  m_repair.AssumeClientWhole();
  // The client integrity check runs before the first successful update when
  // commonconfig.cfg switches it on; it decides itself how the update goes on.
  m_bClientCheckEnabled = m_commonConfig.GetInt(L"checkclient", L"enablecheck", 0) == 1;
  if (m_bClientCheckEnabled && m_bNoSuccessYet) {
    m_repair.CheckVEXO();
  } else {
    ProceedWithUpdate();
  }
  LogTrace(L"[Update][CUpdateUI::OnStopPreDLBrisaDLSuccess]m_bLoadConfig =%d m_bVEXOALLFileOK=%d",
           m_repair.LoadedConfig(), m_repair.ClientWhole());
  if (m_pHost == nullptr) return;
  ILaunchSettings* settings = m_pHost->GetLaunchSettings();
  wchar_t loginFile[520] = {};
  if (!ResolvePath(L"config\\LoginP.dat", loginFile, 520, m_szGameDir)) return;
  const bool askBackup = settings != nullptr && settings->NeedAskBackup();
  WritePrivateProfileStringW(L"gamebackup", L"askbackup", askBackup ? L"1" : L"0", loginFile);
}

// The freshness check (FreshUI.h) before the task record goes on.
int CUpdate::NotifyFreshUiProxy() { return m_freshUiProxy ? m_freshUiProxy->Command11() : 0; }

void CUpdate::StartFreshCheck(const wchar_t* gameDirectory, const wchar_t* configText, FreshUIListener* listener) {
  // The two configuration texts travel as one record: the list's address
  // (configText, the first) and its digest.
  FreshListTexts texts = {};
  CopyCut(texts.szListUrl, configText);
  CopyCut(texts.szListMd5, m_szConfigText12);
  m_freshUI.StartFreshCheck(gameDirectory, &texts, listener);
}

void CUpdate::OnFreshUIDone(BOOL success) {
  // A check that ends after the component was released has nothing to go on with.
  if (!m_bAlive) return;
  OnTaskRecordReady(m_pTaskRecord.get());
}

}  // namespace Brisa
