#pragma once
// Tests the files of a check on several threads at once, while the check
// thread takes the results strictly in list order: every message, every
// sink call and the broken-file list come out exactly as from one thread.
//
// Only files whose test is worth a thread go to the workers: those hashed
// whole and large enough that the hashing, not the opening, is the work.
// Opening a file is a request to one system server (under Wine), which the
// workers would only queue at; so a small file, or one checked by its size
// alone, is tested by the check thread itself when it comes to it. The
// workers take the large files largest first, so that no long hash is left
// running alone at the end, and the results wait for the check thread in a
// byte per file.
#include <windows.h>

#include <atomic>
#include <functional>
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
  // What testing file `index` reads: its listed size for a digest test, 0
  // for a test of its size alone.
  using Cost = std::function<ULONGLONG(size_t index)>;

  // A file that reads at least this much goes to the workers.
  static constexpr ULONGLONG kWorkerBytes = 256 * 1024;

  // Starts up to `workers` threads (0: DefaultWorkers for the large files;
  // 1, or no large files: none, and the check thread tests each file itself
  // in Take; fewer when the system gives fewer).
  FileCheckPool(size_t count, unsigned workers, Test test, const Cost& cost);
  // Stops the workers after the file each one is testing and waits for them.
  ~FileCheckPool();
  FileCheckPool(const FileCheckPool&) = delete;
  FileCheckPool& operator=(const FileCheckPool&) = delete;

  // The result of file `index`, waiting for it; indices are taken in order
  // 0, 1, 2, ... by one thread.
  bool Take(size_t index);
  size_t WorkerCount() const { return m_threads.size(); }

  // The number of workers a check of `largeFiles` large files uses by
  // default: one for each processor but the one the check thread and the
  // system server need, at most 8 and at most one for each large file.
  static unsigned DefaultWorkers(size_t largeFiles);

 private:
  enum : unsigned char { kPending = 0, kPassed = 1, kFailed = 2, kInline = 3 };
  void Work();
  bool TestHere(size_t index);

  const size_t m_count;
  Test m_test;
  std::vector<std::atomic<unsigned char>> m_results;
  std::vector<size_t> m_largeFirst;  // the workers' files, largest first
  std::atomic<size_t> m_next{0};     // into m_largeFirst
  std::atomic<bool> m_stop{false};
  // The check thread sleeps on a slim lock's condition variable, which the
  // platform serves without its system server (under Wine in user space,
  // with futexes); a worker wakes it only when it finishes the very file
  // the check thread waits for, so a result taken without waiting costs
  // nothing.
  static constexpr size_t kNobody = ~static_cast<size_t>(0);
  SRWLOCK m_lock = SRWLOCK_INIT;
  CONDITION_VARIABLE m_ready = CONDITION_VARIABLE_INIT;
  std::atomic<size_t> m_waitingFor{kNobody};
  std::vector<std::thread> m_threads;
};

}  // namespace Brisa
