// A factory library named "BrisaFact.dll" (built into its own folder) that
// answers the log component with a recorder: the test loads it first, and the
// module's log helper finds it already loaded.
#include <windows.h>

#include <mutex>
#include <string>
#include <vector>

#include "core/FactoryObjectBase.h"
#include "interfaces/IBrisaComponentFactory.h"
#include "interfaces/ILog.h"

using Brisa::IComponent;

namespace {

struct Line {
  DWORD channel, level;
  std::wstring text;
};
std::mutex g_lock;
std::vector<Line> g_lines;
bool g_serveLog = true;

class RecordingLog final : public BrisaFactory::TLibraryComponent<Brisa::ILog> {
 public:
  int WriteLog(DWORD channel, DWORD level, const wchar_t* line) override {
    std::lock_guard<std::mutex> lock(g_lock);
    g_lines.push_back({channel, level, line});
    return 1;
  }
} g_log;

class Factory final : public BrisaFactory::FactoryObjectBase {
 public:
  IComponent* CreateComponent(DWORD id, const wchar_t*) override {
    if (id == kComponentId) return this;
    if (id == Brisa::ILog::kComponentId && g_serveLog) return &g_log;
    return nullptr;
  }
  void NotifyModuleIdle(HMODULE) override {}
  void RegisterSingleton(DWORD, IComponent*) override {}
  BOOL ReleaseComponent(IComponent*) override { return TRUE; }
} g_factory;

}  // namespace

extern "C" {

__declspec(dllexport) IComponent* CreateComponent(DWORD id, DWORD) {
  return id == Brisa::IBrisaComponentFactory::kComponentId ? &g_factory : nullptr;
}

__declspec(dllexport) void FakeLogServe(BOOL serve) { g_serveLog = serve != FALSE; }

// Line `index` of the recording: answers FALSE past the end.
__declspec(dllexport) BOOL FakeLogLine(DWORD index, DWORD* channel, DWORD* level, wchar_t* text, DWORD capacity) {
  std::lock_guard<std::mutex> lock(g_lock);
  if (index >= g_lines.size()) return FALSE;
  const Line& line = g_lines[index];
  *channel = line.channel;
  *level = line.level;
  lstrcpynW(text, line.text.c_str(), capacity);
  return TRUE;
}

__declspec(dllexport) DWORD FakeLogCount() {
  std::lock_guard<std::mutex> lock(g_lock);
  return static_cast<DWORD>(g_lines.size());
}

}
