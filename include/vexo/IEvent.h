#pragma once
#include "Abi.h"

namespace Brisa {

// Base of every event interface.
struct IEvent {
  virtual int VEXO_METHOD Reserved0() = 0;  // slot 0; every sink of the module answers 1
};

// A component that sends events to registered sinks.
struct IEventProducer {
  virtual void VEXO_METHOD AddEventSink(IEvent* sink, DWORD value) = 0;  // slot 0
  virtual int VEXO_METHOD RemoveEventSink(IEvent* sink) = 0;             // slot 1: entries removed (0 or 1)
};

}  // namespace Brisa
