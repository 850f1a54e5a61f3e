// Progress events and the progress interval (placeholder until progress
// reporting is built: the interval is stopped, progress is not shown).
#include "update/Update.h"

namespace Brisa {

void CUpdate::OnVersionUpdateInfo(const VersionProgressRecord* record) {}

void CUpdate::OnInterval(DWORD value) {}

void CUpdate::SendRepairProgress(WORD percent) {}

void CUpdate::StopProgressInterval() {
  if (!m_bIntervalRunning) return;
  if (m_pInterval != nullptr) m_pInterval->EndInterval();
  m_bIntervalRunning = 0;
  if (m_bWaitNoticePending) {
    m_bWaitNoticePending = 0;
    FireEmptyEvent(kWaitNoticeEndEvent);
  }
}

}  // namespace Brisa
