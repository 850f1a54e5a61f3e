// The user-interface freshness check. Until it is built, a check ends at
// once, so that the update goes on with the task record.
#include "update/Update.h"

namespace Brisa {

int CUpdate::NotifyFreshUiProxy() { return 0; }

void CUpdate::StartFreshCheck(const wchar_t* gameDirectory, const wchar_t* configText, FreshUIListener* listener) {
  if (listener != nullptr) listener->OnFreshUIDone(FALSE);
}

void CUpdate::OnFreshUIDone(BOOL success) { OnTaskRecordReady(m_pTaskRecord.get()); }

}  // namespace Brisa
