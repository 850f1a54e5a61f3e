#pragma once
// Base of the factory's stand-in components: the eight IComponent operations
// and self-registration by component id.
#include <windows.h>

#include <type_traits>

#include "core/FactoryObjectBase.h"
#include "vexo/IComponent.h"

namespace BrisaFactory {

// Receives the registry path of the request (may be null).
using StandInCreator = Brisa::IComponent* (*)(const wchar_t* registryPath);

// Called from static initialisers; the factory serves the id from then on.
void RegisterStandIn(DWORD componentId, StandInCreator creator);

template <typename I>
class TStandIn : public TComponentSlots<I> {
 public:
  // A stand-in belongs to whoever obtained it: the release ends it.
  void Release(BOOL) override { delete this; }
  BOOL IsAutoFree() override { return m_autoFree; }
  void SetAutoFree(BOOL autoFree) override { m_autoFree = autoFree; }

 protected:
  TStandIn() = default;
  virtual ~TStandIn() = default;

 private:
  BOOL m_autoFree = FALSE;
};

// A stand-in with a constructor taking the registry path gets the request's
// path (for its settings); others are default-built.
template <typename C>
struct StandInRegistration {
  explicit StandInRegistration(DWORD componentId) { RegisterStandIn(componentId, &Create); }

  // No exception crosses into the caller: a failed construction answers null.
  static Brisa::IComponent* Create(const wchar_t* registryPath) {
    try {
      if constexpr (std::is_constructible<C, const wchar_t*>::value) {
        return static_cast<Brisa::IComponent*>(new C(registryPath));
      } else {
        return static_cast<Brisa::IComponent*>(new C());
      }
    } catch (...) {
      return nullptr;
    }
  }
};

}  // namespace BrisaFactory

// BRISA_STAND_IN(ClassName, componentId) in the component's .cpp file.
#define BRISA_STAND_IN(Class, componentId) \
  static const ::BrisaFactory::StandInRegistration<Class> g_standIn_##Class(componentId)
