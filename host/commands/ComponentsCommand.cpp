// "components": lists the module's component ids and creates and releases
// each one, as a host does at start-up and shutdown.
#include <cstdio>
#include <vector>

#include "Command.h"
#include "CoreModule.h"
#include "DemoSummary.h"
#include "vexo/ComponentIds.h"

namespace {

// The module's components as a user knows them.
const wchar_t* ComponentName(DWORD id) {
  switch (id) {
    case Brisa::kUpdateId: return L"update orchestrator CUpdate";
    case Brisa::kGameFixerId: return L"game file fixer GameFixer";
    case Brisa::kVexoMessageBoxId: return L"message box CVexoMessageBox";
    case Brisa::kDownloadWrapperId: return L"download wrapper CDownloadwrapper";
    default: return L"unknown component";
  }
}

// Serves both as the command and as the demo step registered below. The result is 0 only if every
// listed id could be created and the module reports nothing alive afterwards.
int RunComponents(const HostArgs&) {
  CoreModule module;
  if (!module.loaded()) {
    fwprintf(stderr, L"components: cannot load VexoCore.dll (error %lu)\n", module.error());
    return 1;
  }
  // The call with no buffer returns only the number of ids; it sizes the vector that the second
  // call fills.
  const DWORD count = module.ComponentIds(nullptr, 0);
  std::vector<DWORD> ids(count);
  module.ComponentIds(ids.data(), count);
  int failures = 0;
  for (DWORD id : ids) {
    Brisa::IComponent* component = module.Create(id);
    // A component that reports a different id than the one asked for counts as a failure too, not
    // just a null result.
    if (component == nullptr || component->GetComponentID() != id) {
      fwprintf(stdout, L"  %-34ls id %-9lu could not be created\n", ComponentName(id), id);
      ++failures;
      continue;
    }
    fwprintf(stdout, L"  %-34ls id %-9lu created and released\n", ComponentName(id), id);
    component->Release(TRUE);
  }
  // The map goes after the loop has released the components and before the unload question, so the
  // answer describes the module after all cleanup.
  module.FreeMap();
  const bool idle = module.CanUnloadNow();
  fwprintf(stdout, L"components: %lu listed, %d could not be created, the module %ls\n", count, failures,
           idle ? L"can be unloaded (nothing left alive)" : L"still has live components");
  // The demo summary gets its line only after full success.
  if (failures == 0 && idle) DemoSummary::Add(std::to_wstring(count) + L" components created and released");
  return failures == 0 && idle ? 0 : 1;
}

const HostCommand g_components(L"components", L"components\n      lists, creates and releases every component",
                               &RunComponents);
const HostDemoStep g_demoStep(10, L"module components", &RunComponents);

}  // namespace
