// MsgboxHidingFact.dll: the real factory (BrisaFact.dll beside it) less the
// components whose ids VEXO_TEST_HIDDEN_COMPONENTS lists ("186,991"): it
// answers null for those, as a factory does that cannot supply them. The
// module is given this library through SetFactoryHandle.
#include <windows.h>

#include <cwchar>
#include <string>

#include "FactoryLibrary.h"
#include "core/FactoryObjectBase.h"
#include "interfaces/IBrisaComponentFactory.h"

using Brisa::IBrisaComponentFactory;
using Brisa::IComponent;

namespace {

// Commas around both the list and the id make whole numbers match: with "186,991" the id 86 is
// looked for as ",86," and not found. The list must therefore have no spaces. An unset or empty
// variable hides nothing.
bool IsHidden(DWORD componentId) {
  wchar_t list[256] = {};
  if (GetEnvironmentVariableW(L"VEXO_TEST_HIDDEN_COMPONENTS", list, 255) == 0) return false;
  const std::wstring wanted = L"," + std::to_wstring(componentId) + L",";
  return (L"," + std::wstring(list) + L",").find(wanted) != std::wstring::npos;
}

// The library is loaded on the first call, and its result is kept, even a null one. The address of
// this function leads to the DLL that holds it, whose file name is then replaced:
// "C:\t\MsgboxHidingFact.dll" becomes "C:\t\BrisaFact.dll".
IBrisaComponentFactory* RealFactory() {
  static IBrisaComponentFactory* real = []() -> IBrisaComponentFactory* {
    wchar_t path[MAX_PATH] = {};
    HMODULE self = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&RealFactory), &self);
    GetModuleFileNameW(self, path, MAX_PATH);
    std::wstring library(path);
    library = library.substr(0, library.find_last_of(L'\\') + 1) + L"BrisaFact.dll";
    return FactoryOfLibrary(LoadLibraryW(library.c_str()));
  }();
  return real;
}

class HidingFactory final : public BrisaFactory::FactoryObjectBase {
 public:
  IComponent* CreateComponent(DWORD componentId, const wchar_t* registryPath) override {
    // A caller that asks for the factory itself gets this wrapper; the real one would let it reach
    // the hidden components.
    if (componentId == kComponentId) return this;
    if (IsHidden(componentId) || RealFactory() == nullptr) return nullptr;
    return RealFactory()->CreateComponent(componentId, registryPath);
  }
  void NotifyModuleIdle(HMODULE module) override {
    if (RealFactory() != nullptr) RealFactory()->NotifyModuleIdle(module);
  }
  void RegisterSingleton(DWORD componentId, IComponent* instance) override {
    if (RealFactory() != nullptr) RealFactory()->RegisterSingleton(componentId, instance);
  }
  BOOL ReleaseComponent(IComponent* component) override {
    return RealFactory() != nullptr && RealFactory()->ReleaseComponent(component);
  }
};

}  // namespace

// Id 361 is answered with the wrapper itself, and other ids go through its filter. The second
// parameter is ignored.
extern "C" __declspec(dllexport) IComponent* CreateComponent(DWORD componentId, DWORD) {
  static HidingFactory factory;
  return componentId == 361 ? &factory : factory.CreateComponent(componentId, nullptr);
}
