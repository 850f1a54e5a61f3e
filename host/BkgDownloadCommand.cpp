// "bkgdownload --game DIR --server URL [--max-bytes-per-second N] [--log FILE]":
// starts the background downloader beside this program, as a user's machine
// has it running while the launcher is closed, and leaves it running. It
// pre-downloads the versions after the game's installed one into the
// version updater's staging folder; the next update asks it to leave and uses
// what it staged. Exit code 0 once the downloader has published itself.
#include <windows.h>

#include <cstdio>
#include <string>

#include "BkgDownloadLaunch.h"
#include "Command.h"

namespace {

int RunBkgDownload(const HostArgs& args) {
  BkgDownloadOptions options;
  for (size_t i = 0; i < args.size(); ++i) {
    const bool hasValue = i + 1 < args.size();
    if (args[i] == L"--game" && hasValue) {
      options.gameDir = args[++i];
    } else if (args[i] == L"--server" && hasValue) {
      options.server = args[++i];
    } else if (args[i] == L"--max-bytes-per-second" && hasValue) {
      options.maxBytesPerSecond = _wcstoui64(args[++i].c_str(), nullptr, 10);
    } else if (args[i] == L"--log" && hasValue) {
      options.logPath = args[++i];
    } else {
      fwprintf(stderr, L"bkgdownload: unknown argument %ls\n", args[i].c_str());
      return 1;
    }
  }
  if (options.gameDir.empty() || options.server.empty()) {
    fwprintf(stderr, L"bkgdownload: --game DIR and --server URL are needed\n");
    return 1;
  }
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

const HostCommand g_command(L"bkgdownload", L"bkgdownload --game DIR --server URL [--max-bytes-per-second N] [--log FILE]",
                            &RunBkgDownload);

}  // namespace
