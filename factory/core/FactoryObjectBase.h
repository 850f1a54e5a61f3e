#pragma once
// The fixed slots of the factory's objects, written once: the IComponent
// operations every component begins with, and the reserved slots of the
// component factory. Used by BrisaFact.dll and by the tests' own factories,
// which add only what they serve and what they record.
#include <windows.h>

#include "interfaces/IBrisaComponentFactory.h"

namespace BrisaFactory {

// The id and the IComponent slots that carry nothing; lifetime is left to
// the derived class.
template <typename I>
class TComponentSlots : public I {
 public:
  DWORD GetComponentID() override { return I::kComponentId; }
  int Reserved1() override { return 1; }
  void Reserved5() override {}
  void Reserved6() override {}
  void Reserved7() override {}
};

// An object that lives as long as its library: a release does not end it,
// and it is never freed automatically.
template <typename I>
class TLibraryComponent : public TComponentSlots<I> {
 public:
  void Release(BOOL) override {}
  BOOL IsAutoFree() override { return FALSE; }
  void SetAutoFree(BOOL) override {}
};

// A component factory (id 361) living as long as its library, with the
// reserved slots filled; CreateComponent, NotifyModuleIdle,
// RegisterSingleton and ReleaseComponent are each factory's own.
class FactoryObjectBase : public TLibraryComponent<Brisa::IBrisaComponentFactory> {
 public:
  void FactoryReserved2() override {}
  void FactoryReserved3() override {}
  void FactoryReserved4() override {}
  void FactoryReserved5() override {}
  void FactoryReserved7() override {}
  void FactoryReserved8() override {}
};

}  // namespace BrisaFactory
