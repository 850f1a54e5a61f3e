// The interval helper over the stand-in interval component, obtained the way
// the module obtains it (the registry file beside the program).
#include <gtest/gtest.h>

#include <vector>

#include "MessagePump.h"
#include "framework/Component.h"
#include "framework/TimerHelper.h"

namespace {

using namespace Brisa;

class Poller : public TBrisa<Poller>, public TTimerHelper<Poller, 0> {
 public:
  void OnTick(DWORD value) {
    values.push_back(value);
    threads.push_back(GetCurrentThreadId());
  }
  size_t CountOf(DWORD value) const {
    size_t count = 0;
    for (DWORD v : values) count += v == value;
    return count;
  }
  using TTimerHelper::m_pInterval;
  using TTimerHelper::m_pfnTimeoutHandler;
  using TTimerHelper::m_replacedIntervals;
  std::vector<DWORD> values, threads;
};

TEST(TimerHelper, IntervalCallsTheHandlerOnTheStartingThread) {
  Poller poller;
  ASSERT_TRUE(poller.StartInterval(10, 5, &Poller::OnTick));
  ASSERT_NE(poller.m_pInterval, nullptr);
  EXPECT_EQ(poller.m_pInterval->GetComponentID(), 50u);
  ASSERT_TRUE(PumpUntil([&] { return poller.values.size() >= 3; }));
  for (size_t i = 0; i < poller.values.size(); ++i) {
    EXPECT_EQ(poller.values[i], 5u);
    EXPECT_EQ(poller.threads[i], GetCurrentThreadId());
  }
}

TEST(TimerHelper, StartingAgainEndsTheFirstIntervalAndKeepsItsComponent) {
  Poller poller;
  ASSERT_TRUE(poller.StartInterval(10, 1, &Poller::OnTick));
  IInterval* first = poller.m_pInterval;
  ASSERT_TRUE(poller.StartInterval(10, 2, &Poller::OnTick));
  ASSERT_EQ(poller.m_replacedIntervals.size(), 1u);
  EXPECT_EQ(poller.m_replacedIntervals[0], first);
  EXPECT_NE(poller.m_pInterval, first);
  EXPECT_EQ(first->GetComponentID(), 50u) << "still held until destruction";
  ASSERT_TRUE(PumpUntil([&] { return poller.CountOf(2) >= 3; }));
  EXPECT_EQ(poller.CountOf(1), 0u) << "the first interval was ended at once";
}

TEST(TimerHelper, SinkWithoutHandlersDoesNothing) {
  Poller poller;
  static_cast<IIntervalEvent*>(&poller)->OnInterval(3);
  static_cast<ITimeoutEvent*>(&poller)->OnTimeout(4);
  EXPECT_TRUE(poller.values.empty());
  poller.m_pfnTimeoutHandler = &Poller::OnTick;
  static_cast<ITimeoutEvent*>(&poller)->OnTimeout(4);
  EXPECT_EQ(poller.values, std::vector<DWORD>{4});
  EXPECT_EQ(static_cast<IIntervalEvent*>(&poller)->Reserved0(), 1);
  EXPECT_EQ(static_cast<ITimeoutEvent*>(&poller)->Reserved0(), 1);
}

TEST(TimerHelper, DestructionStopsTheTicks) {
  {
    Poller poller;
    ASSERT_TRUE(poller.StartInterval(10, 1, &Poller::OnTick));
    ASSERT_TRUE(PumpUntil([&] { return !poller.values.empty(); }));
    Sleep(30);  // a tick falls due
  }
  PumpFor(60);  // it must not reach the destroyed helper
}

}  // namespace
