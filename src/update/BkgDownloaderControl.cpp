// Background downloader control of the update component: before the update
// goes on with the version updater's task record, a running background
// downloader is asked to leave (BkgDownloaderControl.h), and the update goes
// on 3 seconds later whether or not it has.
//
// The program looked for is the one in the executable directory, for the
// check as for the close: the background downloader lives beside the
// launcher, and the game directory is only the same folder in the usual
// installation.
#include "update/Update.h"
#include "vexo/ILaunchSettings.h"

namespace Brisa {

void CUpdate::OnTaskRecordReady(const UpdateTaskRecord* record) {
  DWORD proceed = 1;
  if (m_pListener != nullptr) m_pListener->OnTaskRecordReady(record, &proceed);
  if (proceed == 0) return;
  if (CheckBkgDownloader() != 0) GoOnAfterBkgDownloader();
}

int CUpdate::CheckBkgDownloader() {
  int answer = 1;
  wchar_t program[520] = {};
  ResolvePath(kBkgDownloaderProgram, program, 520, GetExeDir());
  NotifyFreshUiProxy();
  if (!IsProcessRunningByPath(program)) return answer;
  CloseBkgDownloader();
  if (m_bBkgWaitTimerRunning) {
    StopTimer(kBkgWaitTimerKey);
    m_bBkgWaitTimerRunning = 0;
  }
  // Without a timer nothing would ever continue the update: it goes on now.
  if (!StartTimer(kBkgWaitTimerKey, kBkgWaitTimerMs, &CUpdate::OnBkgWaitTimer)) {
    LogError(L"[Update][CUpdate::CheckBkgDownloader] no wait timer, going on at once");
    return answer;
  }
  m_bBkgWaitTimerRunning = 1;
  return 0;
}

void CUpdate::OnBkgWaitTimer(DWORD key, DWORD tickTime) {
  if (key != kBkgWaitTimerKey) return;
  StopTimer(kBkgWaitTimerKey);
  m_bBkgWaitTimerRunning = 0;
  GoOnAfterBkgDownloader();
}

// The client update's next step: the client check when it is on, then the update goes on.
void CUpdate::GoOnAfterBkgDownloader() { OnStopPreDLBrisaDLSuccess(); }

void CUpdate::OnStopPreDLBrisaDLSuccess() {
  m_bVEXOALLFileOK = 1;
  // The client integrity check runs before the first successful update when
  // commonconfig.cfg switches it on; it decides itself how the update goes on.
  m_bClientCheckEnabled = m_commonConfig.GetInt(L"checkclient", L"enablecheck", 0) == 1;
  if (m_bClientCheckEnabled && m_bNoSuccessYet) {
    CheckVEXO();
  } else {
    ProceedWithUpdate();
  }
  LogTrace(L"[Update][CUpdateUI::OnStopPreDLBrisaDLSuccess]m_bLoadConfig =%d m_bVEXOALLFileOK=%d", m_bLoadConfig,
           m_bVEXOALLFileOK);
  if (m_pHost == nullptr) return;
  ILaunchSettings* settings = m_pHost->GetLaunchSettings();
  wchar_t loginFile[520] = {};
  if (!ResolvePath(L"config\\LoginP.dat", loginFile, 520, m_szGameDir)) return;
  const bool askBackup = settings != nullptr && settings->NeedAskBackup();
  WritePrivateProfileStringW(L"gamebackup", L"askbackup", askBackup ? L"1" : L"0", loginFile);
}

}  // namespace Brisa
