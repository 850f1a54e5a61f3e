#pragma once
// The two update flows around the task record, run end to end through the
// module, the version updater and the real background downloader, for the
// demo and the tests: each builds the sample game at 1.0 and its versions on
// a local server inside `folder`.
#include <windows.h>

#include <string>

struct BkgUpdateReport {
  size_t filesToStage = 0;     // game files of the versions after 1.0
  size_t staged = 0;           // staged and verified before the update started
  DWORD downloaderProcessId = 0;
  bool updated = false;        // the update succeeded and changed the version
  std::wstring versionBefore, versionAfter;
  bool left = false;           // the downloader is gone after the update
  bool leftOnRequest = false;  // it left by itself on the request (its log says so), exit code 0
  long tookMs = -1;            // from the request's arrival to the process's end (leftOnRequest only)
  int downloadedAgain = 0;     // staged files the server was asked for a second time
  std::wstring error;          // set when the flow could not be run at all
};

struct BkgUpdateScenario {
  bool ignoreExitRequest = false;  // the downloader runs with --ignore-exit-request (the termination path)
  // The update starts while the downloader is still receiving its first
  // file (served slowly), instead of after it staged everything.
  bool startWhileDownloading = false;
};

// A background downloader stages the versions after 1.0 and keeps running;
// the update then starts and asks it to leave before installing.
bool RunUpdateWithBkgDownloader(const std::wstring& folder, const BkgUpdateScenario& scenario,
                                BkgUpdateReport* report);

struct FreshUiUpdateReport {
  size_t uiFiles = 0;          // files listed in freshui.lst
  size_t refreshed = 0;        // installed UI files with the listed content after the update
  int listRequests = 0;        // requests for freshui.lst
  bool newFolderGone = false;  // "ui\new" is not left behind
  bool updated = false;
  std::wstring versionBefore, versionAfter;
  std::wstring error;
};

// The newest version's configuration data name "freshui.lst" (value 1) and
// its digest (value 12); the game's UI files are installed in an older
// version. The update runs for `gameId` (10 refreshes the UI files).
bool RunUpdateWithFreshUi(const std::wstring& folder, ULONGLONG gameId, FreshUiUpdateReport* report);
