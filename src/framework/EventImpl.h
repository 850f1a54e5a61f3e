#pragma once
// Event-sink and event-producer bases.
#include <windows.h>

#include <map>
#include <type_traits>

#include "vexo/IEvent.h"

namespace Brisa {

namespace PartialTemplateSpecializationForEvent {
// Sits between an event interface and its sink base; the component class
// implements the event operations itself.
template <typename I>
class IDefaultEventImpl : public I {};
}  // namespace PartialTemplateSpecializationForEvent

// Base of an event sink for interface I (derived from IEvent).
template <typename I, int n>
class IEventImpl : public PartialTemplateSpecializationForEvent::IDefaultEventImpl<I> {
  static_assert(std::is_base_of<IEvent, I>::value, "an event interface derives from IEvent");

 public:
  int Reserved0() override { return 1; }
};

// The sink list of a producer of events E. Base is the component base whose
// interface derives from IEventProducer; the list is used from the owner's
// thread only.
template <typename E, typename Base>
class IEventProducerImpl : public Base {
  static_assert(std::is_base_of<IEventProducer, Base>::value, "the component interface derives from IEventProducer");

 public:
  // A sink is listed once: adding it again replaces its kept value.
  void AddEventSink(IEvent* sink, DWORD value) override {
    if (sink == nullptr) return;
    this->RemoveEventSink(sink);
    m_mapEventSink.emplace(sink, value);
  }
  int RemoveEventSink(IEvent* sink) override { return static_cast<int>(m_mapEventSink.erase(sink)); }

 protected:
  std::map<IEvent*, DWORD> m_mapEventSink;
};

}  // namespace Brisa
