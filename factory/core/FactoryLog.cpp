/*
 * Formats a diagnostic line into a fixed buffer and passes it to the installed writer, or to the
 * debugger output when there is none.
 */
#include "core/FactoryLog.h"

#include <cstdarg>
#include <cwchar>

namespace BrisaFactory {
namespace {
FactoryLogWriter g_writer;
}

void SetFactoryLogWriter(FactoryLogWriter writer) { g_writer = writer; }

void FactoryLog(DWORD level, const wchar_t* format, ...) {
  wchar_t line[1024] = {};
  va_list args;
  va_start(args, format);
  // The limit of 1022 leaves room in the zeroed buffer for the newline and the terminator.
  _vsnwprintf(line, 1022, format, args);
  va_end(args);
  if (FactoryLogWriter writer = g_writer) {
    writer(level, line);
    return;
  }
  wcscat(line, L"\n");
  OutputDebugStringW(line);
}

}  // namespace BrisaFactory
