#pragma once
// Diagnostics of the factory and its stand-ins. Lines go to the stand-in log
// component's writer when it is linked in, else to the debugger output.
#include <windows.h>

namespace BrisaFactory {

enum : DWORD { kFactoryLogError = 300, kFactoryLogTrace = 800 };

void FactoryLog(DWORD level, const wchar_t* format, ...);

// The log component installs its writer here.
using FactoryLogWriter = void (*)(DWORD level, const wchar_t* line);
void SetFactoryLogWriter(FactoryLogWriter writer);

}  // namespace BrisaFactory
