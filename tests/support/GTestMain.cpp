// Entry point of the GoogleTest programs.
//
// GoogleTest's thread-local storage on Windows starts a watcher thread for
// every thread that uses it (SCOPED_TRACE does). Under Wine a process that
// exits while such a thread is still blocked now and then crashes in Wine's
// own exit path (SIGSEGV after the test has passed, about one run in a
// hundred under ctest -j8). Ending the other threads, and waiting until they
// are gone, before returning keeps the exit single-threaded.
#include <windows.h>

#include <tlhelp32.h>

#include <gmock/gmock.h>

#include <cstdio>
#include <vector>

namespace {

void EndOtherThreads() {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return;
  std::vector<HANDLE> threads;
  THREADENTRY32 entry;
  entry.dwSize = sizeof(entry);
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
    if (entry.th32OwnerProcessID != GetCurrentProcessId() || entry.th32ThreadID == GetCurrentThreadId()) continue;
    if (HANDLE thread = OpenThread(THREAD_TERMINATE | SYNCHRONIZE, FALSE, entry.th32ThreadID)) {
      TerminateThread(thread, 0);
      threads.push_back(thread);
    }
  }
  CloseHandle(snapshot);
  for (HANDLE thread : threads) {
    WaitForSingleObject(thread, 5000);
    CloseHandle(thread);
  }
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleMock(&argc, argv);
  const int result = RUN_ALL_TESTS();
  fflush(stdout);
  fflush(stderr);
  EndOtherThreads();
  return result;
}
