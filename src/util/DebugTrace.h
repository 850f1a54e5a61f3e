#pragma once
// What the utility classes share with the rest of the module without
// depending on it: the path buffer size and the debugger trace. A leaf:
// util/ includes nothing outside itself and the platform.
#include <windows.h>

#include <cstddef>

namespace Brisa {

// Characters of a path buffer, terminating NUL included.
constexpr size_t kPathChars = 260;
// Characters of one trace line, terminating NUL included.
constexpr size_t kTraceLineChars = 1024;

// Formats with the Microsoft wide printf rules into kTraceLineChars - 1
// characters at most and sends the line to the debugger output.
void ModuleTrace(const wchar_t* format, ...);

// Optional observer of every trace line (used by tests linked to the library).
using TraceHook = void (*)(const wchar_t* line);
void SetModuleTraceHook(TraceHook hook);

}  // namespace Brisa
