#pragma once
// Module-wide state shared by the exports, the component base and the factory
// loader: the creator registry, the live-component map, the registry path and
// the debugger trace.
#include <windows.h>

#include "interfaces/IComponent.h"

namespace Brisa {

using ComponentCreator = IComponent* (*)();

constexpr size_t kMaxComponentCreators = 512;
constexpr size_t kPathChars = 260;

void RegisterComponentCreator(DWORD componentId, ComponentCreator creator);
ComponentCreator FindComponentCreator(DWORD componentId);
void RemoveComponent(IComponent* component, BOOL notifyFactory);
void ReportLeakedComponents();

// Formats with the Microsoft wide printf rules into 1023 characters at most
// and sends the line to the debugger output.
void ModuleTrace(const wchar_t* format, ...);

// Optional observer of every trace line (used by tests linked to the library).
using TraceHook = void (*)(const wchar_t* line);
void SetModuleTraceHook(TraceHook hook);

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
