// Failure handling (placeholder until failure diagnosis and tips are built:
// the failure is recorded, the updater released, the listener told).
#include "update/Update.h"

namespace Brisa {

void CUpdate::OnUpdateFail(const UpdateResultBlock* block, DWORD errorCode, const wchar_t* file) {
  m_dwUpdateResult = 1;
  m_bUpdateFailed = 1;
  m_dwUpdateErrorCode = errorCode;
  StopProgressInterval();
  Term();
  ReportUpdateFail();
}

BOOL CUpdate::NeedLaunchRepairWhenUpdateFail(DWORD errorCode) { return FALSE; }
void CUpdate::DiagnoseUpdateFail() {}
void CUpdate::ReportUpdateFail() {
  if (m_pListener != nullptr) m_pListener->OnUpdateFail(m_dwUpdateErrorCode, m_szUpdateErrorFile);
}
int CUpdate::GetErrorTipType(DWORD errorCode) { return 0; }
void CUpdate::GetErrorTip(char* tip, char* link, DWORD errorCode) {}
void CUpdate::GetErrorTipWithFile(char* tip, char* link, DWORD errorCode, const wchar_t* file) {}
const wchar_t* CUpdate::GetPromptText(DWORD code, const wchar_t* baseDirectory) { return m_szPromptText; }
const wchar_t* CUpdate::GetPromptText2(DWORD code, const wchar_t* baseDirectory) { return m_szPromptText2; }

}  // namespace Brisa
