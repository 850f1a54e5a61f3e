#include "gamefixer/FileCheckPool.h"

#include <algorithm>
#include <system_error>

namespace Brisa {

FileCheckPool::FileCheckPool(size_t count, unsigned workers, Test test, const Cost& cost)
    : m_count(count), m_test(std::move(test)), m_results(count) {
  // One worker would only hand each file over: the check thread tests
  // itself then, as a single-threaded check does.
  if (workers == 1) return;
  std::vector<std::pair<ULONGLONG, size_t>> large;
  for (size_t i = 0; i < count; ++i) {
    const ULONGLONG bytes = cost(i);
    if (bytes >= kWorkerBytes) {
      large.emplace_back(bytes, i);
    } else {
      m_results[i].store(kInline, std::memory_order_relaxed);
    }
  }
  if (large.size() < 2) {  // nothing that a worker would test beside the check thread
    for (auto& result : m_results) result.store(kInline, std::memory_order_relaxed);
    return;
  }
  std::stable_sort(large.begin(), large.end(),
                   [](const std::pair<ULONGLONG, size_t>& a, const std::pair<ULONGLONG, size_t>& b) {
                     return a.first > b.first;
                   });
  m_largeFirst.reserve(large.size());
  for (const auto& file : large) m_largeFirst.push_back(file.second);
  if (workers == 0) workers = DefaultWorkers(large.size());
  if (workers > large.size()) workers = static_cast<unsigned>(large.size());
  for (unsigned i = 0; i < workers; ++i) {
    try {
      m_threads.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
      break;  // fewer workers
    }
  }
  // Without any, the check thread tests the large files too.
  if (m_threads.empty())
    for (auto& result : m_results) result.store(kInline, std::memory_order_relaxed);
}

FileCheckPool::~FileCheckPool() {
  m_stop = true;
  for (std::thread& thread : m_threads) thread.join();
}

unsigned FileCheckPool::DefaultWorkers(size_t largeFiles) {
  SYSTEM_INFO system = {};
  GetSystemInfo(&system);
  const unsigned processors = system.dwNumberOfProcessors > 0 ? system.dwNumberOfProcessors : 1;
  unsigned workers = processors > 2 ? processors - 1 : 2;
  if (workers > 8) workers = 8;
  if (workers > largeFiles) workers = static_cast<unsigned>(largeFiles);
  return workers;
}

bool FileCheckPool::TestHere(size_t index) {
  try {
    return m_test(index);
  } catch (...) {
    return true;  // a file that cannot be tested counts as not broken, as a failed hash does
  }
}

void FileCheckPool::Work() {
  while (!m_stop) {
    const size_t next = m_next.fetch_add(1);
    if (next >= m_largeFirst.size()) return;
    const size_t index = m_largeFirst[next];
    const bool passed = TestHere(index);
    // Sequentially consistent with the check thread's m_waitingFor store:
    // either it sees this result before sleeping, or this thread sees it
    // waiting for this file (and takes the lock, which it holds until it
    // sleeps, so the wake cannot come too early).
    m_results[index].store(passed ? kPassed : kFailed);
    if (m_waitingFor.load() == index) {
      AcquireSRWLockExclusive(&m_lock);
      ReleaseSRWLockExclusive(&m_lock);
      WakeConditionVariable(&m_ready);
    }
  }
}

bool FileCheckPool::Take(size_t index) {
  if (m_threads.empty()) return TestHere(index);
  unsigned char result = m_results[index].load(std::memory_order_acquire);
  if (result == kInline) return TestHere(index);
  if (result != kPending) return result == kPassed;
  AcquireSRWLockExclusive(&m_lock);
  m_waitingFor.store(index);
  while ((result = m_results[index].load()) == kPending) SleepConditionVariableSRW(&m_ready, &m_lock, INFINITE, 0);
  m_waitingFor.store(kNobody);
  ReleaseSRWLockExclusive(&m_lock);
  return result == kPassed;
}

}  // namespace Brisa
