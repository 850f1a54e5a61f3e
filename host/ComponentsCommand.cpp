// "components": lists the module's component ids and creates and releases
// each one, as a host does at start-up and shutdown.
#include <cstdio>
#include <vector>

#include "Command.h"
#include "CoreModule.h"

namespace {

// Creates each component the module lists, compares its reported id with the requested one and
// releases it, then asks the module whether it can unload. Exit code 0 needs both no failed
// creation and an idle module, so a component left alive fails the run too. The same function
// serves the command and demo step 10.
int RunComponents(const HostArgs&) {
  CoreModule module;
  if (!module.loaded()) {
    fwprintf(stderr, L"components: cannot load VexoCore.dll (error %lu)\n", module.error());
    return 1;
  }
  // The first call, with no buffer, yields the count; the second fills the vector sized from it.
  const DWORD count = module.ComponentIds(nullptr, 0);
  std::vector<DWORD> ids(count);
  module.ComponentIds(ids.data(), count);
  int failures = 0;
  for (DWORD id : ids) {
    Brisa::IComponent* component = module.Create(id);
    if (component == nullptr || component->GetComponentID() != id) {
      fwprintf(stdout, L"component %lu: creation failed\n", id);
      ++failures;
      continue;
    }
    fwprintf(stdout, L"component %lu: created, id %lu\n", id, component->GetComponentID());
    component->Release(TRUE);
  }
  module.FreeMap();
  const bool idle = module.CanUnloadNow();
  fwprintf(stdout, L"components: %lu listed, %d failed, module %ls\n", count, failures,
           idle ? L"can unload" : L"still has live components");
  return failures == 0 && idle ? 0 : 1;
}

const HostCommand g_components(L"components", L"components\n      lists, creates and releases every component",
                               &RunComponents);
const HostDemoStep g_demoStep(10, L"module components", &RunComponents);

}  // namespace
