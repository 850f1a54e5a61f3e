// A small program the repair and assistant tests start as a stand-in for the
// launcher or another repair tool. Every start appends its command line to
// "<program path>.starts" (UTF-8, one line each), then:
//   (no mode)                                     exits 0 (a launcher started again)
//   hold-mutex <mutex> <ready event> <release event>  holds the mutex until released
//   wait <ready event> <release event>            runs until released (a running launcher)
//   spawn <program> <command line>                starts program, hands its process handle
//                                                 to the parent (printed in hex) and exits
//   spawn-wait <program> <command line> <ready event> <release event>
//                                                 the same, the handle written to
//                                                 "<program path>.handle"; then runs until released
#include <windows.h>

#include <cstdio>
#include <string>

#include "util/CommandLineParser.h"
#include "util/ProcessLaunch.h"
#include "util/TextConvert.h"

namespace {

std::wstring ProgramPath() {
  wchar_t path[MAX_PATH * 2] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH * 2 - 1);
  return path;
}

void RecordStart() {
  const std::string line = Brisa::WideToUtf8(GetCommandLineW()) + "\n";
  HANDLE file = CreateFileW((ProgramPath() + L".starts").c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  CloseHandle(file);
}

int WaitReleased(const std::wstring& ready, const std::wstring& release) {
  HANDLE readyEvent = OpenEventW(EVENT_MODIFY_STATE, FALSE, ready.c_str());
  HANDLE releaseEvent = OpenEventW(SYNCHRONIZE, FALSE, release.c_str());
  if (readyEvent == nullptr || releaseEvent == nullptr) return 20;
  SetEvent(readyEvent);
  const DWORD waited = WaitForSingleObject(releaseEvent, 60000);
  CloseHandle(readyEvent);
  CloseHandle(releaseEvent);
  return waited == WAIT_OBJECT_0 ? 0 : 21;
}

// Starts program and gives the parent (VEXO_TEST_PARENT_PID) its own handle
// to it, so that the parent can wait for it after this process has ended;
// 0 with *copy set (a handle value in the parent), else the exit code.
int SpawnForParent(const std::wstring& program, const std::wstring& commandLine, HANDLE* copy,
                   Brisa::ScopedHandle* spawned) {
  Brisa::ProcessLaunchOptions options;
  Brisa::LaunchedProcess launched;
  if (!Brisa::LaunchProcess(program.c_str(), commandLine.c_str(), options, &launched)) return 30;
  DWORD parentId = 0;
  HANDLE parent = nullptr;
  wchar_t idText[32] = {};
  if (GetEnvironmentVariableW(L"VEXO_TEST_PARENT_PID", idText, 32) > 0) parentId = wcstoul(idText, nullptr, 10);
  if (parentId != 0) parent = OpenProcess(PROCESS_DUP_HANDLE, FALSE, parentId);
  if (parent == nullptr) return 31;
  const BOOL duplicated = DuplicateHandle(GetCurrentProcess(), launched.process.get(), parent, copy,
                                          SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, 0);
  CloseHandle(parent);
  if (!duplicated) return 32;
  *spawned = std::move(launched.process);
  return 0;
}

// As a launcher that hands over to the repair tool: stays until the tool
// holds its mutex (VEXO_TEST_WAIT_MUTEX names it), which it takes only after
// it has opened this process, or until it ended without.
void WaitUntilTheToolHoldsItsMutex(HANDLE tool) {
  wchar_t mutexName[520] = {};
  if (GetEnvironmentVariableW(L"VEXO_TEST_WAIT_MUTEX", mutexName, 520) == 0) return;
  for (int tries = 0; tries < 1000; ++tries) {
    HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, mutexName);
    if (mutex != nullptr) {
      CloseHandle(mutex);
      return;
    }
    if (WaitForSingleObject(tool, 10) == WAIT_OBJECT_0) return;
  }
}

std::string HandleText(HANDLE handle) {
  char text[32];
  snprintf(text, sizeof(text), "%lx\n", static_cast<unsigned long>(reinterpret_cast<ULONG_PTR>(handle)));
  return text;
}

}  // namespace

int wmain() {
  RecordStart();
  std::vector<std::wstring> args = Brisa::SplitCommandLine(GetCommandLineW(), TRUE);
  if (!args.empty()) args.erase(args.begin());  // the program name
  if (args.empty()) return 0;
  if (args[0] == L"hold-mutex" && args.size() == 4) {
    HANDLE mutex = CreateMutexW(nullptr, TRUE, args[1].c_str());
    if (mutex == nullptr) return 10;
    const int result = WaitReleased(args[2], args[3]);
    CloseHandle(mutex);
    return result;
  }
  if (args[0] == L"wait" && args.size() == 3) return WaitReleased(args[1], args[2]);
  if ((args[0] == L"spawn" && args.size() == 3) || (args[0] == L"spawn-wait" && args.size() == 5)) {
    HANDLE copy = nullptr;
    Brisa::ScopedHandle spawned;
    const int result = SpawnForParent(args[1], args[2], &copy, &spawned);
    if (result != 0) return result;
    const std::string text = HandleText(copy);
    if (args[0] == L"spawn") {
      fwrite(text.data(), 1, text.size(), stdout);
      fflush(stdout);
      WaitUntilTheToolHoldsItsMutex(spawned.get());
      return 0;
    }
    HANDLE file = CreateFileW((ProgramPath() + L".handle").c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 33;
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
    return WaitReleased(args[3], args[4]);
  }
  return 0;
}
