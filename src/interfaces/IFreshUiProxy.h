#pragma once
// The host's user-interface freshness proxy (component id 33554455).
#include "vexo/IComponent.h"

namespace Brisa {

struct IFreshUiProxy : IComponent {
  static constexpr DWORD kComponentId = 33554455;
  virtual void ProxyReserved8() = 0;   // 8
  virtual void ProxyReserved9() = 0;   // 9
  virtual void ProxyReserved10() = 0;  // 10
  virtual int Command11() = 0;         // 11: its answer is passed on by NotifyFreshUiProxy
};

}  // namespace Brisa
