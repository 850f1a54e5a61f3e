// Background downloader control. Until the downloader check is built, the
// update goes straight on with the task record.
#include "update/Update.h"

namespace Brisa {

void CUpdate::OnTaskRecordReady(const UpdateTaskRecord* record) { ProceedWithUpdate(); }

}  // namespace Brisa
