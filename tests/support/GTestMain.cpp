// Entry point of the GoogleTest programs.
//
// A thread that our code started and that still runs when the tests of this
// process are over is a leak: the check below waits a while for such threads
// to end on their own (a worker may rightly finish alone after its owner has
// gone) and fails the run for each one that does not. Threads of the system
// (their code lies in the Windows folder) and GoogleTest's own watcher
// threads are not ours and are not counted.
//
// GoogleTest's thread-local storage on Windows starts a watcher thread for
// every thread that uses it (SCOPED_TRACE does). Under Wine a process that
// exits while such a thread is still blocked now and then crashes in Wine's
// own exit path (SIGSEGV after the test has passed, about one run in a
// hundred under ctest -j8). So once the check has run, the threads left (the
// watchers and the system's idle workers) are ended before returning, which
// keeps the exit single-threaded.
#include <windows.h>

#include <gmock/gmock.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ThreadProbe.h"

namespace {

// How long the threads still running after the last test get to end alone.
constexpr DWORD kLeftoverThreadWaitMs = 10000;

// The file of the module that holds address; empty when none does.
std::wstring ModuleFileAt(void* address) {
  HMODULE module = nullptr;
  if (address == nullptr ||
      !GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          static_cast<LPCWSTR>(address), &module))
    return std::wstring();
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(module, path, MAX_PATH - 1);
  return path;
}

bool IsSystemFile(const std::wstring& path) {
  wchar_t windows[MAX_PATH] = {};
  const UINT length = GetSystemWindowsDirectoryW(windows, MAX_PATH);
  return length != 0 && path.size() > length && _wcsnicmp(path.c_str(), windows, length) == 0 &&
         (path[length] == L'\\' || windows[length - 1] == L'\\');
}

std::string Narrow(const std::wstring& text) {
  std::string narrow;
  for (wchar_t c : text) narrow += c < 0x80 ? static_cast<char>(c) : '?';
  return narrow;
}

class LeftoverThreadCheck : public testing::Environment {
 public:
  // watcherStart: where GoogleTest's watcher threads begin (null: unknown).
  LeftoverThreadCheck(std::set<DWORD> before, void* watcherStart)
      : m_before(std::move(before)), m_watcherStart(watcherStart) {}

  void TearDown() override {
    std::vector<HANDLE> ours = OursStillRunning();
    if (!ours.empty())
      WaitForMultipleObjects(static_cast<DWORD>(ours.size() < MAXIMUM_WAIT_OBJECTS ? ours.size()
                                                                                     : MAXIMUM_WAIT_OBJECTS),
                             ours.data(), TRUE, kLeftoverThreadWaitMs);
    for (HANDLE thread : ours) {
      if (WaitForSingleObject(thread, 0) == WAIT_TIMEOUT) {
        const DWORD id = GetThreadId(thread);
        ADD_FAILURE() << "thread " << id << " (started in " << Narrow(ModuleFileAt(ThreadStartAddress(id)))
                      << ") still runs " << kLeftoverThreadWaitMs << " ms after the last test";
      }
      CloseHandle(thread);
    }
  }

 private:
  std::vector<HANDLE> OursStillRunning() const {
    std::vector<HANDLE> ours;
    for (DWORD id : OtherThreadIds()) {
      if (m_before.count(id) != 0) continue;
      void* start = ThreadStartAddress(id);
      if (start != nullptr && start == m_watcherStart) continue;
      if (IsSystemFile(ModuleFileAt(start))) continue;
      if (HANDLE thread = OpenThread(SYNCHRONIZE | THREAD_QUERY_INFORMATION, FALSE, id)) ours.push_back(thread);
    }
    return ours;
  }

  std::set<DWORD> m_before;
  void* m_watcherStart;
};

// Makes GoogleTest start its watcher thread for this thread now, and answers
// where that thread begins, so that the check can tell the watchers apart.
void* FindWatcherStart() {
  const std::set<DWORD> before = OtherThreadIds();
  { testing::ScopedTrace probe(__FILE__, __LINE__, "thread-local storage in use"); }
  for (DWORD id : OtherThreadIds())
    if (before.count(id) == 0) return ThreadStartAddress(id);
  return nullptr;
}

void EndOtherThreads() {
  std::vector<HANDLE> threads;
  for (DWORD id : OtherThreadIds()) {
    if (HANDLE thread = OpenThread(THREAD_TERMINATE | SYNCHRONIZE, FALSE, id)) {
      TerminateThread(thread, 0);
      threads.push_back(thread);
    }
  }
  for (HANDLE thread : threads) {
    WaitForSingleObject(thread, 5000);
    CloseHandle(thread);
  }
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleMock(&argc, argv);
  void* watcherStart = FindWatcherStart();
  testing::AddGlobalTestEnvironment(new LeftoverThreadCheck(OtherThreadIds(), watcherStart));
  const int result = RUN_ALL_TESTS();
  fflush(stdout);
  fflush(stderr);
  EndOtherThreads();
  return result;
}
