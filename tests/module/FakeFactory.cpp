// A recording component factory for the module's tests: it answers id 361 and
// writes every call the module makes into a journal the test reads back.
#include <windows.h>

#include <cwchar>
#include <mutex>
#include <string>

#include "core/FactoryObjectBase.h"
#include "interfaces/IBrisaComponentFactory.h"

using Brisa::IBrisaComponentFactory;
using Brisa::IComponent;

namespace {

std::mutex g_lock;
std::wstring g_journal;
BOOL g_releaseAnswer = FALSE;
bool g_exportAnswersNull = false;

void Record(const wchar_t* format, ...) {
  wchar_t line[600] = {};
  va_list args;
  va_start(args, format);
  _vsnwprintf(line, 598, format, args);
  va_end(args);
  std::lock_guard<std::mutex> lock(g_lock);
  g_journal += line;
  g_journal += L'\n';
}

class RecordingFactory final : public BrisaFactory::FactoryObjectBase {
 public:
  void Release(BOOL force) override { Record(L"Release force=%d", force); }
  void SetAutoFree(BOOL autoFree) override { Record(L"SetAutoFree %d", autoFree); }
  IComponent* CreateComponent(DWORD id, const wchar_t* path) override {
    Record(L"CreateComponent id=%lu path=%s", id, path ? path : L"(null)");
    return id == kComponentId ? this : nullptr;
  }
  void NotifyModuleIdle(HMODULE module) override { Record(L"NotifyModuleIdle module=%p", module); }
  void RegisterSingleton(DWORD id, IComponent* instance) override {
    Record(L"RegisterSingleton id=%lu instance=%p", id, instance);
  }
  BOOL ReleaseComponent(IComponent* component) override {
    Record(L"ReleaseComponent %s", component == this ? L"factory" : L"other");
    return g_releaseAnswer;
  }
};

RecordingFactory g_factory;

}  // namespace

extern "C" {

__declspec(dllexport) IComponent* CreateComponent(DWORD id, DWORD creatorId) {
  Record(L"export CreateComponent id=%lu creator=%lu", id, creatorId);
  if (g_exportAnswersNull || id != IBrisaComponentFactory::kComponentId) return nullptr;
  return &g_factory;
}

// Copies the journal (and empties it when clear is set); answers its length.
__declspec(dllexport) DWORD FakeFactoryJournal(wchar_t* out, DWORD capacity, BOOL clear) {
  std::lock_guard<std::mutex> lock(g_lock);
  const DWORD length = static_cast<DWORD>(g_journal.size());
  if (out != nullptr && capacity > length) wcscpy(out, g_journal.c_str());
  if (clear) g_journal.clear();
  return length;
}

__declspec(dllexport) void FakeFactorySetReleaseAnswer(BOOL answer) { g_releaseAnswer = answer; }
__declspec(dllexport) void FakeFactorySetExportAnswersNull(BOOL answersNull) { g_exportAnswersNull = answersNull; }

}  // extern "C"
