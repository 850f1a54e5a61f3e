// The hidden message window: naming, delivery on the window's thread from
// worker threads, and teardown.
#include <gtest/gtest.h>

#include <new>
#include <thread>
#include <vector>

#include "MessagePump.h"
#include "framework/WndMsgReceiver.h"

namespace {

// Messages from WM_APP upward are left to applications, so this one does not collide with those of
// the system or the static control.
constexpr UINT kWorkDone = WM_APP + 7;

// Collects the test's own messages. The handler runs on the window's thread, which is also the
// thread that reads the vector, so no lock is needed.
class Receiver : public Brisa::WndMsgReceiver {
 public:
  ~Receiver() = default;
  LRESULT OnWindowMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) override {
    // The window also gets ordinary system messages; leaving them out keeps the number of
    // deliveries equal to the number of posts.
    if (message != kWorkDone) return 0;
    EXPECT_EQ(hWnd, m_hWnd);
    received.push_back({GetCurrentThreadId(), wParam, lParam});
    return 0;
  }
  using WndMsgReceiver::m_bCreated;
  using WndMsgReceiver::m_pfnOldWndProc;

  struct Delivery {
    DWORD threadId;
    WPARAM wParam;
    LPARAM lParam;
  };
  std::vector<Delivery> received;
};

std::wstring WindowText(HWND hWnd) {
  // The limit of 299 includes the terminator, so up to 298 characters fit. That is more than the
  // 255 a name may have, so a cut seen in a test is not made here.
  wchar_t text[300] = {};
  GetWindowTextW(hWnd, text, 299);
  return text;
}

