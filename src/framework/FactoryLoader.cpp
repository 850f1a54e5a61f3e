// Finds "BrisaFact.dll" through the component registry file and keeps the
// factory object for the module's life.
#include <windows.h>

#include <cwchar>

#include "framework/BrisaPtr.h"
#include "framework/ModuleServices.h"
#include "util/DebugTrace.h"
#include "util/RegistryFile.h"

namespace Brisa {

void TraceZeroComponentId() { ModuleTrace(L"[Brisa_Error] TBrisaPtr with ComponentId = 0\n"); }

namespace factory_loader {
namespace {

// Filled once, without a lock, by whichever thread builds the first holder.
IBrisaComponentFactory* volatile g_factory;

// loadedHere tells whether the answer is a reference of ours (LoadLibraryW)
// rather than a module found in the process or handed over by the host.
HMODULE FindFactoryModule(Lookup lookup, const wchar_t* hint, bool* loadedHere) {
  *loadedHere = false;
  HMODULE module = nullptr;
  if (lookup == Lookup::kLoadedModuleFirst) {
    module = GetModuleHandleW(L"BrisaFact.dll");
  } else {
    module = FactoryModuleHandle();
  }
  if (module != nullptr) return module;

  wchar_t registryFile[kPathChars];
  wchar_t libraryPath[kPathChars];
  if (!LocateRegistryFile(hint, registryFile)) return nullptr;
  ResolveFactoryLibraryPath(registryFile, libraryPath);
  module = LoadLibraryW(libraryPath);
  *loadedHere = module != nullptr;
  return module;
}

}  // namespace

IBrisaComponentFactory* Factory(Lookup lookup, const wchar_t* registryHint) {
  if (g_factory != nullptr) return g_factory;

  bool loadedHere = false;
  HMODULE module = FindFactoryModule(lookup, registryHint, &loadedHere);
  if (module == nullptr) {
    ModuleTrace(L"[Brisa_Error] Load BrisaFact.dll Fail.\n");
    return nullptr;
  }
  IBrisaComponentFactory* factory = nullptr;
  auto create = reinterpret_cast<CreateComponentExport>(
      reinterpret_cast<void*>(GetProcAddress(module, "CreateComponent")));
  if (create == nullptr) {
    ModuleTrace(L"[Brisa_Error] Can't find CreateComponent().\n");
  } else {
    factory = static_cast<IBrisaComponentFactory*>(create(IBrisaComponentFactory::kComponentId, 0));
    if (factory == nullptr)
      ModuleTrace(L"[Brisa_Error] CreateComponent(ComponentId=%u) return null.\n",
                  IBrisaComponentFactory::kComponentId);
  }
  if (factory == nullptr) {
    ModuleTrace(L"[Brisa_Error] Create ComponentFactory in BrisaFact.dll Fail\n");
    // Every later pointer loads it again: a library that gave no factory is
    // not kept, or its reference count would only grow.
    if (loadedHere) FreeLibrary(module);
    return nullptr;
  }
  g_factory = factory;
  return factory;
}

IBrisaComponentFactory* LoadedFactory() { return g_factory; }

bool FactoryTakesBack(IComponent* component) {
  IBrisaComponentFactory* factory = g_factory;
  return factory != nullptr && factory->ReleaseComponent(component) != 0;
}

const wchar_t* DefaultRegistryPath(bool nullPath, wchar_t* buffer, size_t capacity) {
  if (nullPath) return nullptr;
  CopyDllRegistryPath(buffer, capacity);
  return buffer;
}

}  // namespace factory_loader
}  // namespace Brisa
