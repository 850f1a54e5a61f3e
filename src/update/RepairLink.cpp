// The update component's side of the repair flow (RepairFlow.h): its slots
// forward to the flow, and the flow's observer answers from the component.
#include "update/Update.h"

namespace Brisa {

void CUpdate::OnDownloadRepairEXESuccess() { m_repair.OnDownloadRepairEXESuccess(); }
void CUpdate::OnRepairEXEProgress(WORD percentage) { m_repair.OnRepairEXEProgress(percentage); }
void CUpdate::OnRepairEXEFail(int errorCode) { m_repair.OnRepairEXEFail(errorCode); }

void CUpdate::ProceedWithUpdate() {
  FireEmptyEvent(kProceedWithUpdateEvent);
  if (m_pVersionUpdater != nullptr) m_pVersionUpdater->Command25();
}

void CUpdate::RepairLink::ReadToolName(wchar_t* name, size_t capacity) {
  m_owner.m_commonConfig.GetString(L"checkclient", L"checktoolname", name, capacity, L"repair.exe");
}

ILaunchSettings* CUpdate::RepairLink::LaunchSettings() {
  return m_owner.m_pHost != nullptr ? m_owner.m_pHost->GetLaunchSettings() : nullptr;
}

void CUpdate::RepairLink::OfferRepair(const wchar_t* prompt) {
  m_owner.FireDwordStringEvent(kRepairPromptEvent, 1, prompt);
}

void CUpdate::RepairLink::StayWithoutRepair() {
  if (m_owner.m_bUpdateFailed) {
    m_owner.ReportUpdateFail();
  } else {
    m_owner.ProceedWithUpdate();
  }
}

void CUpdate::RepairLink::EndLauncher() { PostQuitMessage(0); }

}  // namespace Brisa
