#include "update/UpdateEnvironment.h"

#include <psapi.h>
#include <tlhelp32.h>

#include "update/BkgDownloaderControl.h"
#include "util/FileOperator.h"

namespace Brisa {
namespace {

constexpr size_t kProgramPathChars = 260;
// SYNCHRONIZE | PROCESS_QUERY_INFORMATION | PROCESS_VM_READ | PROCESS_TERMINATE.
constexpr DWORD kFoundProcessAccess = 0x100411;

class SystemUpdateEnvironment final : public UpdateEnvironment, private FileOperator<SystemUpdateEnvironment> {
 public:
  DWORD TickCount() override { return GetTickCount(); }

  std::wstring OwnProgramPath() override {
    wchar_t executable[kProgramPathChars] = {};
    GetModuleFileNameW(nullptr, executable, kProgramPathChars - 1);
    return executable;
  }

  ScopedHandle FindProcessByModulePath(const wchar_t* path) override {
    wchar_t name[kProgramPathChars] = {};
    if (path == nullptr || !GetFileName(path, name, kProgramPathChars)) return ScopedHandle();
    ScopedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) return ScopedHandle();
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more; more = Process32NextW(snapshot.get(), &entry)) {
      if (_wcsicmp(entry.szExeFile, name) != 0) continue;
      ScopedHandle process(OpenProcess(kFoundProcessAccess, FALSE, entry.th32ProcessID));
      if (!process) continue;
      wchar_t modulePath[kProgramPathChars] = {};
      if (GetModuleFileNameExW(process.get(), nullptr, modulePath, kProgramPathChars) != 0 &&
          _wcsicmp(modulePath, path) == 0)
        return process;
    }
    return ScopedHandle();
  }

  bool WaitForProcessEnd(HANDLE process, DWORD waitMs) override {
    return WaitForSingleObject(process, waitMs) == WAIT_OBJECT_0;
  }

  bool IsProgramRunning(const wchar_t* path) override { return detail::IsProcessRunningByPath(path) != FALSE; }

  void CloseBkgDownloader(const wchar_t* directory) override { detail::CloseBkgDownloader(directory); }

  BOOL StartProgram(const wchar_t* programPath, const wchar_t* commandLine, const ProcessLaunchOptions& options,
                    LaunchedProcess* launched) override {
    return LaunchProcess(programPath, commandLine, options, launched);
  }
};

}  // namespace

UpdateEnvironment& SystemEnvironment() {
  static SystemUpdateEnvironment environment;
  return environment;
}

}  // namespace Brisa
