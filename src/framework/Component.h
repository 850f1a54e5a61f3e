#pragma once
// The component base: the eight IComponent operations, the lifetime state,
// deferred destruction while an outside component is calling in, and the tie
// to the module's live-component map.
#include <windows.h>

#include <exception>

#include "framework/Assert.h"
#include "framework/BrisaPtr.h"
#include "framework/ModuleServices.h"
#include "interfaces/IBrisaComponentFactory.h"
#include "util/DebugTrace.h"  // kPathChars
#include "util/FixedBuffer.h"

namespace Brisa {

// Helper base: destroys the whole component through its virtual destructor and
// obtains or gives back sibling components by id.
template <typename C>
class TBrisa {
 public:
  virtual ~TBrisa() = default;

  template <typename I>
  int CreateBrisaComponent(I** out, DWORD componentId, const wchar_t* registryPath) {
    if (out == nullptr) return 0;
    TBrisaPtr<I, 1> holder(registryPath, componentId);
    if (!holder) return 0;
    *out = holder.Detach();
    return 1;
  }

  template <typename I>
  int ReleaseBrisaComponent(I** component) {
    if (component == nullptr || *component == nullptr) return 0;
    (*component)->Release(FALSE);
    *component = nullptr;
    return 1;
  }
};

template <typename I, typename C, DWORD id, int a, int b>
class TComponentImpl : public I, public TBrisa<C> {
 public:
  static constexpr DWORD kId = id;

  // Guards a callback from an outside component: a release during the call
  // only uninitialises; the outermost guard's end destroys the object.
  class _CallStackCounter {
   public:
    explicit _CallStackCounter(TComponentImpl* owner)
        : m_pAlive(&owner->m_bAlive), m_pCallDepth(&owner->m_nCallDepth), m_pComponent(owner) {
      if (m_pCallDepth != nullptr) ++*m_pCallDepth;
    }
    virtual ~_CallStackCounter() {
      if (m_pCallDepth == nullptr || m_pAlive == nullptr) return;
      --*m_pCallDepth;
      if (*m_pCallDepth == 0 && *m_pAlive == 0 && m_pComponent != nullptr) m_pComponent->Release(FALSE);
    }
    _CallStackCounter(const _CallStackCounter&) = delete;
    _CallStackCounter& operator=(const _CallStackCounter&) = delete;

   private:
    BOOL* m_pAlive;
    DWORD* m_pCallDepth;
    IComponent* m_pComponent;
  };

  // IComponent
  DWORD GetComponentID() override { return id; }
  int Reserved1() override { return 1; }
  void Release(BOOL bForce) override {
    if (!IsModuleSafe()) return;
    if (m_bSingleton && !bForce) return;
    if (m_bAlive) {
      Uninitialize();
      m_bAlive = 0;
    }
    if (m_nCallDepth != 0) return;
    // Only the address is used after the delete: it is the live map's key.
    const UINT_PTR former = reinterpret_cast<UINT_PTR>(static_cast<IComponent*>(this));
    delete static_cast<TBrisa<C>*>(this);
    OnDestroyed(former);
    RemoveComponent(reinterpret_cast<IComponent*>(former), TRUE);
  }
  BOOL IsAutoFree() override { return m_bAutoFree; }
  void SetAutoFree(BOOL bAutoFree) override { m_bAutoFree = bAutoFree; }
  void Reserved5() override {}
  void Reserved6() override {}
  void Reserved7() override {}

  // Appended after the interface's own operations.
  virtual void Uninitialize() = 0;
  virtual void GetDllRegistryPath(const wchar_t* givenPath, wchar_t* out, int capacity) {
    if (out == nullptr || capacity < 1) return;
    wchar_t stored[kPathChars];
    const wchar_t* path = givenPath;
    if (path == nullptr || path[0] == L'\0') {
      CopyDllRegistryPath(stored, kPathChars);
      path = stored;
    }
    // A cut path would name another file: a path that does not fit leaves
    // the buffer as it was.
    CopyIfFitsElseUntouched(out, static_cast<size_t>(capacity), path);
  }

  // Every callback from an outside component starts with this check.
  void AssertAliveForCallback() const { BRISA_ASSERT(m_bAlive == 1); }

  // Creator registered with the module: a new object, or for a singleton the
  // shared one (announced to the factory on first creation).
  // No exception leaves the module: a creation that throws (out of memory)
  // answers null, which the export traces as a failed creation.
  static IComponent* Create() {
    try {
      return CreateInstance();
    } catch (...) {
      return nullptr;
    }
  }

 protected:
  TComponentImpl() = default;
  // Only Release destroys a component; a constructor that throws unwinds here
  // too, and is answered as a failed creation.
  ~TComponentImpl() override {
    BRISA_ASSERT((m_bAlive == 0 && m_nCallDepth == 0) || std::uncaught_exceptions() > 0);
  }

  BOOL m_bAlive = 1;
  DWORD m_nCallDepth = 0;
  BOOL m_bSingleton = b;
  BOOL m_bAutoFree = 0;

 private:
  static IComponent* CreateInstance() {
    if (!b) return static_cast<I*>(new C());
    if (s_singleton == nullptr) {
      s_singleton = new C();
      TBrisaPtr<IBrisaComponentFactory, 1> factory;
      if (factory) factory->RegisterSingleton(id, static_cast<I*>(s_singleton));
    }
    return static_cast<I*>(s_singleton);
  }

  // A destroyed singleton must never be handed out again: the next creation
  // builds a new one.
  static void OnDestroyed(UINT_PTR former) {
    if (b && s_singleton != nullptr &&
        reinterpret_cast<UINT_PTR>(static_cast<IComponent*>(static_cast<I*>(s_singleton))) == former)
      s_singleton = nullptr;
  }

  static inline C* s_singleton = nullptr;
};

// Registers a component's creator from a static initialiser.
struct ComponentRegistration {
  ComponentRegistration(DWORD componentId, ComponentCreator creator) {
    RegisterComponentCreator(componentId, creator);
  }
};

}  // namespace Brisa
