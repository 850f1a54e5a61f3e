#pragma once
#include "vexo/IComponent.h"

namespace Brisa {

// The framework's component factory (component id 361), found in
// "BrisaFact.dll". Positions 2-5, 7 and 8 are not used by this module.
struct IBrisaComponentFactory : IComponent {
  static constexpr DWORD kComponentId = 361;
  virtual IComponent* CreateComponent(DWORD componentId, const wchar_t* registryPath) = 0;  // 1
  virtual void FactoryReserved2() = 0;                                                       // 2
  virtual void FactoryReserved3() = 0;                                                       // 3
  virtual void FactoryReserved4() = 0;                                                       // 4
  virtual void FactoryReserved5() = 0;                                                       // 5
  virtual void NotifyModuleIdle(HMODULE module) = 0;                                         // 6
  virtual void FactoryReserved7() = 0;                                                       // 7
  virtual void FactoryReserved8() = 0;                                                       // 8
  virtual void RegisterSingleton(DWORD componentId, IComponent* instance) = 0;               // 9
  virtual BOOL ReleaseComponent(IComponent* component) = 0;                                  // 10
};

// Signature of the "CreateComponent" export of a component library.
using CreateComponentExport = IComponent* (*)(DWORD componentId, DWORD creatorId);

}  // namespace Brisa
