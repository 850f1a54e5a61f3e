#pragma once
#include "vexo/IComponent.h"

namespace Brisa {

enum : DWORD { kLogLevelError = 300, kLogLevelTrace = 800 };

// The framework's logging component.
struct ILog : IComponent {
  static constexpr DWORD kComponentId = 33554448;
  virtual int WriteLog(DWORD channel, DWORD level, const wchar_t* line) = 0;  // slot 8
};

}  // namespace Brisa
