// BrisaFact.dll: the framework's component factory (id 361). It serves the
// stand-in components linked into it and, for any other id, the library that
// the component registry file names in a section called after that id.
#include <windows.h>

#include <cwchar>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/FactoryLog.h"
#include "core/FactoryObjectBase.h"
#include "core/RegistryFile.h"
#include "core/StandIn.h"
#include "interfaces/IBrisaComponentFactory.h"

using Brisa::IBrisaComponentFactory;
using Brisa::IComponent;

namespace BrisaFactory {
namespace {

struct StandInEntry {
  DWORD componentId;
  StandInCreator creator;
};

// Filled by static initialisers: construct on first use.
std::vector<StandInEntry>& StandIns() {
  static std::vector<StandInEntry> entries;
  return entries;
}

StandInCreator FindStandIn(DWORD componentId) {
  for (const StandInEntry& entry : StandIns())
    if (entry.componentId == componentId) return entry.creator;
  return nullptr;
}

// This library itself: a registry entry naming it as a provider would send a
// request round in circles.
HMODULE ThisModule() {
  HMODULE self = nullptr;
  // The function's own address lies inside this library and so identifies it. The reference count
  // is left unchanged, so the handle needs no FreeLibrary.
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&ThisModule), &self);
  return self;
}

// The section name is the id in decimal: component 1435 reads the DLL key of [1435]. A relative
// library is taken from the registry file's folder. An empty value returns early, because
// ResolveFrom would turn it into the folder plus a backslash and the caller could no longer tell
// that the entry is missing.
std::wstring ProviderLibrary(const std::wstring& registryFile, DWORD componentId) {
  const std::wstring library = ReadRegistryValue(registryFile, std::to_wstring(componentId).c_str(), L"DLL");
  if (library.empty()) return library;
  return ResolveFrom(DirectoryOf(registryFile), library);
}

class ComponentFactory final : public FactoryObjectBase {
 public:
  IComponent* CreateComponent(DWORD componentId, const wchar_t* registryPath) override {
    if (componentId == kComponentId) return this;
    if (StandInCreator creator = FindStandIn(componentId)) return creator(registryPath);
    return CreateFromProvider(componentId, registryPath);
  }
  void NotifyModuleIdle(HMODULE module) override {
    wchar_t name[MAX_PATH] = {};
    // The size is one less than the zeroed array, so the name stays terminated even when it is
    // cut.
    GetModuleFileNameW(module, name, MAX_PATH - 1);
    FactoryLog(kFactoryLogTrace, L"[BrisaFact] module idle: %s", name);
  }
  void RegisterSingleton(DWORD componentId, IComponent* instance) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_singletons[componentId] = instance;
    FactoryLog(kFactoryLogTrace, L"[BrisaFact] singleton %lu registered", componentId);
  }
  // Every component goes back through its own Release.
  BOOL ReleaseComponent(IComponent*) override { return FALSE; }

 private:
  IComponent* CreateFromProvider(DWORD componentId, const wchar_t* registryPath) {
    const std::wstring registryFile = RegistryFileFor(registryPath);
    const std::wstring library = ProviderLibrary(registryFile, componentId);
    if (library.empty()) {
      FactoryLog(kFactoryLogError, L"[BrisaFact] no provider for component %lu in %s", componentId,
                 registryFile.c_str());
      return nullptr;
    }
    // The lock inside ProviderExport is released again before the provider's function runs. The
    // mutex is not recursive, so a provider asking this factory for another component while
    // creating its own would otherwise deadlock.
    Brisa::CreateComponentExport create = ProviderExport(library);
    if (create == nullptr) return nullptr;
    IComponent* component = create(componentId, 0);
    if (component == nullptr)
      FactoryLog(kFactoryLogError, L"[BrisaFact] %s answered no component %lu", library.c_str(), componentId);
    return component;
  }

  // Provider libraries stay loaded for the life of the process: components
  // of theirs may be alive anywhere.
  Brisa::CreateComponentExport ProviderExport(const std::wstring& library) {
    // Held over search, load and insertion, so that simultaneous first requests for one library
    // make a single entry.
    std::lock_guard<std::mutex> lock(m_mutex);
    auto known = m_providers.find(library);
    if (known != m_providers.end()) return known->second;
    HMODULE module = LoadLibraryW(library.c_str());
    if (module == nullptr) {
      FactoryLog(kFactoryLogError, L"[BrisaFact] cannot load %s (error %lu)", library.c_str(), GetLastError());
      return nullptr;
    }
    if (module == ThisModule()) {
      FactoryLog(kFactoryLogError, L"[BrisaFact] %s names the factory itself as a provider", library.c_str());
      // Gives back only the reference that LoadLibraryW has just added; the factory itself stays
      // loaded.
      FreeLibrary(module);
      return nullptr;
    }
    auto create = reinterpret_cast<Brisa::CreateComponentExport>(
        reinterpret_cast<void*>(GetProcAddress(module, "CreateComponent")));
    if (create == nullptr) {
      FactoryLog(kFactoryLogError, L"[BrisaFact] %s has no CreateComponent", library.c_str());
      FreeLibrary(module);
      return nullptr;
    }
    // Only a library with a usable export is remembered, along with its load reference. Failures
    // are not, so a later request tries the library again.
    m_providers.emplace(library, create);
    return create;
  }

  std::mutex m_mutex;
  // Keyed by the resolved library path; guarded by m_mutex.
  std::map<std::wstring, Brisa::CreateComponentExport> m_providers;
  std::map<DWORD, IComponent*> m_singletons;
};

ComponentFactory& Factory() {
  static ComponentFactory factory;
  return factory;
}

}  // namespace

// A zero id or a null creator is ignored. The list has no lock, so registration must be over
// before threads ask for components.
void RegisterStandIn(DWORD componentId, StandInCreator creator) {
  if (componentId != 0 && creator != nullptr) StandIns().push_back({componentId, creator});
}

}  // namespace BrisaFactory

// The export has no registry path to pass on; null selects the default registry file.
extern "C" IComponent* CreateComponent(DWORD componentId, DWORD /*creatorId*/) {
  return BrisaFactory::Factory().CreateComponent(componentId, nullptr);
}
