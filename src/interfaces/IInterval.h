#pragma once
#include "vexo/IComponent.h"
#include "vexo/IEvent.h"

namespace Brisa {

// Sink of a timeout component.
struct ITimeoutEvent : IEvent {
  virtual void OnTimeout(DWORD value) = 0;  // slot 1
};

// Sink of the interval component: one call per period.
struct IIntervalEvent : IEvent {
  virtual void OnInterval(DWORD value) = 0;  // slot 1
};

// The framework's interval service (component id 50). OnInterval arrives on
// the thread that called BeginInterval, from that thread's message loop.
struct IInterval : IComponent {
  static constexpr DWORD kComponentId = 50;
  // Nonzero when the interval runs. A running interval is replaced.
  virtual BOOL BeginInterval(DWORD period, IIntervalEvent* sink, DWORD value, DWORD reserved1,
                             DWORD reserved2) = 0;  // 8
  // No OnInterval call after this returns.
  virtual void EndInterval() = 0;  // 9
};

}  // namespace Brisa
