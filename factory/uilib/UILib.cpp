// Stand-in user-interface library (component 186): builds real Win32 dialogs
// from layout files and delivers their control events to advised sinks.
#include <windows.h>

#include <algorithm>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "core/FactoryLog.h"
#include "core/StandIn.h"
#include "framework/VariableParam.h"
#include "interfaces/IUILib.h"
#include "uilib/Dialog.h"
#include "uilib/Layout.h"

using Brisa::IEvent;
using Brisa::IUIControl;
using Brisa::IUILib;
using Brisa::IUILibEvent;
using Brisa::IUIWindow;
using Brisa::IVariableParam;

namespace BrisaFactory {
namespace {

std::wstring DirectoryOf(const std::wstring& path) {
  const size_t cut = path.find_last_of(L"\\/");
  return cut == std::wstring::npos ? std::wstring(L".") : path.substr(0, cut);
}

// Owns one dialog at a time and passes its control events on. A sink hears a control only if it
// was both added as an event sink and advised for that control's id. Sinks are held as plain
// pointers and not owned, so one must be removed before it is destroyed.
class UILib final : public TStandIn<IUILib>, public EventDispatcher {
 public:
  // A release that arrives while a sink is being called (the sink's owner
  // going away) takes effect when the call has returned.
  void Release(BOOL force) override {
    if (m_dispatchDepth > 0) {
      m_releasePending = true;
      return;
    }
    TStandIn<IUILib>::Release(force);
  }

  // IEventProducer
  void AddEventSink(IEvent* sink, DWORD value) override {
    if (sink == nullptr) return;
    // Adding a sink again also drops its advices, so advise controls after this call, not before.
    RemoveEventSink(sink);
    m_sinks[sink] = value;
  }
  int RemoveEventSink(IEvent* sink) override {
    // The advice holds the derived interface, so it is cast to the base before the addresses are
    // compared. The result is 1 if the sink was registered, otherwise 0.
    m_advices.erase(std::remove_if(m_advices.begin(), m_advices.end(),
                                   [&](const Advice& advice) { return static_cast<IEvent*>(advice.sink) == sink; }),
                    m_advices.end());
    return static_cast<int>(m_sinks.erase(sink));
  }

  // IUILib
  BOOL LoadLayout(const wchar_t* path, DWORD) override {
    // The old dialog goes first, so a failed load leaves none. Its advices go with it because they
    // name control ids of that dialog; the registered sinks stay.
    m_dialog.reset();
    m_advices.clear();
    if (path == nullptr) return FALSE;
    LayoutSpec layout;
    std::wstring error;
    if (!ReadLayoutFile(path, &layout, &error)) {
      FactoryLog(kFactoryLogError, L"[UILib] cannot load the layout %s: %s", path, error.c_str());
      return FALSE;
    }
    // A parent that went away since it was set owns nothing.
    HWND owner = m_parent != nullptr && IsWindow(m_parent) ? m_parent : nullptr;
    // Kept local until it is fully built, so a half-made dialog is never reachable through the
    // getters.
    auto dialog = std::make_unique<UIDialog>(this, DirectoryOf(path));
    if (!dialog->Create(layout, owner, &error)) {
      FactoryLog(kFactoryLogError, L"[UILib] cannot build the dialog of %s: %s", path, error.c_str());
      return FALSE;
    }
    m_dialog = std::move(dialog);
    return TRUE;
  }
  void SetParentWindow(HWND parent) override { m_parent = parent; }
  DWORD GetControlID(const wchar_t* name, DWORD) override { return m_dialog ? m_dialog->FindControlId(name) : 0; }
  IUIControl* GetControl(DWORD controlId) override { return m_dialog ? m_dialog->FindControl(controlId) : nullptr; }
  IUIWindow* GetMainWindow() override { return m_dialog && m_dialog->window() != nullptr ? m_dialog.get() : nullptr; }
  BOOL AdviseControlEvent(DWORD controlId, IUILibEvent* sink) override {
    if (sink == nullptr || !m_dialog || m_dialog->FindControl(controlId) == nullptr) return FALSE;
    // A repeated advice succeeds without a second entry, otherwise the sink would be called twice
    // per event.
    for (const Advice& advice : m_advices)
      if (advice.controlId == controlId && advice.sink == sink) return TRUE;
    m_advices.push_back({controlId, sink});
    return TRUE;
  }
  BOOL GetProperty(IVariableParam* properties, DWORD propertyId) override {
    if (properties == nullptr || propertyId != Brisa::kUIPropertyWindowHandle || !m_dialog) return FALSE;
    // Window handles carry only 32 significant bits on 64-bit Windows too, so the cast to int
    // loses nothing.
    return properties->SetInt(Brisa::kUIPropertyWindowHandle,
                              static_cast<int>(reinterpret_cast<INT_PTR>(m_dialog->window())));
  }

 private:
  struct Advice {
    DWORD controlId;
    IUILibEvent* sink;
  };

  ~UILib() override = default;

  // Calls the sinks advised for this control and answers false only when the postponed release has
  // been carried out here.
  bool Dispatch(DWORD controlId, DWORD code, DWORD message, DWORD wParam, const wchar_t* linkTarget) override {
    // The targets are copied first because a sink may add or remove advices while it is called,
    // which would invalidate an iteration over m_advices.
    std::vector<IUILibEvent*> targets;
    for (const Advice& advice : m_advices)
      if (advice.controlId == controlId && m_sinks.count(advice.sink) != 0) targets.push_back(advice.sink);
    if (targets.empty()) return true;

    struct ReleaseBag {
      void operator()(IVariableParam* bag) const { bag->Release(FALSE); }
    };
    std::unique_ptr<IVariableParam, ReleaseBag> event(new Brisa::CVariableParam2());
    // A counter, not a flag: a sink can cause another event before it returns, and then this
    // method runs nested.
    ++m_dispatchDepth;
    for (IUILibEvent* sink : targets) {
      // Each sink sees the event as sent: it may take values out of the bag.
      event->Clear();
      event->SetHandle(Brisa::kUIEventKeyCode, code);
      event->SetHandle(Brisa::kUIEventKeyMessageId, message);
      event->SetHandle(Brisa::kUIEventKeyWParam, wParam);
      if (linkTarget != nullptr) event->SetString(Brisa::kUIEventKeyLinkTarget, linkTarget);
      // A sink removed by an earlier one is not called.
      if (m_sinks.count(sink) == 0) continue;
      sink->OnEvent(controlId, event.get());
      // Once a release is pending, the remaining sinks are not told.
      if (m_releasePending) break;
    }
    --m_dispatchDepth;
    // Only the outermost call releases. A nested one returns true with the release still pending,
    // since the outer frames still use this object.
    if (m_dispatchDepth == 0 && m_releasePending) {
      // The bag is given back before the release, and no member is touched after it.
      event.reset();
      TStandIn<IUILib>::Release(TRUE);
      return false;
    }
    return true;
  }

  std::map<IEvent*, DWORD> m_sinks;
  std::vector<Advice> m_advices;
  std::unique_ptr<UIDialog> m_dialog;
  HWND m_parent = nullptr;
  int m_dispatchDepth = 0;
  bool m_releasePending = false;
};

BRISA_STAND_IN(UILib, IUILib::kComponentId);

}  // namespace
}  // namespace BrisaFactory
