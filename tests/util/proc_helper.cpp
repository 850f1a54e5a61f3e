// Second process for the process helper tests.
//   proc_helper.exe wait <ready event name> <parent pid>
// Signals the named event once running, then stays alive until the parent
// ends (or 60 s pass), so an aborted test leaves nothing behind.
#include <windows.h>

#include <cwchar>

int wmain(int argc, wchar_t** argv) {
  if (argc < 4 || wcscmp(argv[1], L"wait") != 0) return 2;
  HANDLE parent = OpenProcess(SYNCHRONIZE, FALSE, wcstoul(argv[3], nullptr, 10));
  HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, argv[2]);
  if (ready == nullptr) return 3;
  SetEvent(ready);
  CloseHandle(ready);
  if (parent != nullptr) {
    WaitForSingleObject(parent, 60000);
    CloseHandle(parent);
  } else {
    Sleep(60000);
  }
  return 0;
}
