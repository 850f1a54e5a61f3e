// test_browser.exe: stands in for the user's web browser in the link tests.
// Appends its arguments (after the program name), one per line in UTF-8, to
// the file named by VEXO_TEST_BROWSER_LOG, then a line "--end--".
#include <windows.h>
#include <shellapi.h>

#include <string>

int wmain() {
  wchar_t logPath[MAX_PATH] = {};
  if (GetEnvironmentVariableW(L"VEXO_TEST_BROWSER_LOG", logPath, MAX_PATH) == 0) return 1;
  int count = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
  if (argv == nullptr) return 1;
  std::wstring lines;
  for (int i = 1; i < count; ++i) lines += std::wstring(argv[i]) + L"\n";
  lines += L"--end--\n";
  LocalFree(argv);
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, lines.c_str(), static_cast<int>(lines.size()), nullptr, 0,
                                        nullptr, nullptr);
  std::string utf8(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, lines.c_str(), static_cast<int>(lines.size()), &utf8[0], bytes, nullptr, nullptr);
  HANDLE file = CreateFileW(logPath, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  DWORD written = 0;
  WriteFile(file, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
  CloseHandle(file);
  return 0;
}
