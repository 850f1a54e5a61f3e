#pragma once
// Log lines through the framework's logging component, stamped with the
// process and thread ids: "[P%d][T%d]<text>\n".
#include <windows.h>

#include <cstdarg>

#include "interfaces/ILog.h"

namespace Brisa {

void WriteLogLine(DWORD level, const wchar_t* format, va_list args);

// The first line obtains the log component and keeps it for the module's
// life; without one, lines are dropped and the next line tries again.
template <typename C, int id>
class TLogHelp {
 public:
  static void LogError(const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    WriteLogLine(kLogLevelError, format, args);
    va_end(args);
  }
  static void LogTrace(const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    WriteLogLine(kLogLevelTrace, format, args);
    va_end(args);
  }
};

}  // namespace Brisa
