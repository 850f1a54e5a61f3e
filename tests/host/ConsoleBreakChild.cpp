// Presses Ctrl+C in the console of another process, as a user there would:
//   console_break.exe <process id>
// Exit code 0 when the break was sent. A process of its own, because the
// break reaches every process of that console, the sender included, and a
// sender that ignores it passes the ignoring on to the children it starts.
#include <windows.h>

#include <cwchar>

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) return 2;
  const DWORD processId = wcstoul(argv[1], nullptr, 10);
  FreeConsole();
  if (!AttachConsole(processId)) return 3;
  SetConsoleCtrlHandler(nullptr, TRUE);
  return GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0) ? 0 : 4;
}
