#pragma once
// What a test can learn about the threads of its own process.
#include <windows.h>

#include <set>

// The ids of this process's threads other than the calling one.
std::set<DWORD> OtherThreadIds();
// Where the thread's code begins (its start routine); null when unknown.
void* ThreadStartAddress(DWORD threadId);
// The threads of this process whose start routine lies in `module`.
std::set<DWORD> ThreadsStartedIn(HMODULE module);
