#pragma once
// The module as a host sees it: loaded with LoadLibraryW, used through its
// seven exports only.
#include <windows.h>

#include <string>

#include "vexo/Exports.h"

class CoreModule {
 public:
  // Loads VexoCore.dll from beside the host executable.
  CoreModule();
  ~CoreModule();
  CoreModule(const CoreModule&) = delete;
  CoreModule& operator=(const CoreModule&) = delete;

  bool loaded() const { return m_module != nullptr; }
  HMODULE handle() const { return m_module; }
  // Unloads now, whatever is still alive (the module reports leaks).
  void Unload();
  DWORD error() const { return m_error; }

  Brisa::IComponent* Create(DWORD componentId, DWORD creatorId = 0) const;
  DWORD ComponentIds(DWORD* ids, DWORD capacity) const;
  void SetRegistry(const wchar_t* path) const;
  void FreeMap() const;
  bool CanUnloadNow() const;
  void SetFactoryHandle(HMODULE factory) const;

  template <typename I>
  I* CreateAs(DWORD componentId) const {
    return static_cast<I*>(Create(componentId));
  }

 private:
  HMODULE m_module = nullptr;
  DWORD m_error = 0;
  Brisa::CreateComponentFunction m_create = nullptr;
  Brisa::GetComponentIDsFunction m_ids = nullptr;
  Brisa::SetDLLRegistryFunction m_setRegistry = nullptr;
  Brisa::BrisaDllFreeMapFunction m_freeMap = nullptr;
  Brisa::BrisaDllCanUnloadNowFunction m_canUnload = nullptr;
  Brisa::SetFactoryHandleFunction m_setFactory = nullptr;
};

// The directory of the host executable, with a trailing backslash.
std::wstring HostDirectory();
