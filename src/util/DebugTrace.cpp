/*
 * Formats a trace line into a local buffer, then hands it to the debugger output and to the hook
 * if one is set.
 */
#include "util/DebugTrace.h"

#include <cstdarg>
#include <cwchar>

namespace Brisa {
namespace {

TraceHook g_traceHook;

}  // namespace

void ModuleTrace(const wchar_t* format, ...) {
  wchar_t line[kTraceLineChars] = {};
  va_list args;
  va_start(args, format);
  // The zeroed last element is never written, so a cut line stays terminated.
  _vsnwprintf(line, kTraceLineChars - 1, format, args);
  va_end(args);
  OutputDebugStringW(line);
  if (TraceHook hook = g_traceHook) hook(line);
}

void SetModuleTraceHook(TraceHook hook) { g_traceHook = hook; }

}  // namespace Brisa
