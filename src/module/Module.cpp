#include "module/Module.h"

#include <cwchar>
#include <map>

#include "framework/BrisaPtr.h"
#include "interfaces/IBrisaComponentFactory.h"
#include "util/FixedBuffer.h"

namespace Brisa {
namespace {

struct CreatorEntry {
  DWORD componentId;
  ComponentCreator creator;
};

// What the leak report prints. Pointer holds only the low 32 bits of the address; the map's key is
// the real identity.
struct LiveComponentRecord {
  DWORD ComponentID;
  DWORD CreatorID;
  DWORD Pointer;
};

// Plain data: zero-initialised before any static initialiser runs, so the
// creators can register from static initialisers in any order.
CreatorEntry g_registry[kMaxComponentCreators];
size_t g_registryCount;
HMODULE g_instance;
HMODULE g_factoryModule;
wchar_t g_dllRegistryPath[kPathChars];
volatile BOOL g_safe;
CRITICAL_SECTION g_lock;
bool g_lockCreated;

void EnsureLock() {
  // Not itself guarded: the first use is a static initialiser during loading.
  if (g_lockCreated) return;
  InitializeCriticalSection(&g_lock);
  g_lockCreated = true;
  g_safe = TRUE;
}

using LiveComponentMap = std::map<IComponent*, LiveComponentRecord>;

// Built at the first call, so the map is ready whenever it is needed, whatever the order of static
// initialisers.
LiveComponentMap& LiveComponents() {
  static LiveComponentMap map;
  return map;
}

}  // namespace

ModuleLockGuard::ModuleLockGuard() {
  EnsureLock();
  EnterCriticalSection(&g_lock);
}

ModuleLockGuard::~ModuleLockGuard() { LeaveCriticalSection(&g_lock); }

// A zero id, a null creator or a full table is ignored without a trace message. Duplicate ids are
// accepted, but FindComponentCreator returns the first one registered.
void RegisterComponentCreator(DWORD componentId, ComponentCreator creator) {
  ModuleLockGuard lock;
  if (componentId == 0 || creator == nullptr || g_registryCount >= kMaxComponentCreators) return;
  g_registry[g_registryCount++] = {componentId, creator};
}

ComponentCreator FindComponentCreator(DWORD componentId) {
  ModuleLockGuard lock;
  for (size_t i = 0; i < g_registryCount; ++i) {
    if (g_registry[i].componentId == componentId) return g_registry[i].creator;
  }
  return nullptr;
}

// Only forgets the component; it does not release it. An unknown pointer is traced, and the idle
// check below still runs.
void RemoveComponent(IComponent* component, BOOL notifyFactory) {
  ModuleLockGuard lock;
  LiveComponentMap& live = LiveComponents();
  auto it = live.find(component);
  if (it != live.end()) {
    live.erase(it);
  } else {
    ModuleTrace(L"Brisa[Error]: To remove a component not exist\n");
    ModuleTrace(L"Brisa[Error]: IComponent* = 0x%p\n", component);
  }
  if (!live.empty() || !notifyFactory) return;
  TBrisaPtr<IBrisaComponentFactory, 0> factory;
  if (factory) factory->NotifyModuleIdle(g_instance);
}

void ReportLeakedComponents() {
  ModuleLockGuard lock;
  LiveComponentMap& live = LiveComponents();
  if (live.size() < 1) return;
  static const wchar_t kSeparator[] =
      L"Brisa[Error]:=================================================================\n";
  ModuleTrace(kSeparator);
  ModuleTrace(L"Brisa[Error]:Found leak Brisa components. Count:%d\n", static_cast<int>(live.size()));
  // Reads the stored records alone and never calls into a leaked component.
  for (const auto& entry : live) {
    const LiveComponentRecord& r = entry.second;
    ModuleTrace(L"Brisa[Error]:ComponentID:0x%08x CreatorID:0x%08x Pointer:0x%08x\n", r.ComponentID,
                r.CreatorID, r.Pointer);
  }
  ModuleTrace(kSeparator);
}

HMODULE ModuleInstance() { return g_instance; }
HMODULE FactoryModuleHandle() { return g_factoryModule; }
BOOL IsModuleSafe() { return g_safe; }

void CopyDllRegistryPath(wchar_t* out, size_t capacity) {
  if (out == nullptr || capacity == 0) return;
  ModuleLockGuard lock;
  CopyCut(out, capacity, g_dllRegistryPath);
}

}  // namespace Brisa

using namespace Brisa;

extern "C" {

IComponent* VEXO_EXPORT_CALL CreateComponent(DWORD componentId, DWORD creatorId) {
  ComponentCreator creator = FindComponentCreator(componentId);
  if (creator == nullptr) {
    ModuleTrace(L"Brisa[Error]: Can't find the factory method of Component\n");
    ModuleTrace(L"Brisa[Error]: ComponentID=%d CreatorID=%u", componentId, creatorId);
    return nullptr;
  }
  IComponent* component = creator();  // without the lock: creators may create siblings
  if (component == nullptr) {
    ModuleTrace(L"Brisa[Error]:CreateComponent method return NULL.\n");
    ModuleTrace(L"Brisa[Error]: ComponentID=%d CreatorID=%u", componentId, creatorId);
    return nullptr;
  }
  ModuleLockGuard lock;
  LiveComponents()[component] = {componentId, creatorId,
                                 static_cast<DWORD>(reinterpret_cast<UINT_PTR>(component))};
  return component;
}

DWORD VEXO_EXPORT_CALL GetComponentIDs(DWORD* ids, DWORD capacity) {
  ModuleLockGuard lock;
  if (ids != nullptr) {
    for (size_t i = 0; i < g_registryCount && i < capacity; ++i) ids[i] = g_registry[i].componentId;
  }
  return static_cast<DWORD>(g_registryCount);
}

int VEXO_EXPORT_CALL SetDLLRegistry(const wchar_t* path) {
  ModuleLockGuard lock;
  // A path that does not fit (or none) leaves no path: a cut one would name another file.
  CopyIfFitsElseEmpty(g_dllRegistryPath, path);
  return 0;
}

void VEXO_EXPORT_CALL BrisaDllFreeMap() {
  ModuleLockGuard lock;
  LiveComponentMap& live = LiveComponents();
  auto it = live.begin();
  while (it != live.end()) {
    IComponent* component = it->first;
    if (component->IsAutoFree()) component->Release(FALSE);
    // A release that destroyed the component removed it and invalidated the
    // walk: start again. A component that stayed is passed over.
    it = live.find(component);
    it = (it == live.end()) ? live.begin() : std::next(it);
  }
}

BOOL VEXO_EXPORT_CALL BrisaDllCanUnloadNow() { return LiveComponents().empty() ? TRUE : FALSE; }

void VEXO_EXPORT_CALL SetFactoryHandle(HMODULE factory) { g_factoryModule = factory; }

void VEXO_EXPORT_CALL BrisaSetDllSafe(BOOL safe) { g_safe = safe; }

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      g_instance = instance;
      // Usually done already by the first registration, as static initialisers run before DllMain;
      // this covers a module without any.
      EnsureLock();
      break;
    case DLL_PROCESS_DETACH:
      if (g_lockCreated) {
        // Must come before the deletion, since the report takes the lock.
        ReportLeakedComponents();
        DeleteCriticalSection(&g_lock);
        g_lockCreated = false;
      }
      break;
    default:
      break;
  }
  return TRUE;
}

}  // extern "C"
