#pragma once
// The factory object (id 361) of a factory library, reached as a host reaches
// it: through the library's "CreateComponent" export.
#include <windows.h>

#include "interfaces/IBrisaComponentFactory.h"

// Null when the library is null, has no such export or answers no factory.
inline Brisa::IBrisaComponentFactory* FactoryOfLibrary(HMODULE library) {
  if (library == nullptr) return nullptr;
  auto create = reinterpret_cast<Brisa::CreateComponentExport>(
      reinterpret_cast<void*>(GetProcAddress(library, "CreateComponent")));
  if (create == nullptr) return nullptr;
  return static_cast<Brisa::IBrisaComponentFactory*>(create(Brisa::IBrisaComponentFactory::kComponentId, 0));
}
