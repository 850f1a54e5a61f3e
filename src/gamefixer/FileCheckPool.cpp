#include "gamefixer/FileCheckPool.h"

#include <system_error>

namespace Brisa {

FileCheckPool::FileCheckPool(size_t count, unsigned workers, Test test)
    : m_count(count), m_test(std::move(test)), m_results(count) {
  if (workers > count) workers = static_cast<unsigned>(count);
  // One worker would only hand each file over: the check thread tests
  // itself then, as a single-threaded check does.
  if (workers < 2) return;
  for (unsigned i = 0; i < workers; ++i) {
    try {
      m_threads.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
      break;  // fewer workers (or none: Take tests inline)
    }
  }
}

FileCheckPool::~FileCheckPool() {
  m_stop = true;
  for (std::thread& thread : m_threads) thread.join();
}

unsigned FileCheckPool::DefaultWorkers() {
  SYSTEM_INFO system = {};
  GetSystemInfo(&system);
  const unsigned processors = system.dwNumberOfProcessors > 0 ? system.dwNumberOfProcessors : 1;
  return processors < 4 ? processors : 4;
}

void FileCheckPool::Work() {
  while (!m_stop) {
    const size_t index = m_next.fetch_add(1);
    if (index >= m_count) return;
    bool passed = true;
    try {
      passed = m_test(index);
    } catch (...) {
      passed = true;  // a file that cannot be tested counts as not broken, as a failed hash does
    }
    // Sequentially consistent with the check thread's m_waiting store: either
    // it sees this result before sleeping, or this thread sees it waiting.
    m_results[index].store(passed ? kPassed : kFailed);
    if (m_waiting.load()) {
      std::lock_guard<std::mutex> locked(m_lock);
      m_ready.notify_one();
    }
  }
}

bool FileCheckPool::Take(size_t index) {
  if (m_threads.empty()) return m_test(index);
  // A small file is tested in about a tenth of a millisecond, less than
  // sleeping and being woken costs (both are requests to the system, and
  // under Wine to its server, which the workers need for every file): look
  // for the result for a while before sleeping.
  LARGE_INTEGER frequency, start, now;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&start);
  const LONGLONG spinTicks = frequency.QuadPart / 2000;  // half a millisecond
  for (unsigned spin = 0;; ++spin) {
    const unsigned char result = m_results[index].load(std::memory_order_acquire);
    if (result != kPending) return result == kPassed;
    YieldProcessor();
    if ((spin & 63) == 0) {
      QueryPerformanceCounter(&now);
      if (now.QuadPart - start.QuadPart > spinTicks) break;
    }
  }
  std::unique_lock<std::mutex> locked(m_lock);
  m_waiting.store(true);
  m_ready.wait(locked, [&] { return m_results[index].load() != kPending; });
  m_waiting.store(false);
  return m_results[index].load() == kPassed;
}

}  // namespace Brisa
