#include "BkgDownloadLaunch.h"

#include "update/BkgDownloaderControl.h"
#include "util/CommandLineBuilder.h"
#include "util/ProcessLaunch.h"

namespace {

constexpr DWORD kPublishWaitMs = 10000;
constexpr DWORD kPollMs = 20;
constexpr DWORD kLeaveWaitMs = 5000;

bool MutexPublished() {
  Brisa::ScopedHandle mutex(OpenMutexW(SYNCHRONIZE, FALSE, Brisa::kBkgDownloaderMutex));
  return mutex.valid();
}

}  // namespace

const wchar_t* BkgDownloaderExitReason(DWORD exitCode) {
  switch (exitCode) {
    case 0: return L"it was asked to leave";
    case 1: return L"it refused its command line";
    case 2: return L"another background downloader runs";
    case 3: return L"it could not read the version list or the game's installed version (is the server up?)";
    case 4: return L"some files could not be staged";
    default: return L"an unknown reason";
  }
}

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
    const bool ended = WaitForSingleObject(launched.process.get(), kPollMs) == WAIT_OBJECT_0;
    if (!ended && waited < kPublishWaitMs) continue;
    DWORD exitCode = 0;
    GetExitCodeProcess(launched.process.get(), &exitCode);
    *error = ended ? L"the background downloader ended at once with exit code " + std::to_wstring(exitCode) + L": " +
                         BkgDownloaderExitReason(exitCode)
                   : L"the background downloader did not publish itself within 10 s";
    return false;
  }
  started->processId = launched.processId;
  started->process = std::move(launched.process);
  return true;
}

bool StopBkgDownloader(DWORD* processId, std::wstring* error) {
  std::wstring folder = BkgDownloaderProgramPath();
  folder.resize(folder.find_last_of(L'\\'));
  wchar_t name[600] = {};
  HWND window = Brisa::detail::MakeBkgWindowName(folder.c_str(), name, 600)
                    ? FindWindowW(Brisa::kBkgDownloaderWindowClass, name)
                    : nullptr;
  if (window == nullptr || !MutexPublished()) {
    *error = L"no background downloader of " + folder + L" runs";
    return false;
  }
  GetWindowThreadProcessId(window, processId);
  Brisa::ScopedHandle process(OpenProcess(SYNCHRONIZE, FALSE, *processId));
  PostMessageW(window, Brisa::kBkgDownloaderExitMessage, 0, 0);
  if (!process || WaitForSingleObject(process.get(), kLeaveWaitMs) != WAIT_OBJECT_0) {
    *error = L"the background downloader (process " + std::to_wstring(*processId) + L") did not leave when asked";
    return false;
  }
  return true;
}
