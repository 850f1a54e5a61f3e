#pragma once
// Module-wide state behind the exports: the creator registry, the
// live-component map, the registry path and the module lock. The operations
// the component framework asks of the module are declared on its side
// (framework/ModuleServices.h) and defined in Module.cpp.
#include <windows.h>

#include "framework/ModuleServices.h"
#include "vexo/IComponent.h"
#include "util/DebugTrace.h"  // kPathChars, ModuleTrace

namespace Brisa {

constexpr size_t kMaxComponentCreators = 512;

ComponentCreator FindComponentCreator(DWORD componentId);
void ReportLeakedComponents();

HMODULE ModuleInstance();

// RAII holder of the module lock (a re-entrant critical section).
class ModuleLockGuard {
 public:
  ModuleLockGuard();
  ~ModuleLockGuard();
  ModuleLockGuard(const ModuleLockGuard&) = delete;
  ModuleLockGuard& operator=(const ModuleLockGuard&) = delete;
};

}  // namespace Brisa

// The exports are declared by the public header that hosts build against.
#include "vexo/Exports.h"
