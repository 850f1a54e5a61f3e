// The worker-thread owner and owned payloads posted to a window: who runs
// and destroys what on which thread, and that nothing queued is leaked.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>

#include "MessagePump.h"
#include "framework/PostedPayload.h"
#include "framework/WndMsgReceiver.h"
#include "framework/WorkerThread.h"
#include "util/ScopedHandle.h"

namespace {

constexpr UINT kPayloadMessage = WM_APP + 21;

// Records the thread it is destroyed on and signals the destruction.
struct Tracked {
  explicit Tracked(HANDLE destroyedEvent = nullptr, std::atomic<int>* live = nullptr)
      : destroyed(destroyedEvent), liveCount(live) {
    if (liveCount != nullptr) ++*liveCount;
  }
  ~Tracked() {
    // The event is signalled last, so whoever waits for it finds the thread id and the count
    // already written.
    if (destroyedOn != nullptr) *destroyedOn = GetCurrentThreadId();
    if (liveCount != nullptr) --*liveCount;
    if (destroyed != nullptr) SetEvent(destroyed);
  }
  // A copy would lower the count and signal the event a second time, so copying is ruled out.
  Tracked(const Tracked&) = delete;
  Tracked& operator=(const Tracked&) = delete;

  HANDLE destroyed;
  // Raised on construction and lowered on destruction; back at 0 it shows that no payload leaked.
  // Null leaves it out.
  std::atomic<int>* liveCount;
  // Set after construction by the test that needs it; the target must outlive the payload.
  std::atomic<DWORD>* destroyedOn = nullptr;
  int value = 0;
};

// The event is manual-reset and starts unsignalled, so once set it stays set and can be checked
// repeatedly with a wait of 0.
Brisa::ScopedHandle MakeEvent() { return Brisa::ScopedHandle(CreateEventW(nullptr, TRUE, FALSE, nullptr)); }

TEST(WorkerThread, RunsTheWorkAndDestroysItsPayloadOnTheThread) {
  Brisa::ScopedHandle destroyed = MakeEvent();
  std::atomic<DWORD> ranOn{0};
  std::atomic<DWORD> destroyedOn{0};
  auto payload = std::make_unique<Tracked>(destroyed.get());
  payload->destroyedOn = &destroyedOn;

  Brisa::WorkerThread worker;
  // The payload moves into the closure, so it dies with the closure and its destructor shows on
  // which thread that happens. The closure can only be moved, never copied.
  ASSERT_TRUE(worker.Start([payload = std::move(payload), &ranOn]() { ranOn = GetCurrentThreadId(); }));
  // Read while the worker still holds the thread, for comparison after it has let go.
  const DWORD threadId = worker.ThreadId();
  EXPECT_NE(threadId, 0u);
  EXPECT_TRUE(worker.HasThread());
  // Once the thread has ended, its writes to the two atomics are complete and the locals it refers
  // to are no longer in use.
  EXPECT_TRUE(worker.WaitThenLetGo(INFINITE));
  EXPECT_FALSE(worker.HasThread());
  EXPECT_EQ(ranOn.load(), threadId);
  EXPECT_EQ(destroyedOn.load(), threadId);
  EXPECT_NE(threadId, GetCurrentThreadId());
  EXPECT_EQ(WaitForSingleObject(destroyed.get(), 0), WAIT_OBJECT_0);
}

TEST(WorkerThread, ABusyThreadIsLetGoAndFinishesAlone) {
  Brisa::ScopedHandle release = MakeEvent();
  Brisa::ScopedHandle destroyed = MakeEvent();
  // Declared outside the block, so the thread can be watched after its owner is destroyed.
  Brisa::ScopedHandle threadHandle;
  {
    Brisa::WorkerThread worker;
    // The closure gets a plain copy of the handle; the event's owner stays in the test and must
    // outlive the thread.
    HANDLE releaseEvent = release.get();
    ASSERT_TRUE(worker.Start([payload = std::make_unique<Tracked>(destroyed.get()), releaseEvent]() {
      WaitForSingleObject(releaseEvent, INFINITE);
    }));
    // A handle of our own, to see the thread end after the owner let go.
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), worker.ThreadHandle(), GetCurrentProcess(), threadHandle.put(),
                                SYNCHRONIZE | THREAD_QUERY_INFORMATION, FALSE, 0));
    EXPECT_TRUE(worker.IsRunning());
    // A wait of 0 finds the thread still busy and answers false, yet the thread is let go all the
    // same, as the next two checks show.
    EXPECT_FALSE(worker.WaitThenLetGo(0));  // still waiting for the event
    EXPECT_FALSE(worker.HasThread());
    EXPECT_FALSE(worker.IsRunning());
  }
  // The closure is still blocked on the event, so its payload must be alive even though the owner
  // is gone.
  EXPECT_EQ(WaitForSingleObject(destroyed.get(), 0), WAIT_TIMEOUT);
  SetEvent(release.get());
  // Waiting for the thread's end first makes the zero-length check of the payload's event below
  // conclusive.
  ASSERT_EQ(WaitForSingleObject(threadHandle.get(), 10000), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(destroyed.get(), 0), WAIT_OBJECT_0);
  // Starts at 1 so that the expected 0 can only come from the call.
  DWORD exitCode = 1;
  ASSERT_TRUE(GetExitCodeThread(threadHandle.get(), &exitCode));
  EXPECT_EQ(exitCode, 0u);
}

