// "bkgdownload --game DIR --server URL [--max-bytes-per-second N] [--log FILE]":
// starts the background downloader beside this program, as a user's machine
// has it running while the launcher is closed, and leaves it running. It
// pre-downloads the versions after the game's installed one into the
// version updater's staging folder; the next update asks it to leave and uses
// what it staged. Exit code 0 once the downloader has published itself, 1 when
// it could not start, 2 for a bad command line.
#include <windows.h>

#include <cstdio>
#include <string>

#include "BkgDownloadLaunch.h"
#include "Command.h"
#include "HostOptions.h"
#include "InterruptedInstall.h"

namespace {

constexpr wchar_t kName[] = L"bkgdownload";

int RunBkgDownload(const HostArgs& args) {
  BkgDownloadOptions options;
  std::wstring speed;
  HostOptions parsed(kName, args);
  while (parsed.More()) {
    if (parsed.Value(L"--game", &options.gameDir) || parsed.Value(L"--server", &options.server) ||
        parsed.Value(L"--max-bytes-per-second", &speed) || parsed.Value(L"--log", &options.logPath))
      continue;
    return parsed.RejectUnknown();
  }
  if (!parsed.ok()) return 2;
  if (options.gameDir.empty() || options.server.empty()) return UsageError(kName, L"--game DIR and --server URL are needed");
  if (!speed.empty() && !ParseUnsigned(speed, 1ULL << 40, &options.maxBytesPerSecond))
    return UsageError(kName, L"--max-bytes-per-second takes a whole number of bytes (0 to 2^40), not \"%ls\"",
                      speed.c_str());
  if (!VexoHost::RecoverInterruptedInstallFor(kName, options.gameDir)) return 1;
  BkgDownloadProcess process;
  std::wstring error;
  if (!StartBkgDownloader(options, &process, &error)) {
    fwprintf(stderr, L"bkgdownload: %ls\n", error.c_str());
    return 1;
  }
  fwprintf(stdout, L"background downloader running (process %lu), staging into %ls\n", process.processId,
           options.gameDir.c_str());
  return 0;
}

const HostCommand g_command(kName, L"bkgdownload --game DIR --server URL [--max-bytes-per-second N] [--log FILE]",
                            &RunBkgDownload);

}  // namespace
