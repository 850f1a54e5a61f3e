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

// What the downloader's exit code means, in a few words (its own table).
const wchar_t* BkgDownloaderExitReason(DWORD exitCode);

// The downloader's path beside this program.
std::wstring BkgDownloaderProgramPath();

// Starts it and waits (up to 10 s) until it has published its mutex. False,
// with the reason, when it could not start or ended at once.
bool StartBkgDownloader(const BkgDownloadOptions& options, BkgDownloadProcess* started, std::wstring* error);

// Asks the background downloader beside this program to leave, as an update
// does (message 0x8889 to its window), and waits up to 5 s for it to end.
// False, with the reason, when none runs or it did not leave.
bool StopBkgDownloader(DWORD* processId, std::wstring* error);
