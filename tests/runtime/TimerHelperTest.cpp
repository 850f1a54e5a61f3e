// The interval helper over the stand-in interval component, obtained the way
// the module obtains it (the registry file beside the program).
#include <gtest/gtest.h>

#include <vector>

#include "MessagePump.h"
#include "framework/Component.h"
#include "framework/TimerHelper.h"

namespace {

using namespace Brisa;

// The period of the intervals under test; a wait for a tick that must not
// come lasts a whole number of periods.
constexpr DWORD kPeriodMs = 10;
constexpr DWORD kQuietMs = 6 * kPeriodMs;

class Poller : public TBrisa<Poller>, public TTimerHelper<Poller, 0> {
 public:
  void OnTick(DWORD value) {
    values.push_back(value);
    threads.push_back(GetCurrentThreadId());
    if (delivered != nullptr) ++*delivered;
  }
  size_t TicksWith(DWORD value) const {
    size_t count = 0;
    for (DWORD v : values) count += v == value;
    return count;
  }
  using TTimerHelper::m_pInterval;
  using TTimerHelper::m_pfnTimeoutHandler;
  using TTimerHelper::m_replacedIntervals;
  std::vector<DWORD> values, threads;
  size_t* delivered = nullptr;  // counts ticks where the test can still see them
};

TEST(TimerHelper, IntervalCallsTheHandlerOnTheStartingThread) {
  Poller poller;
  ASSERT_TRUE(poller.StartInterval(kPeriodMs, 5, &Poller::OnTick));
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
  ASSERT_TRUE(poller.StartInterval(kPeriodMs, 1, &Poller::OnTick));
  IInterval* first = poller.m_pInterval;
  ASSERT_TRUE(poller.StartInterval(kPeriodMs, 2, &Poller::OnTick));
  ASSERT_EQ(poller.m_replacedIntervals.size(), 1u);
  EXPECT_EQ(poller.m_replacedIntervals[0], first);
  EXPECT_NE(poller.m_pInterval, first);
  EXPECT_EQ(first->GetComponentID(), 50u) << "still held until destruction";
  ASSERT_TRUE(PumpUntil([&] { return poller.TicksWith(2) >= 3; }));
  EXPECT_EQ(poller.TicksWith(1), 0u) << "the first interval was ended at once";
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
  size_t delivered = 0;
  {
    Poller poller;
    poller.delivered = &delivered;
    ASSERT_TRUE(poller.StartInterval(kPeriodMs, 1, &Poller::OnTick));
    ASSERT_TRUE(PumpUntil([&] { return delivered != 0; }));
    Sleep(3 * kPeriodMs);  // a tick falls due
  }
  const size_t seen = delivered;
  PumpFor(kQuietMs);
  EXPECT_EQ(delivered, seen) << "a tick reached the destroyed helper";
}

}  // namespace