TEST(WndMsgReceiver, UnnamedWindowIsNamedAfterTheObjectsAddress) {
  // Place the receiver at 305419896 (0x12345678) to see the decimal form.
  void* region = VirtualAlloc(reinterpret_cast<void*>(0x12340000), 0x10000, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  // The system may refuse a fixed address; the test then ends before anything is constructed
  // there.
  ASSERT_EQ(region, reinterpret_cast<void*>(0x12340000));
  // The address lies 0x5678 bytes into the reserved 0x10000, and 0x12345678 in decimal is the
  // number expected in the window name.
  auto* receiver = new (reinterpret_cast<void*>(0x12345678)) Receiver();
  ASSERT_TRUE(receiver->CreateMessageWindow(nullptr));
  EXPECT_EQ(FindWindowW(L"static", L"VEXO_CORE_WND_305419896"), receiver->MessageWindow());
  EXPECT_EQ(WindowText(receiver->MessageWindow()), L"VEXO_CORE_WND_305419896");
  // An object made by placement new needs its destructor called by hand, and this must come before
  // its memory is released.
  receiver->~Receiver();
  // MEM_RELEASE requires a size of 0 and frees the whole region.
  VirtualFree(region, 0, MEM_RELEASE);
}

TEST(WndMsgReceiver, GivenNameIsCutAt255Characters) {
  Receiver receiver;
  const std::wstring name(300, L'n');
  ASSERT_TRUE(receiver.CreateMessageWindow(name.c_str()));
  EXPECT_EQ(WindowText(receiver.MessageWindow()), name.substr(0, 255));
}

TEST(WndMsgReceiver, CreatesAHiddenTopLevelStaticWindow) {
  Receiver receiver;
  ASSERT_TRUE(receiver.CreateMessageWindow(L"runtime-test-window"));
  HWND hWnd = receiver.MessageWindow();
  EXPECT_TRUE(receiver.m_bCreated);
  EXPECT_FALSE(IsWindowVisible(hWnd));
  EXPECT_EQ(GetParent(hWnd), nullptr);
  wchar_t className[32] = {};
  GetClassNameW(hWnd, className, 31);
  // Window class names are looked up without regard to case, but the system reports its own
  // spelling with a capital S.
  EXPECT_STREQ(className, L"Static");
  EXPECT_NE(receiver.m_pfnOldWndProc, nullptr);
  EXPECT_EQ(GetWindowThreadProcessId(hWnd, nullptr), GetCurrentThreadId());
}

TEST(WndMsgReceiver, PostsFromWorkerThreadsArriveOnTheWindowsThread) {
  Receiver receiver;
  ASSERT_TRUE(receiver.CreateMessageWindow(nullptr));
  const DWORD windowThread = GetCurrentThreadId();
  // Four workers with 25 posts each make the 100 deliveries awaited below.
  constexpr int kWorkers = 4, kPostsEach = 25;
  std::vector<std::thread> workers;
  for (int w = 0; w < kWorkers; ++w) {
    workers.emplace_back([&receiver, w] {
      // The worker number travels as wParam and the running index as lParam, so each delivery
      // tells who posted it and when.
      for (int i = 0; i < kPostsEach; ++i) ASSERT_TRUE(receiver.PostToMessageWindow(kWorkDone, w, i));
    });
  }
  // Posting does not wait for the receiver, so all workers can finish before this thread pumps its
  // first message.
  for (std::thread& worker : workers) worker.join();
  ASSERT_TRUE(PumpUntil([&] { return receiver.received.size() == kWorkers * kPostsEach; }));
  // Holds the index expected next from each worker. If worker 2 has delivered 0 and 1, its entry
  // is 2; how the workers interleave does not matter.
  std::vector<int> next(kWorkers, 0);
  for (const Receiver::Delivery& delivery : receiver.received) {
    EXPECT_EQ(delivery.threadId, windowThread);
    // Posts of one thread keep their order.
    EXPECT_EQ(delivery.lParam, next[delivery.wParam]++);
  }
}

TEST(WndMsgReceiver, DestroyRemovesTheWindowAndIsRepeatable) {
  Receiver receiver;
  ASSERT_TRUE(receiver.CreateMessageWindow(L"runtime-destroy-window"));
  // Kept because the receiver answers null for its window after the destruction.
  HWND hWnd = receiver.MessageWindow();
  EXPECT_TRUE(receiver.DestroyMessageWindow());
  EXPECT_FALSE(IsWindow(hWnd));
  EXPECT_EQ(receiver.MessageWindow(), nullptr);
  EXPECT_FALSE(receiver.m_bCreated);
  EXPECT_FALSE(receiver.PostToMessageWindow(kWorkDone, 0, 0));
  // With no window left there is nothing to do, and that counts as success.
  EXPECT_TRUE(receiver.DestroyMessageWindow());
}

TEST(WndMsgReceiver, DestructorDestroysTheWindow) {
  HWND hWnd = nullptr;
  {
    Receiver receiver;
    ASSERT_TRUE(receiver.CreateMessageWindow(L"runtime-scoped-window"));
    hWnd = receiver.MessageWindow();
    // Nothing pumps between this post and the end of the block, so the message is still queued
    // when the destructor runs.
    ASSERT_TRUE(receiver.PostToMessageWindow(kWorkDone, 0, 0));
  }
  // The pending post went with the window: it cannot reach the receiver.
  EXPECT_FALSE(IsWindow(hWnd));
}

TEST(WndMsgReceiver, DestroyFromAnotherThreadKeepsTheWindowWorking) {
  Receiver receiver;
  ASSERT_TRUE(receiver.CreateMessageWindow(nullptr));
  BOOL destroyed = TRUE;
  // Windows lets only the creating thread destroy a window, so the call fails; the receiver must
  // then keep its window and go on delivering.
  std::thread([&] { destroyed = receiver.DestroyMessageWindow(); }).join();
  EXPECT_FALSE(destroyed);
  ASSERT_TRUE(receiver.PostToMessageWindow(kWorkDone, 0, 0));
  EXPECT_TRUE(PumpUntil([&] { return receiver.received.size() == 1; }));
}

TEST(WndMsgReceiver, WindowOfAnEndedThreadCountsAsGone) {
  Receiver receiver;
  // The system destroys a thread's windows when the thread ends, so the handle kept by the
  // receiver is already dead when DestroyMessageWindow is called.
  std::thread([&] { ASSERT_TRUE(receiver.CreateMessageWindow(nullptr)); }).join();
  EXPECT_TRUE(receiver.DestroyMessageWindow());
  EXPECT_FALSE(receiver.m_bCreated);
}

}  // namespace
