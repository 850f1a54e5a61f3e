// Repair launching. Until the repair flow is built, a failure that would be
// offered to the repair tool is reported to the host instead, and the update
// goes on without repair.
#include "update/Update.h"

namespace Brisa {

void CUpdate::LaunchRepairClient(DWORD errorCode) { ReportUpdateFail(); }

void CUpdate::LaunchRepairTool() {}

void CUpdate::DeclineRepair() {}

void CUpdate::ProceedWithUpdate() {
  FireEmptyEvent(kProceedWithUpdateEvent);
  if (m_pVersionUpdater != nullptr) m_pVersionUpdater->Command25();
}

void CUpdate::OnDownloadRepairEXESuccess() {}
void CUpdate::OnRepairEXEProgress(WORD percentage) {}
void CUpdate::OnRepairEXEFail(int errorCode) {}

}  // namespace Brisa
