#pragma once
// A thread that outlives the call that starts it, owned by one object.
//
// Contract:
// - The thread owns its work: Start moves the callable (and everything it
//   captures) to the new thread, which destroys it there when the work ends.
//   Work never touches its starter; it talks back by posting to a window.
// - The module stays loaded for the thread's whole life: the thread pins the
//   module that holds this code and ends through FreeLibraryAndExitThread, so
//   a host may unload the module while a thread still finishes.
// - The owner holds the only thread handle. WaitThenLetGo(ms) waits up to ms
//   for the end, then closes the handle either way: a thread still running
//   finishes alone. The destructor lets go without waiting.
// - No exception leaves the thread: one thrown by the work is caught there
//   and the thread ends with kWorkerFailedExitCode.
#include <windows.h>

#include <memory>
#include <type_traits>
#include <utility>

#include "util/ScopedHandle.h"

namespace Brisa {

// Exit code of a thread whose work threw.
constexpr DWORD kWorkerFailedExitCode = 0xE0000001;

class WorkerThread {
 public:
  WorkerThread() = default;
  ~WorkerThread() = default;  // lets a running thread finish alone
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;
  WorkerThread(WorkerThread&&) noexcept = default;
  WorkerThread& operator=(WorkerThread&&) noexcept = default;

  // Runs work() on a new thread. A thread this owner still holds is let go
  // first, without waiting. FALSE when no thread could be started: the work
  // is then destroyed on the calling thread and GetLastError tells why.
  template <typename Work>
  [[nodiscard]] BOOL Start(Work&& work) {
    using Stored = std::decay_t<Work>;
    return StartErased(std::make_unique<WorkOf<Stored>>(std::forward<Work>(work)));
  }

  // Waits up to waitMs (INFINITE allowed) for the thread to end, then gives
  // up the handle. TRUE when the thread has ended (or there was none); FALSE
  // when it still runs and now finishes alone.
  BOOL WaitThenLetGo(DWORD waitMs);

  // TRUE while a thread is held and has not ended.
  BOOL IsRunning() const;
  // TRUE while a thread is held (running or ended, not yet let go).
  BOOL HasThread() const { return m_hThread.valid() ? TRUE : FALSE; }
  HANDLE ThreadHandle() const { return m_hThread.get(); }
  DWORD ThreadId() const { return m_dwThreadId; }

 private:
  struct Work {
    virtual ~Work() = default;
    virtual void Run() = 0;
  };
  template <typename F>
  struct WorkOf final : Work {
    explicit WorkOf(F&& f) : work(std::move(f)) {}
    explicit WorkOf(const F& f) : work(f) {}
    void Run() override { work(); }
    F work;
  };

  struct ThreadStart;
  BOOL StartErased(std::unique_ptr<Work> work);
  static DWORD WINAPI ThreadProc(void* parameter);

  ScopedHandle m_hThread;
  DWORD m_dwThreadId = 0;
};

}  // namespace Brisa
