#include "BkgDownloadLaunch.h"

#include "update/BkgDownloaderControl.h"
#include "util/CommandLineBuilder.h"
#include "util/ProcessLaunch.h"

namespace {

constexpr DWORD kPublishWaitMs = 10000;
constexpr DWORD kPollMs = 20;

bool MutexPublished() {
  Brisa::ScopedHandle mutex(OpenMutexW(SYNCHRONIZE, FALSE, Brisa::kBkgDownloaderMutex));
  return mutex.valid();
}

}  // namespace

std::wstring BkgDownloaderProgramPath() {
  wchar_t path[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return std::wstring();
  std::wstring folder(path, length);
  folder.resize(folder.find_last_of(L'\\') + 1);
  return folder + Brisa::kBkgDownloaderProgram;
}

bool StartBkgDownloader(const BkgDownloadOptions& options, BkgDownloadProcess* started, std::wstring* error) {
  const std::wstring program = BkgDownloaderProgramPath();
  Brisa::CommandLineBuilder commandLine;
  commandLine.AppendQuoted(program).AppendOption(L"--game", options.gameDir).AppendOption(L"--server", options.server);
  if (options.maxBytesPerSecond != 0)
    commandLine.AppendOption(L"--max-bytes-per-second", std::to_wstring(options.maxBytesPerSecond));
  if (!options.logPath.empty()) commandLine.AppendOption(L"--log", options.logPath);
  if (options.ignoreExitRequest) commandLine.AppendRaw(L"--ignore-exit-request");
  if (MutexPublished()) {
    *error = L"a background downloader is already running";
    return false;
  }
  Brisa::ProcessLaunchOptions launchOptions;
  launchOptions.creationFlags = DETACHED_PROCESS;  // it outlives this console
  Brisa::LaunchedProcess launched;
  if (!Brisa::LaunchProcess(program.c_str(), commandLine.c_str(), launchOptions, &launched)) {
    *error = L"cannot start " + program + L" (error " + std::to_wstring(GetLastError()) + L")";
    return false;
  }
  // Published once its mutex exists; an early end means it refused to run.
  for (DWORD waited = 0; !MutexPublished(); waited += kPollMs) {
    if (WaitForSingleObject(launched.process.get(), kPollMs) == WAIT_OBJECT_0 || waited >= kPublishWaitMs) {
      DWORD exitCode = 0;
      GetExitCodeProcess(launched.process.get(), &exitCode);
      *error = L"the background downloader did not start (exit code " + std::to_wstring(exitCode) + L")";
      return false;
    }
  }
  started->processId = launched.processId;
  started->process = std::move(launched.process);
  return true;
}
