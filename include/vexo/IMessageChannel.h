#pragma once
#include "Abi.h"

namespace Brisa {

// The host's message channel: receives the fixed-layout message records.
struct IMessageChannel {
  virtual int VEXO_METHOD SendRecord(const void* record, DWORD size) = 0;  // slot 0; the result is not used
};

}  // namespace Brisa
