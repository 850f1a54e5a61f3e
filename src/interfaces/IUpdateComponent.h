#pragma once
#include "vexo/IUpdate.h"
#include "vexo/UpdateRecords.h"

namespace Brisa {

// The update component's slots after IUpdate: the two the component base
// adds (43, 44) and the component's own (45-47). Declared here, in the
// interface, so that they keep these slots whatever the component's helper
// bases add to its vtable (under the Itanium ABI an overrider of a secondary
// base's operation gets an entry of its own in the primary vtable).
struct IUpdateComponent : IUpdate {
  virtual void Uninitialize() = 0;                                                         // 43
  virtual void GetDllRegistryPath(const wchar_t* givenPath, wchar_t* out, int capacity) = 0;  // 44
  virtual void FireEmptyEvent(DWORD eventId) = 0;  // 45: an "EMPTY" record through the message channel
  virtual void ReportUpdateVersions() = 0;         // 46
  virtual void OnTaskRecordReady(const UpdateTaskRecord* record) = 0;  // 47: may be null
};

}  // namespace Brisa
