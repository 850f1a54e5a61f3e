#pragma once
// Periodic calls through the framework's interval component (id 50): the
// component calls OnInterval on the thread that started the interval.
#include <windows.h>

#include <vector>

#include "framework/EventImpl.h"
#include "interfaces/IInterval.h"

namespace Brisa {

// C derives from TBrisa<C> (through its component base), which obtains and
// gives back the interval component.
template <typename C, int n>
class TTimerHelper : public IEventImpl<ITimeoutEvent, 1>, public IEventImpl<IIntervalEvent, 1> {
 public:
  using Handler = void (C::*)(DWORD value);

  TTimerHelper() = default;
  TTimerHelper(const TTimerHelper&) = delete;
  TTimerHelper& operator=(const TTimerHelper&) = delete;

  // ITimeoutEvent / IIntervalEvent
  void OnTimeout(DWORD value) override {
    if (m_pfnTimeoutHandler != nullptr) (static_cast<C*>(this)->*m_pfnTimeoutHandler)(value);
  }
  void OnInterval(DWORD value) override {
    if (m_pfnIntervalHandler != nullptr) (static_cast<C*>(this)->*m_pfnIntervalHandler)(value);
  }

  virtual ~TTimerHelper() {
    C* owner = static_cast<C*>(this);
    // Ended first: a tick must never reach a sink that is going away.
    if (m_pInterval != nullptr) m_pInterval->EndInterval();
    owner->ReleaseBrisaComponent(&m_pTimeout);
    owner->ReleaseBrisaComponent(&m_pInterval);
    for (IInterval*& replaced : m_replacedIntervals) owner->ReleaseBrisaComponent(&replaced);
  }

  // Starts calling handler every period. A running interval is ended at once;
  // its component is kept until destruction. Answers 1 when an interval
  // component took the request.
  BOOL StartInterval(DWORD period, DWORD value, Handler handler) {
    if (m_pInterval != nullptr) {
      m_pInterval->EndInterval();
      m_replacedIntervals.push_back(m_pInterval);
      m_pInterval = nullptr;
    }
    m_pfnIntervalHandler = handler;
    C* owner = static_cast<C*>(this);
    if (m_pInterval == nullptr) owner->template CreateBrisaComponent<IInterval>(&m_pInterval, IInterval::kComponentId, nullptr);
    if (m_pInterval == nullptr) return FALSE;
    return m_pInterval->BeginInterval(period, static_cast<IIntervalEvent*>(this), value, 0, 0) ? TRUE : FALSE;
  }

 protected:
  IComponent* m_pTimeout = nullptr;  // a timeout component; nothing fills it yet
  IInterval* m_pInterval = nullptr;
  Handler m_pfnTimeoutHandler = nullptr;
  Handler m_pfnIntervalHandler = nullptr;
  std::vector<IInterval*> m_replacedIntervals;
};

}  // namespace Brisa
