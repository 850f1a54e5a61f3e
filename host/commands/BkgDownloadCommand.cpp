// "bkgdownload --game DIR --server URL [--max-bytes-per-second N] [--log FILE]",
// "bkgdownload --stop":
// starts the background downloader beside this program, as a user's machine
// has it running while the launcher is closed, and leaves it running. It
// pre-downloads the versions after the game's installed one into the
// version updater's staging folder; the next update asks it to leave and uses
// what it staged. Exit code 0 once the downloader runs, 1 when it could not
// start or ended at once (its exit code and reason are printed), 2 for a bad
// command line.
#include <windows.h>

#include <cstdio>
#include <string>

#include "BkgDownloadLaunch.h"
#include "Command.h"
#include "HostOptions.h"
#include "InterruptedInstall.h"

namespace {

constexpr wchar_t kName[] = L"bkgdownload";
// A downloader that cannot stage (no server, an unknown installed version)
// ends right after it read the version list; one that runs is still there.
constexpr DWORD kSettleMs = 3000;

int StopRunning() {
  DWORD processId = 0;
  std::wstring error;
  if (!StopBkgDownloader(&processId, &error)) {
    fwprintf(stdout, L"bkgdownload: %ls\n", error.c_str());
    return 1;
  }
  fwprintf(stdout, L"background downloader (process %lu) left on request\n", processId);
  return 0;
}

int RunBkgDownload(const HostArgs& args) {
  BkgDownloadOptions options;
  std::wstring speed;
  bool stop = false;
  HostOptions parsed(kName, args);
  while (parsed.More()) {
    if (parsed.Value(L"--game", &options.gameDir) || parsed.Value(L"--server", &options.server) ||
        parsed.Value(L"--max-bytes-per-second", &speed) || parsed.Value(L"--log", &options.logPath) ||
        parsed.Flag(L"--stop", &stop))
      continue;
    return parsed.RejectUnknown();
  }
  if (!parsed.ok()) return 2;
  if (stop) return StopRunning();
  if (options.gameDir.empty() || options.server.empty()) return UsageError(kName, L"--game DIR and --server URL are needed");
  if (!speed.empty() && !ParseUnsigned(speed, 1ULL << 40, &options.maxBytesPerSecond))
    return UsageError(kName, L"--max-bytes-per-second takes a whole number of bytes (0 to 2^40), not \"%ls\"",
                      speed.c_str());
  if (!VexoHost::RecoverInterruptedInstallFor(kName, options.gameDir)) return 1;
  BkgDownloadProcess process;
  std::wstring error;
  if (!StartBkgDownloader(options, &process, &error)) {
    fwprintf(stdout, L"bkgdownload: %ls\n", error.c_str());
    return 1;
  }
  if (WaitForSingleObject(process.process.get(), kSettleMs) == WAIT_OBJECT_0) {
    DWORD exitCode = 0;
    GetExitCodeProcess(process.process.get(), &exitCode);
    fwprintf(stdout, L"bkgdownload: the background downloader ended at once with exit code %lu: %ls%ls\n", exitCode,
             BkgDownloaderExitReason(exitCode), options.logPath.empty() ? L"" : (L"; its log: " + options.logPath).c_str());
    return 1;
  }
  fwprintf(stdout, L"background downloader running (process %lu), staging into %ls\n", process.processId,
           options.gameDir.c_str());
  return 0;
}

const HostCommand g_command(kName,
                            L"bkgdownload --game DIR --server URL [--max-bytes-per-second N] [--log FILE] | --stop\n"
                            L"      starts the background downloader, which stages DIR's next versions and stays\n"
                            L"      running until an update (or --stop) asks it to leave",
                            &RunBkgDownload);

}  // namespace
