#pragma once
// Starting the background downloader (BackgroundDownloader.exe beside the
// host) the way a user's machine has it running: on its own, outliving the
// program that started it.
#include <windows.h>

#include <string>

#include "util/ScopedHandle.h"

struct BkgDownloadOptions {
  std::wstring gameDir;
  std::wstring server;  // the version server's base address
  ULONGLONG maxBytesPerSecond = 0;
  std::wstring logPath;  // empty: the downloader's own output
  bool ignoreExitRequest = false;  // for the launcher's termination path
};

struct BkgDownloadProcess {
  Brisa::ScopedHandle process;
  DWORD processId = 0;
};

// The downloader's path beside this program.
std::wstring BkgDownloaderProgramPath();

// Starts it and waits (up to 10 s) until it has published its mutex. False,
// with the reason, when it could not start or ended at once.
bool StartBkgDownloader(const BkgDownloadOptions& options, BkgDownloadProcess* started, std::wstring* error);
