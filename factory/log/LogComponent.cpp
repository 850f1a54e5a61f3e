// ILog (33554448): writes each line to the process's log file. The first log
// component also takes over the factory's own diagnostics.
#include <windows.h>

#include <atomic>

#include "core/FactoryLog.h"
#include "core/RegistryFile.h"
#include "core/StandIn.h"
#include "interfaces/ILog.h"
#include "log/LogFile.h"

namespace BrisaFactory {
namespace {

std::atomic<LogFile*> g_factoryLogFile{nullptr};

void WriteFactoryLine(DWORD level, const wchar_t* line) {
  if (LogFile* file = g_factoryLogFile.load()) file->Write(level, line);
}

class LogComponent final : public TStandIn<Brisa::ILog> {
 public:
  explicit LogComponent(const wchar_t* registryPath)
      : m_file(SharedLogFile(ReadLogSettings(RegistryFileFor(registryPath)))) {
    LogFile* none = nullptr;
    if (g_factoryLogFile.compare_exchange_strong(none, &m_file)) SetFactoryLogWriter(&WriteFactoryLine);
  }

  // The channel is not used: every line goes to the one file.
  int WriteLog(DWORD channel, DWORD level, const wchar_t* line) override {
    if (line == nullptr) return 0;
    m_file.Write(level, line);
    return 1;
  }

 private:
  LogFile& m_file;
};

BRISA_STAND_IN(LogComponent, Brisa::ILog::kComponentId);

}  // namespace
}  // namespace BrisaFactory
