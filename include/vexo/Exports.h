#pragma once
// The seven exports of VexoCore.dll, the names of the files a host ships
// beside it, and the exports' pointer types for GetProcAddress.
#include "Abi.h"
#include "IComponent.h"

namespace Brisa {

// The module, the component factory library it obtains its sibling
// components from, and the component registry file that names the factory
// library ("361" / "DLL"). The registry file is looked for beside the host
// executable unless SetDLLRegistry names another; SetFactoryHandle hands over
// a factory library the host has loaded itself.
constexpr wchar_t kModuleFileName[] = L"VexoCore.dll";
constexpr wchar_t kFactoryFileName[] = L"BrisaFact.dll";
constexpr wchar_t kRegistryFileName[] = L"Brisa.ini";

}  // namespace Brisa

// The exports, found by name with GetProcAddress. Any thread may call them;
// the module lock guards the registry and the map of live components.
extern "C" {
// Creates a component of the module by id (ComponentIds.h). creatorId is kept
// for diagnosis only. Null when the id is unknown (traced to the debugger).
// The caller owns the component and ends it with its Release(FALSE).
Brisa::IComponent* VEXO_EXPORT_CALL CreateComponent(DWORD componentId, DWORD creatorId);
// Copies up to `capacity` ids into `ids` (null writes nothing) and answers
// how many the module has (4): call with (nullptr, 0) to learn the count.
DWORD VEXO_EXPORT_CALL GetComponentIDs(DWORD* ids, DWORD capacity);
// The path of the component registry file ("Brisa.ini") the factory is found
// through; fewer than 260 characters, else (or null) the path is cleared.
// Takes effect only before the first component asks for a sibling. Always 0.
int VEXO_EXPORT_CALL SetDLLRegistry(const wchar_t* path);
// Releases every live component whose auto-free flag is set (SetAutoFree).
void VEXO_EXPORT_CALL BrisaDllFreeMap();
// 1 when no component of the module is alive any more: the host may then
// FreeLibrary the module.
BOOL VEXO_EXPORT_CALL BrisaDllCanUnloadNow();
// The handle of an already loaded BrisaFact.dll; before the first sibling lookup.
void VEXO_EXPORT_CALL SetFactoryHandle(HMODULE factory);
// 0 turns every later Release into nothing at all (for a host that is about
// to end the process and wants no component code to run); 1 again undoes it.
void VEXO_EXPORT_CALL BrisaSetDllSafe(BOOL safe);
}

namespace Brisa {

// The exports' types, for the pointers GetProcAddress answers.
using CreateComponentFunction = IComponent*(VEXO_EXPORT_CALL*)(DWORD componentId, DWORD creatorId);
using GetComponentIDsFunction = DWORD(VEXO_EXPORT_CALL*)(DWORD* ids, DWORD capacity);
using SetDLLRegistryFunction = int(VEXO_EXPORT_CALL*)(const wchar_t* path);
using BrisaDllFreeMapFunction = void(VEXO_EXPORT_CALL*)();
using BrisaDllCanUnloadNowFunction = BOOL(VEXO_EXPORT_CALL*)();
using SetFactoryHandleFunction = void(VEXO_EXPORT_CALL*)(HMODULE factory);
using BrisaSetDllSafeFunction = void(VEXO_EXPORT_CALL*)(BOOL safe);

}  // namespace Brisa
