#pragma once
// The eight operations every component interface of the framework begins with.
// Interfaces that cross a library boundary are plain abstract classes: pure
// virtual operations in a fixed slot order, the platform's member-function
// convention, no virtual destructor, no overloads and no data, so that a host
// built with another compiler reads the same vtable.
#include <windows.h>

namespace Brisa {

struct IComponent {
  virtual DWORD GetComponentID() = 0;     // slot 0
  virtual int Reserved1() = 0;            // slot 1
  virtual void Release(BOOL bForce) = 0;  // slot 2
  virtual BOOL IsAutoFree() = 0;          // slot 3
  virtual void SetAutoFree(BOOL bAutoFree) = 0;  // slot 4
  virtual void Reserved5() = 0;           // slot 5
  virtual void Reserved6() = 0;           // slot 6
  virtual void Reserved7() = 0;           // slot 7
};

// Each interface carries its component id, so holders can be default-built.
template <typename I>
struct ComponentIdOf {
  static constexpr DWORD value = I::kComponentId;
};

}  // namespace Brisa
