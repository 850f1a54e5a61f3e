// Second process for the process helper tests.
//   proc_helper.exe wait <ready event name> <parent pid>
// Signals the named event once running, then stays alive until the parent
// ends (or 60 s pass), so an aborted test leaves nothing behind.
//   proc_helper.exe report <file> [arguments...]
// Writes its current directory and then each argument as the C runtime split
// them, one per line (UTF-16LE), to <file>, and exits with 0.
#include <windows.h>

#include <cwchar>
#include <string>

namespace {

int Report(int argc, wchar_t** argv) {
  std::wstring text;
  wchar_t directory[MAX_PATH + 1] = {};
  GetCurrentDirectoryW(MAX_PATH, directory);
  text += directory;
  text += L'\n';
  for (int i = 3; i < argc; ++i) {
    text += argv[i];
    text += L'\n';
  }
  HANDLE file = CreateFileW(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 4;
  DWORD written = 0;
  const DWORD bytes = static_cast<DWORD>(text.size() * sizeof(wchar_t));
  const BOOL ok = WriteFile(file, text.data(), bytes, &written, nullptr);
  CloseHandle(file);
  return ok && written == bytes ? 0 : 5;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc >= 3 && wcscmp(argv[1], L"report") == 0) return Report(argc, argv);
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
