// Thread timers bound to member functions: delivery on the starting thread,
// restart and stop by key.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "MessagePump.h"
#include "framework/Timerable.h"

namespace {

// The period of the timers under test; a wait for a tick that must not come
// lasts a whole number of periods.
constexpr UINT kPeriodMs = 10;
constexpr DWORD kQuietMs = 6 * kPeriodMs;

// Notes the key and the running thread of every tick. The vector has no lock, so a test whose
// timer runs on a worker must join that worker before it reads the ticks.
class Clock : public Brisa::TTimerable<Clock, 0> {
 public:
  void OnTick(DWORD key, DWORD tickTime) { ticks.push_back({key, GetCurrentThreadId()}); }
  // Stops its own timer from inside the handler.
  void OnceThenStop(DWORD key, DWORD) {
    // The tick is recorded before the stop, so the test can count the one call that did the
    // stopping.
    ticks.push_back({key, GetCurrentThreadId()});
    StopTimer(key);
  }
  using TTimerable::TimerPlatformId;

  struct Tick {
    DWORD key;
    DWORD threadId;
  };
  size_t TicksOf(DWORD key) const {
    size_t count = 0;
    // The comparison adds 1 for a matching key and 0 otherwise.
    for (const Tick& tick : ticks) count += tick.key == key;
    return count;
  }
  std::vector<Tick> ticks;
};

TEST(Timerable, TicksArriveOnTheStartingThreadWithTheirKey) {
  Clock clock;
  ASSERT_TRUE(clock.StartTimer(11, kPeriodMs, &Clock::OnTick));
  ASSERT_TRUE(PumpUntil([&] { return clock.ticks.size() >= 3; }));
  for (const Clock::Tick& tick : clock.ticks) {
    EXPECT_EQ(tick.key, 11u);
    EXPECT_EQ(tick.threadId, GetCurrentThreadId());
  }
}

TEST(Timerable, TwoObjectsOnOneThreadGetTheirOwnTicks) {
  Clock a, b;
  ASSERT_TRUE(a.StartTimer(1, kPeriodMs, &Clock::OnTick));
  ASSERT_TRUE(b.StartTimer(2, kPeriodMs, &Clock::OnTick));
  ASSERT_TRUE(PumpUntil([&] { return a.ticks.size() >= 2 && b.ticks.size() >= 2; }));
  // The count for the object's own key equals the count of all its ticks, so no tick of the other
  // object was delivered here.
  EXPECT_EQ(a.TicksOf(1), a.ticks.size());
  EXPECT_EQ(b.TicksOf(2), b.ticks.size());
}

TEST(Timerable, EmptyHandlerStartsNothing) {
  Clock clock;
  EXPECT_FALSE(clock.StartTimer(1, kPeriodMs, nullptr));
  EXPECT_EQ(clock.TimerPlatformId(1), 0u);
}

TEST(Timerable, StartingARunningKeyAgainKillsTheFirstTimer) {
  Clock clock;
  // The first period is 10 seconds against 10 ms for the second, so the quick ticks awaited below
  // belong to the restarted timer.
  ASSERT_TRUE(clock.StartTimer(5, 10000, &Clock::OnTick));
  // Read before the restart, because afterwards the key leads to the new platform timer.
  const UINT_PTR first = clock.TimerPlatformId(5);
  ASSERT_NE(first, 0u);
  ASSERT_TRUE(clock.StartTimer(5, kPeriodMs, &Clock::OnTick));
  const UINT_PTR second = clock.TimerPlatformId(5);
  EXPECT_NE(second, first);
  // KillTimer fails for an id that is no longer a timer of this thread, so FALSE shows that the
  // restart had already killed it.
  EXPECT_FALSE(KillTimer(nullptr, first)) << "the first platform timer is still alive";
  EXPECT_TRUE(PumpUntil([&] { return clock.ticks.size() >= 2; })) << "the restarted timer runs";
}

TEST(Timerable, StoppingAKeyNeverStartedLeavesOtherTimersRunning) {
  Clock clock;
  ASSERT_TRUE(clock.StartTimer(1, kPeriodMs, &Clock::OnTick));
  clock.StopTimer(2);
  EXPECT_EQ(clock.TimerPlatformId(2), 0u);
  EXPECT_TRUE(PumpUntil([&] { return clock.TicksOf(1) >= 2; }));
  EXPECT_EQ(clock.TicksOf(2), 0u);
}

TEST(Timerable, StopEndsTheTicks) {
  Clock clock;
  ASSERT_TRUE(clock.StartTimer(3, kPeriodMs, &Clock::OnTick));
  ASSERT_TRUE(PumpUntil([&] { return clock.ticks.size() >= 1; }));
  // Saved before the stop, since the lookup answers 0 once the key is stopped.
  const UINT_PTR platformId = clock.TimerPlatformId(3);
  clock.StopTimer(3);
  EXPECT_EQ(clock.TimerPlatformId(3), 0u);
  EXPECT_FALSE(KillTimer(nullptr, platformId));
  // Counted after the stop, so any growth during the quiet wait of 60 ms would be a late tick.
  const size_t seen = clock.ticks.size();
  PumpFor(kQuietMs);
  EXPECT_EQ(clock.ticks.size(), seen);
}

TEST(Timerable, HandlerMayStopItsOwnTimer) {
  Clock clock;
  ASSERT_TRUE(clock.StartTimer(4, kPeriodMs, &Clock::OnceThenStop));
  ASSERT_TRUE(PumpUntil([&] { return clock.ticks.size() >= 1; }));
  PumpFor(kQuietMs);
  EXPECT_EQ(clock.ticks.size(), 1u);
}

TEST(Timerable, TimerStartedOnAWorkerFiresThereOnly) {
  Clock clock;
  DWORD workerId = 0;
  std::thread worker([&] {
    workerId = GetCurrentThreadId();
    // A failed ASSERT in here leaves the lambda, not the test; the size check after the join then
    // reports it.
    ASSERT_TRUE(clock.StartTimer(8, kPeriodMs, &Clock::OnTick));
    PumpUntil([&] { return clock.ticks.size() >= 2; });
    // Thread timers belong to the thread that set them, so the stop has to run here, before the
    // worker ends.
    clock.StopTimer(8);
  });
  PumpFor(10 * kPeriodMs);  // this thread's loop must not see the worker's timer
  // The join also orders the worker's writes to the vector before the reads below.
  worker.join();
  ASSERT_GE(clock.ticks.size(), 2u);
  for (const Clock::Tick& tick : clock.ticks) EXPECT_EQ(tick.threadId, workerId);
}

TEST(Timerable, DestructionKillsRunningTimers) {
  // Declared outside the block, so the id can still be tried after the clock is gone.
  UINT_PTR platformId = 0;
  {
    Clock clock;
    ASSERT_TRUE(clock.StartTimer(9, kPeriodMs, &Clock::OnTick));
    platformId = clock.TimerPlatformId(9);
  }
  EXPECT_FALSE(KillTimer(nullptr, platformId)) << "no tick can reach the destroyed object";
}

}  // namespace
