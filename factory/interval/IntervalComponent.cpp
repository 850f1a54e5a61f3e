// IInterval (50): calls OnInterval once per period on the thread that called
// BeginInterval. The ticks are timer messages of a message-only window owned
// by that thread, so they arrive through its message loop and never run in
// the middle of another call on that thread; a tick that would start while
// one is still running (a handler pumping messages) is skipped.
#include <windows.h>

#include "core/FactoryLog.h"
#include "core/StandIn.h"
#include "interfaces/IInterval.h"

namespace BrisaFactory {
namespace {

constexpr UINT_PTR kTickTimer = 1;

class IntervalComponent final : public TStandIn<Brisa::IInterval> {
 public:
  IntervalComponent() = default;
  ~IntervalComponent() override { EndInterval(); }

  // Released inside its own tick (the sink's owner going away): ends now,
  // and the object goes when the tick returns.
  void Release(BOOL force) override {
    if (m_inTick) {
      EndInterval();
      m_releasePending = true;
      return;
    }
    TStandIn::Release(force);
  }

  BOOL BeginInterval(DWORD period, Brisa::IIntervalEvent* sink, DWORD value, DWORD, DWORD) override {
    EndInterval();
    if (sink == nullptr) return FALSE;
    if (!CreateTickWindow()) return FALSE;
    m_sink = sink;
    m_value = value;
    if (SetTimer(m_window, kTickTimer, period, nullptr) == 0) {
      FactoryLog(kFactoryLogError, L"[Interval::BeginInterval] SetTimer failed (error %lu)", GetLastError());
      EndInterval();
      return FALSE;
    }
    return TRUE;
  }

  void EndInterval() override {
    m_sink = nullptr;
    if (m_window == nullptr) return;
    HWND window = m_window;
    m_window = nullptr;
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    if (GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId()) {
      KillTimer(window, kTickTimer);
      DestroyWindow(window);
      return;
    }
    // Only the owning thread can destroy the window; detached, it ticks into
    // nothing until that thread closes it.
    PostMessageW(window, WM_CLOSE, 0, 0);
  }

 private:
  bool CreateTickWindow() {
    HWND window = CreateWindowExW(0, L"static", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    if (window == nullptr) {
      FactoryLog(kFactoryLogError, L"[Interval::BeginInterval] no window (error %lu)", GetLastError());
      return false;
    }
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TickWindowProc));
    m_window = window;
    return true;
  }

  void Tick() {
    if (m_inTick || m_sink == nullptr) return;
    m_inTick = true;
    m_sink->OnInterval(m_value);
    m_inTick = false;
    if (m_releasePending) delete this;
  }

  static LRESULT CALLBACK TickWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_TIMER && wParam == kTickTimer) {
      auto* self = reinterpret_cast<IntervalComponent*>(GetWindowLongPtrW(window, GWLP_USERDATA));
      if (self != nullptr) self->Tick();
      return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
  }

  HWND m_window = nullptr;
  Brisa::IIntervalEvent* m_sink = nullptr;
  DWORD m_value = 0;
  bool m_inTick = false;
  bool m_releasePending = false;
};

BRISA_STAND_IN(IntervalComponent, Brisa::IInterval::kComponentId);

}  // namespace
}  // namespace BrisaFactory
