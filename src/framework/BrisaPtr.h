#pragma once
// Holder of one sibling component obtained from the framework's factory.
#include <windows.h>

#include "interfaces/IBrisaComponentFactory.h"
#include "vexo/IComponent.h"
#include "util/DebugTrace.h"  // kPathChars

namespace Brisa {

struct ILog;
struct IVexoMessageBox;

namespace factory_loader {

// How the factory library is looked for when the factory object is missing.
enum class Lookup {
  kFactoryHandleFirst,  // the handle given through SetFactoryHandle, then the registry file
  kLoadedModuleFirst,   // a "BrisaFact.dll" already in the process, then the registry file
};

// The module-wide factory object; loads it on first call. Null on failure
// (every failure is traced; the next call tries again).
IBrisaComponentFactory* Factory(Lookup lookup, const wchar_t* registryHint);
// The factory object if it has been loaded, without trying.
IBrisaComponentFactory* LoadedFactory();
// Asks the factory to take a component back; false when the caller must.
bool FactoryTakesBack(IComponent* component);
// The registry path a default-built holder of this kind passes (may be null).
const wchar_t* DefaultRegistryPath(bool nullPath, wchar_t* buffer, size_t capacity);

}  // namespace factory_loader

template <typename I>
struct BrisaPtrTraits {
  // ILog and IVexoMessageBox holders pass a null registry path and look for a
  // factory library already loaded in the process.
  static constexpr bool kNullRegistryPath = false;
};
template <>
struct BrisaPtrTraits<ILog> {
  static constexpr bool kNullRegistryPath = true;
};
template <>
struct BrisaPtrTraits<IVexoMessageBox> {
  static constexpr bool kNullRegistryPath = true;
};

void TraceZeroComponentId();

template <typename I, int bRelease>
class TBrisaPtr {
 public:
  TBrisaPtr() {
    wchar_t path[kPathChars];
    const wchar_t* registry =
        factory_loader::DefaultRegistryPath(BrisaPtrTraits<I>::kNullRegistryPath, path, kPathChars);
    Obtain(registry, I::kComponentId);
  }

  TBrisaPtr(const wchar_t* registryPath, DWORD componentId) {
    wchar_t path[kPathChars];
    const wchar_t* registry = registryPath;
    if (registry == nullptr || registry[0] == L'\0')
      registry = factory_loader::DefaultRegistryPath(false, path, kPathChars);
    if (componentId == 0) TraceZeroComponentId();
    Obtain(registry, componentId);
  }

  virtual ~TBrisaPtr() {
    if (!bRelease || m_p == nullptr) return;
    if (!factory_loader::FactoryTakesBack(m_p)) m_p->Release(FALSE);
    m_p = nullptr;
  }

  TBrisaPtr(const TBrisaPtr&) = delete;
  TBrisaPtr& operator=(const TBrisaPtr&) = delete;

  I* Get() const { return m_p; }
  I* operator->() const { return m_p; }
  explicit operator bool() const { return m_p != nullptr; }
  // Empties the holder without giving the component back.
  I* Detach() {
    I* p = m_p;
    m_p = nullptr;
    return p;
  }

 private:
  void Obtain(const wchar_t* registry, DWORD componentId) {
    using factory_loader::Lookup;
    const bool nullPath = BrisaPtrTraits<I>::kNullRegistryPath;
    IBrisaComponentFactory* factory = factory_loader::Factory(
        nullPath ? Lookup::kLoadedModuleFirst : Lookup::kFactoryHandleFirst, nullPath ? nullptr : registry);
    if (factory == nullptr) return;
    m_p = static_cast<I*>(factory->CreateComponent(componentId, registry));
    if (m_p != nullptr) m_p->SetAutoFree(bRelease ? FALSE : TRUE);
  }

  I* m_p = nullptr;
};

}  // namespace Brisa
