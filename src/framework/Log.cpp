#include "framework/Log.h"

#include <cwchar>

#include "framework/BrisaPtr.h"
#include "interfaces/ILog.h"

namespace Brisa {
namespace {

// Characters of one log line, terminating zero included.
constexpr size_t kLogLineChars = 1024;

ILog* volatile g_log;

// Kept for the module's life once obtained. Two threads logging their first
// lines at once may both obtain one: the later one is given back.
ILog* LogComponent() {
  if (g_log != nullptr) return g_log;
  TBrisaPtr<ILog, 1> holder;
  if (!holder) return nullptr;
  ILog* former = static_cast<ILog*>(InterlockedCompareExchangePointer(
      reinterpret_cast<void* volatile*>(&g_log), holder.Get(), nullptr));
  if (former != nullptr) return former;
  return holder.Detach();
}

}  // namespace

void WriteLogLine(DWORD level, const wchar_t* format, va_list args) {
  ILog* log = LogComponent();
  if (log == nullptr) return;
  // The caller's format is copied in as text, so its directives stay live.
  wchar_t stamped[kLogLineChars - 1];
  _snwprintf(stamped, kLogLineChars - 2, L"[P%d][T%d]%s\n", static_cast<int>(GetCurrentProcessId()),
             static_cast<int>(GetCurrentThreadId()), format);
  stamped[kLogLineChars - 2] = L'\0';
  wchar_t line[kLogLineChars] = {};
  _vsnwprintf(line, kLogLineChars - 1, stamped, args);
  log->WriteLog(0, level, line);
}

}  // namespace Brisa
