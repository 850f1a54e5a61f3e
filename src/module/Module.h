#pragma once
// Module-wide state shared by the exports, the component base and the factory
// loader: the creator registry, the live-component map, the registry path and
// the debugger trace.
#include <windows.h>

#include "vexo/IComponent.h"
#include "util/DebugTrace.h"  // kPathChars, ModuleTrace

namespace Brisa {

using ComponentCreator = IComponent* (*)();

constexpr size_t kMaxComponentCreators = 512;

void RegisterComponentCreator(DWORD componentId, ComponentCreator creator);
ComponentCreator FindComponentCreator(DWORD componentId);
void RemoveComponent(IComponent* component, BOOL notifyFactory);
void ReportLeakedComponents();

HMODULE ModuleInstance();
HMODULE FactoryModuleHandle();
BOOL IsModuleSafe();
// Copies the stored registry path into out (kPathChars characters).
void CopyDllRegistryPath(wchar_t* out, size_t capacity);

// RAII holder of the module lock (a re-entrant critical section).
class ModuleLockGuard {
 public:
  ModuleLockGuard();
  ~ModuleLockGuard();
  ModuleLockGuard(const ModuleLockGuard&) = delete;
  ModuleLockGuard& operator=(const ModuleLockGuard&) = delete;
};

}  // namespace Brisa

extern "C" {
Brisa::IComponent* CreateComponent(DWORD componentId, DWORD creatorId);
DWORD GetComponentIDs(DWORD* ids, DWORD capacity);
int SetDLLRegistry(const wchar_t* path);
void BrisaDllFreeMap();
BOOL BrisaDllCanUnloadNow();
void SetFactoryHandle(HMODULE factory);
void BrisaSetDllSafe(BOOL safe);
}
