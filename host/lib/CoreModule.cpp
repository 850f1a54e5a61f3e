/*
 * Loads the module from the host's own directory, looks up its exports by name and passes calls on
 * to them. A null m_module stands for both a failed load and an unloaded module, and the
 * forwarding methods then do nothing or return null, 0 or false.
 */
#include "CoreModule.h"

namespace {
template <typename F>
void Bind(HMODULE module, const char* name, F& out) {
  out = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}
}  // namespace

std::wstring HostDirectory() {
  wchar_t path[MAX_PATH];
  DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring directory(path, length < MAX_PATH ? length : 0);
  // With no backslash, find_last_of gives npos, and npos + 1 wraps to 0, so the result is empty. A
  // path too long for the buffer ends the same way.
  return directory.substr(0, directory.find_last_of(L'\\') + 1);
}

CoreModule::CoreModule() {
  m_module = LoadLibraryW((HostDirectory() + Brisa::kModuleFileName).c_str());
  if (m_module == nullptr) {
    m_error = GetLastError();
    return;
  }
  Bind(m_module, "CreateComponent", m_create);
  Bind(m_module, "GetComponentIDs", m_ids);
  Bind(m_module, "SetDLLRegistry", m_setRegistry);
  Bind(m_module, "BrisaDllFreeMap", m_freeMap);
  Bind(m_module, "BrisaDllCanUnloadNow", m_canUnload);
  Bind(m_module, "SetFactoryHandle", m_setFactory);
  // All or nothing: one missing export unloads the module, so later calls need to test m_module
  // alone.
  if (!m_create || !m_ids || !m_setRegistry || !m_freeMap || !m_canUnload || !m_setFactory) {
    m_error = ERROR_PROC_NOT_FOUND;
    FreeLibrary(m_module);
    m_module = nullptr;
  }
}

CoreModule::~CoreModule() {
  if (m_module == nullptr) return;
  // While the module reports that it is still in use it stays loaded, because freeing it would
  // take away the code of live objects.
  if (m_canUnload()) FreeLibrary(m_module);
}

void CoreModule::Unload() {
  if (m_module == nullptr) return;
  FreeLibrary(m_module);
  // Keeps the destructor from freeing the module a second time.
  m_module = nullptr;
}

Brisa::IComponent* CoreModule::Create(DWORD componentId, DWORD creatorId) const {
  return m_module ? m_create(componentId, creatorId) : nullptr;
}
DWORD CoreModule::ComponentIds(DWORD* ids, DWORD capacity) const { return m_module ? m_ids(ids, capacity) : 0; }
void CoreModule::SetRegistry(const wchar_t* path) const {
  if (m_module) m_setRegistry(path);
}
void CoreModule::FreeMap() const {
  if (m_module) m_freeMap();
}
bool CoreModule::CanUnloadNow() const { return m_module && m_canUnload(); }
void CoreModule::SetFactoryHandle(HMODULE factory) const {
  if (m_module) m_setFactory(factory);
}
