#include "ThreadProbe.h"

#include <tlhelp32.h>

std::set<DWORD> OtherThreadIds() {
  std::set<DWORD> ids;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return ids;
  THREADENTRY32 entry;
  entry.dwSize = sizeof(entry);
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
    if (entry.th32OwnerProcessID == GetCurrentProcessId() && entry.th32ThreadID != GetCurrentThreadId())
      ids.insert(entry.th32ThreadID);
  CloseHandle(snapshot);
  return ids;
}

void* ThreadStartAddress(DWORD threadId) {
  using QueryThread = LONG(NTAPI*)(HANDLE, int, void*, ULONG, ULONG*);
  static const auto query = reinterpret_cast<QueryThread>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationThread")));
  constexpr int kThreadQuerySetWin32StartAddress = 9;
  void* start = nullptr;
  HANDLE thread = OpenThread(THREAD_QUERY_INFORMATION, FALSE, threadId);
  if (thread == nullptr || query == nullptr) {
    if (thread != nullptr) CloseHandle(thread);
    return nullptr;
  }
  if (query(thread, kThreadQuerySetWin32StartAddress, &start, sizeof(start), nullptr) != 0) start = nullptr;
  CloseHandle(thread);
  return start;
}

std::set<DWORD> ThreadsStartedIn(HMODULE module) {
  std::set<DWORD> ids;
  for (DWORD id : OtherThreadIds()) {
    HMODULE holder = nullptr;
    void* start = ThreadStartAddress(id);
    if (start != nullptr &&
        GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           static_cast<LPCWSTR>(start), &holder) &&
        holder == module)
      ids.insert(id);
  }
  return ids;
}
