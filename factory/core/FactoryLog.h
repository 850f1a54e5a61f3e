#pragma once
// Diagnostics of the factory and its stand-ins. Lines go to the stand-in log
// component's writer when it is linked in, else to the debugger output.
#include <windows.h>

#include "interfaces/ILog.h"

namespace BrisaFactory {

// The log component's own levels.
enum : DWORD { kFactoryLogError = Brisa::kLogLevelError, kFactoryLogTrace = Brisa::kLogLevelTrace };

void FactoryLog(DWORD level, const wchar_t* format, ...);

// The log component installs its writer here.
using FactoryLogWriter = void (*)(DWORD level, const wchar_t* line);
void SetFactoryLogWriter(FactoryLogWriter writer);

}  // namespace BrisaFactory
