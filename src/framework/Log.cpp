#include "framework/Log.h"

#include <cwchar>

#include "framework/BrisaPtr.h"
#include "interfaces/ILog.h"

namespace Brisa {
namespace {

ILog* volatile g_log;

ILog* LogComponent() {
  if (g_log != nullptr) return g_log;
  TBrisaPtr<ILog, 1> holder;
  g_log = holder.Detach();
  return g_log;
}

}  // namespace

void WriteLogLine(DWORD level, const wchar_t* format, va_list args) {
  ILog* log = LogComponent();
  if (log == nullptr) return;
  // The caller's format is copied in as text, so its directives stay live.
  wchar_t stamped[1023];
  _snwprintf(stamped, 1022, L"[P%d][T%d]%s\n", static_cast<int>(GetCurrentProcessId()),
             static_cast<int>(GetCurrentThreadId()), format);
  stamped[1022] = L'\0';
  wchar_t line[1024] = {};
  _vsnwprintf(line, 1023, stamped, args);
  log->WriteLog(0, level, line);
}

}  // namespace Brisa
