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

std::wstring ExecutableDirectory() {
  wchar_t path[MAX_PATH];
  DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return L".";
  std::wstring directory(path, length);
  return directory.substr(0, directory.find_last_of(L'\\'));
}

bool IsAbsolute(const std::wstring& path) {
  return path.find(L':') != std::wstring::npos || (!path.empty() && path[0] == L'\\');
}

std::wstring DirectoryOf(const std::wstring& file) {
  size_t cut = file.find_last_of(L"\\/");
  return cut == std::wstring::npos ? std::wstring(L".") : file.substr(0, cut);
}

// The registry file a request names: absolute, relative to the executable's
// directory, or "Brisa.ini" beside the executable when none is given.
std::wstring RegistryFileFor(const wchar_t* registryPath) {
  if (registryPath == nullptr || registryPath[0] == L'\0') return ExecutableDirectory() + L"\\Brisa.ini";
  std::wstring path(registryPath);
  return IsAbsolute(path) ? path : ExecutableDirectory() + L"\\" + path;
}

std::wstring ProviderLibrary(const std::wstring& registryFile, DWORD componentId) {
  wchar_t section[16];
  _snwprintf(section, 15, L"%lu", componentId);
  section[15] = L'\0';
  wchar_t value[MAX_PATH] = {};
  GetPrivateProfileStringW(section, L"DLL", L"", value, MAX_PATH, registryFile.c_str());
  std::wstring library(value);
  if (library.empty() || IsAbsolute(library)) return library;
  return DirectoryOf(registryFile) + L"\\" + library;
}

class ComponentFactory final : public IBrisaComponentFactory {
 public:
  // IComponent: the factory lives as long as the library.
  DWORD GetComponentID() override { return kComponentId; }
  int Reserved1() override { return 1; }
  void Release(BOOL) override {}
  BOOL IsAutoFree() override { return FALSE; }
  void SetAutoFree(BOOL) override {}
  void Reserved5() override {}
  void Reserved6() override {}
  void Reserved7() override {}

  IComponent* CreateComponent(DWORD componentId, const wchar_t* registryPath) override {
    if (componentId == kComponentId) return this;
    if (StandInCreator creator = FindStandIn(componentId)) return creator();
    return CreateFromProvider(componentId, registryPath);
  }
  void FactoryReserved2() override {}
  void FactoryReserved3() override {}
  void FactoryReserved4() override {}
  void FactoryReserved5() override {}
  void NotifyModuleIdle(HMODULE module) override {
    wchar_t name[MAX_PATH] = {};
    GetModuleFileNameW(module, name, MAX_PATH - 1);
    FactoryLog(kFactoryLogTrace, L"[BrisaFact] module idle: %s", name);
  }
  void FactoryReserved7() override {}
  void FactoryReserved8() override {}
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
    // Kept loaded for the life of the process: components of it may be alive.
    HMODULE module = LoadLibraryW(library.c_str());
    if (module == nullptr) {
      FactoryLog(kFactoryLogError, L"[BrisaFact] cannot load %s for component %lu (error %lu)", library.c_str(),
                 componentId, GetLastError());
      return nullptr;
    }
    auto create = reinterpret_cast<Brisa::CreateComponentExport>(
        reinterpret_cast<void*>(GetProcAddress(module, "CreateComponent")));
    if (create == nullptr) {
      FactoryLog(kFactoryLogError, L"[BrisaFact] %s has no CreateComponent", library.c_str());
      return nullptr;
    }
    IComponent* component = create(componentId, 0);
    if (component == nullptr)
      FactoryLog(kFactoryLogError, L"[BrisaFact] %s answered no component %lu", library.c_str(), componentId);
    return component;
  }

  std::mutex m_mutex;
  std::map<DWORD, IComponent*> m_singletons;
};

ComponentFactory& Factory() {
  static ComponentFactory factory;
  return factory;
}

}  // namespace

void RegisterStandIn(DWORD componentId, StandInCreator creator) {
  if (componentId != 0 && creator != nullptr) StandIns().push_back({componentId, creator});
}

}  // namespace BrisaFactory

extern "C" IComponent* CreateComponent(DWORD componentId, DWORD /*creatorId*/) {
  return BrisaFactory::Factory().CreateComponent(componentId, nullptr);
}