TEST(WorkerThread, ThrowingWorkEndsItsThreadWithTheFailureCode) {
  Brisa::ScopedHandle destroyed = MakeEvent();
  Brisa::WorkerThread worker;
  ASSERT_TRUE(worker.Start([payload = std::make_unique<Tracked>(destroyed.get())]() {
    throw std::runtime_error("work failed");
  }));
  // A running thread reports STILL_ACTIVE as its exit code, so its end is awaited before the code
  // is read.
  ASSERT_EQ(WaitForSingleObject(worker.ThreadHandle(), 10000), WAIT_OBJECT_0);
  DWORD exitCode = 0;
  ASSERT_TRUE(GetExitCodeThread(worker.ThreadHandle(), &exitCode));
  EXPECT_EQ(exitCode, Brisa::kWorkerFailedExitCode);
  EXPECT_EQ(WaitForSingleObject(destroyed.get(), 0), WAIT_OBJECT_0);  // the payload still went
  EXPECT_TRUE(worker.WaitThenLetGo(0));
}

TEST(WorkerThread, StartingAgainLetsTheEarlierThreadGo) {
  Brisa::ScopedHandle release = MakeEvent();
  HANDLE releaseEvent = release.get();
  Brisa::WorkerThread worker;
  ASSERT_TRUE(worker.Start([releaseEvent]() { WaitForSingleObject(releaseEvent, INFINITE); }));
  const DWORD first = worker.ThreadId();
  Brisa::ScopedHandle firstHandle;
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), worker.ThreadHandle(), GetCurrentProcess(), firstHandle.put(),
                              SYNCHRONIZE, FALSE, 0));
  ASSERT_TRUE(worker.Start([]() {}));
  // The first thread is still blocked here, so the system cannot have reused its id for the second
  // one.
  EXPECT_NE(worker.ThreadId(), first);
  // This waits for the second thread, whose empty work ends at once; the first is not released
  // until the next line.
  EXPECT_TRUE(worker.WaitThenLetGo(10000));
  SetEvent(release.get());
  // The first thread uses the event, so the test sees it end before the event's handle is closed.
  EXPECT_EQ(WaitForSingleObject(firstHandle.get(), 10000), WAIT_OBJECT_0);
}

// Takes over the payload carried by each message. The payload is destroyed when the handler
// returns, so the live count drops with each delivery.
class PayloadReceiver : public Brisa::WndMsgReceiver {
 public:
  ~PayloadReceiver() = default;
  LRESULT OnWindowMessage(HWND, UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message != kPayloadMessage) return 0;
    // The wParam carries the ownership, so it may be turned back into a payload just once per
    // message.
    std::unique_ptr<Tracked> payload = Brisa::TakeOwnedPayload<Tracked>(wParam);
    received.push_back(payload->value + static_cast<int>(lParam));
    return 0;
  }
  std::vector<int> received;
};

