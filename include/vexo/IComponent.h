#pragma once
// The eight operations every component interface of the framework begins with.
// Interfaces that cross a library boundary are plain abstract classes: pure
// virtual operations in a fixed slot order, each VEXO_METHOD (Abi.h), no
// virtual destructor, no overloads and no data, so that a host built with
// another compiler reads the same vtable. A component is never deleted: it
// ends with Release.
#include "Abi.h"

namespace Brisa {

struct IComponent {
  virtual DWORD VEXO_METHOD GetComponentID() = 0;            // slot 0
  virtual int VEXO_METHOD Reserved1() = 0;                   // slot 1
  virtual void VEXO_METHOD Release(BOOL bForce) = 0;         // slot 2
  virtual BOOL VEXO_METHOD IsAutoFree() = 0;                 // slot 3
  virtual void VEXO_METHOD SetAutoFree(BOOL bAutoFree) = 0;  // slot 4
  virtual void VEXO_METHOD Reserved5() = 0;                  // slot 5
  virtual void VEXO_METHOD Reserved6() = 0;                  // slot 6
  virtual void VEXO_METHOD Reserved7() = 0;                  // slot 7
};

// Each interface carries its component id, so holders can be default-built.
template <typename I>
struct ComponentIdOf {
  static constexpr DWORD value = I::kComponentId;
};

}  // namespace Brisa
