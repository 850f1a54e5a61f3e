// Client update and game start. Until the client self-update is built, the
// client counts as up to date and no game process is known.
#include "update/Update.h"

namespace Brisa {

int CUpdate::CheckAndUpdateClient(const wchar_t* commandLine) { return 1; }

void CUpdate::GetGameProcessInfo(DWORD* processId, DWORD* process, DWORD* startEvent) {
  if (processId != nullptr) *processId = 0;
  if (process != nullptr) *process = 0;
  if (startEvent != nullptr) *startEvent = 0;
}

}  // namespace Brisa