TEST(PostedPayload, TheReceiverTakesEachPayloadPostedFromAWorker) {
  std::atomic<int> live{0};
  PayloadReceiver receiver;
  ASSERT_TRUE(receiver.CreateMessageWindow(nullptr));
  // The handle is read on this thread and copied into the closure, so the worker does not touch
  // the receiver itself.
  const HWND window = receiver.MessageWindow();
  Brisa::WorkerThread worker;
  ASSERT_TRUE(worker.Start([window, &live]() {
    for (int i = 1; i <= 3; ++i) {
      auto payload = std::make_unique<Tracked>(nullptr, &live);
      // The value is 10 times the index and the index is also sent as lParam; the receiver adds
      // them, so post 2 arrives as 20 + 2 = 22.
      payload->value = 10 * i;
      if (!Brisa::PostOwnedPayload(window, kPayloadMessage, std::move(payload), i)) return;
    }
  }));
  // The posts wait in this thread's queue, so the worker can end before any of them is handled.
  ASSERT_TRUE(worker.WaitThenLetGo(10000));
  ASSERT_TRUE(PumpUntil([&] { return receiver.received.size() == 3; }));
  EXPECT_EQ(receiver.received, (std::vector<int>{11, 22, 33}));
  EXPECT_EQ(live.load(), 0);
}

TEST(PostedPayload, AFailedPostDestroysThePayloadAndKeepsTheError) {
  std::atomic<int> live{0};
  PayloadReceiver receiver;
  ASSERT_TRUE(receiver.CreateMessageWindow(nullptr));
  // Keeps the handle of a window that is about to be destroyed, so that the post is sure to fail.
  const HWND gone = receiver.MessageWindow();
  ASSERT_TRUE(receiver.DestroyMessageWindow());
  // Cleared so that the error read below must come from the failed post.
  SetLastError(0);
  EXPECT_FALSE(Brisa::PostOwnedPayload(gone, kPayloadMessage, std::make_unique<Tracked>(nullptr, &live)));
  // The payload is destroyed on failure as well, and that must not overwrite the error the caller
  // wants to read.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  EXPECT_EQ(live.load(), 0);
  // A null payload gives no type to deduce, so the template argument is spelled out.
  EXPECT_FALSE(Brisa::PostOwnedPayload<Tracked>(nullptr, kPayloadMessage, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(PostedPayload, DrainDestroysWhatIsStillQueuedForTheWindowOnly) {
  std::atomic<int> live{0};
  PayloadReceiver receiver;
  PayloadReceiver other;
  ASSERT_TRUE(receiver.CreateMessageWindow(nullptr));
  ASSERT_TRUE(other.CreateMessageWindow(nullptr));
  for (int i = 0; i < 3; ++i)
    ASSERT_TRUE(Brisa::PostOwnedPayload(receiver.MessageWindow(), kPayloadMessage,
                                        std::make_unique<Tracked>(nullptr, &live)));
  ASSERT_TRUE(Brisa::PostOwnedPayload(other.MessageWindow(), kPayloadMessage, std::make_unique<Tracked>(nullptr, &live)));
  EXPECT_EQ(live.load(), 4);
  // Three of the four queued payloads belong to this window, so the live count falls from 4 to 1.
  EXPECT_EQ(Brisa::DrainOwnedPayloads<Tracked>(receiver.MessageWindow(), kPayloadMessage), 3u);
  EXPECT_EQ(live.load(), 1);
  // The drained payloads were destroyed without passing through the handler.
  EXPECT_TRUE(receiver.received.empty());
  // The other window's message survived the drain and is delivered as usual.
  ASSERT_TRUE(PumpUntil([&] { return other.received.size() == 1; }));
  EXPECT_EQ(live.load(), 0);
}

// A quit posted before the drain (by the host's loop, or by a component that
// ends the launcher) is the thread's, not the window's: it stays queued with
// its exit code, and no payload is made of its WPARAM.
TEST(PostedPayload, DrainLeavesTheThreadsQuitMessageQueued) {
  std::atomic<int> live{0};
  PayloadReceiver receiver;
  ASSERT_TRUE(receiver.CreateMessageWindow(nullptr));
  ASSERT_TRUE(Brisa::PostOwnedPayload(receiver.MessageWindow(), kPayloadMessage,
                                      std::make_unique<Tracked>(nullptr, &live)));
  PostQuitMessage(7);
  EXPECT_EQ(Brisa::DrainOwnedPayloads<Tracked>(receiver.MessageWindow(), kPayloadMessage), 1u);
  EXPECT_EQ(live.load(), 0);
  MSG quit;
  ASSERT_TRUE(PeekMessageW(&quit, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(quit.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(quit.wParam, 7u);
}

}  // namespace
