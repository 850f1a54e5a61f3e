#pragma once
// Tests the files of a check on several threads at once, while the check
// thread takes the results strictly in list order: every message, every
// sink call and the broken-file list come out exactly as from one thread.
// Workers read ahead of the check thread; the results wait for it in a
// byte per file.
#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace Brisa {

// Upper bound of the [GameFixer] HashWorkers setting.
constexpr unsigned kMaxHashWorkers = 16;

class FileCheckPool {
 public:
  // test(index) answers whether file `index` passed; it runs on the
  // workers, several at once, so it must only read shared data.
  using Test = std::function<bool(size_t index)>;

  // Starts up to `workers` threads (fewer when the system gives fewer; with
  // none the check thread tests each file itself in Take).
  FileCheckPool(size_t count, unsigned workers, Test test);
  // Stops the workers after the file each one is testing and waits for them.
  ~FileCheckPool();
  FileCheckPool(const FileCheckPool&) = delete;
  FileCheckPool& operator=(const FileCheckPool&) = delete;

  // The result of file `index`, waiting for it; indices are taken in order
  // 0, 1, 2, ... by one thread.
  bool Take(size_t index);
  size_t WorkerCount() const { return m_threads.size(); }

  // The number of hash workers a check uses by default: the smaller of 4
  // and the number of processors.
  static unsigned DefaultWorkers();

 private:
  enum : unsigned char { kPending = 0, kPassed = 1, kFailed = 2 };
  void Work();

  const size_t m_count;
  Test m_test;
  std::vector<std::atomic<unsigned char>> m_results;
  std::atomic<size_t> m_next{0};
  std::atomic<bool> m_stop{false};
  // Only a waiting check thread is woken, so a file whose result is taken
  // without waiting costs no system call at all.
  std::mutex m_lock;
  std::condition_variable m_ready;
  std::atomic<bool> m_waiting{false};
  std::vector<std::thread> m_threads;
};

}  // namespace Brisa
