// A recording component factory for the module's tests: it answers id 361 and
// writes every call the module makes into a journal the test reads back.
#include <windows.h>

#include <cwchar>
#include <mutex>
#include <string>

#include "CallJournal.h"
#include "core/FactoryObjectBase.h"
#include "interfaces/IBrisaComponentFactory.h"

using Brisa::IBrisaComponentFactory;
using Brisa::IComponent;

namespace {

BOOL g_releaseAnswer = FALSE;
bool g_exportAnswersNull = false;

CallJournal g_journal;

class RecordingFactory final : public BrisaFactory::FactoryObjectBase {
 public:
  void Release(BOOL force) override { g_journal.Record(L"Release force=%d", force); }
  void SetAutoFree(BOOL autoFree) override { g_journal.Record(L"SetAutoFree %d", autoFree); }
  IComponent* CreateComponent(DWORD id, const wchar_t* path) override {
    g_journal.Record(L"CreateComponent id=%lu path=%s", id, path ? path : L"(null)");
    return id == kComponentId ? this : nullptr;
  }
  void NotifyModuleIdle(HMODULE module) override { g_journal.Record(L"NotifyModuleIdle module=%p", module); }
  void RegisterSingleton(DWORD id, IComponent* instance) override {
    g_journal.Record(L"RegisterSingleton id=%lu instance=%p", id, instance);
  }
  BOOL ReleaseComponent(IComponent* component) override {
    g_journal.Record(L"ReleaseComponent %s", component == this ? L"factory" : L"other");
    return g_releaseAnswer;
  }
};

RecordingFactory g_factory;

}  // namespace

extern "C" {

__declspec(dllexport) IComponent* CreateComponent(DWORD id, DWORD creatorId) {
  g_journal.Record(L"export CreateComponent id=%lu creator=%lu", id, creatorId);
  if (g_exportAnswersNull || id != IBrisaComponentFactory::kComponentId) return nullptr;
  return &g_factory;
}

// Copies the journal (and empties it when clear is set); answers its length.
__declspec(dllexport) DWORD FakeFactoryJournal(wchar_t* out, DWORD capacity, BOOL clear) {
  return g_journal.CopyOut(out, capacity, clear);
}

__declspec(dllexport) void FakeFactorySetReleaseAnswer(BOOL answer) { g_releaseAnswer = answer; }
__declspec(dllexport) void FakeFactorySetExportAnswersNull(BOOL answersNull) { g_exportAnswersNull = answersNull; }

}  // extern "C"
