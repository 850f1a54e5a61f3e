// Demo steps of the background downloader and the UI freshness check
// (host/BackgroundFlows.h):
// - a background downloader stages the next versions of the sample game
//   while "the launcher is closed"; the update then starts, asks it to leave
//   before installing, and uses the files it staged;
// - for game id 10 the update first refreshes the game's UI resources
//   through "freshui.lst" (downloaded into "ui\new", verified, moved into place).
#include <windows.h>

#include <cstdio>
#include <string>

#include "BackgroundFlows.h"
#include "Command.h"
#include "DemoGame.h"
#include "DemoSummary.h"

namespace {

int RunBkgDownloadDemo(const HostArgs&) {
  demo::DemoFolder folder(L"vexo_bkgdemo_");
  BkgUpdateReport report;
  if (!folder.created() || !RunUpdateWithBkgDownloader(folder.path(), BkgUpdateScenario(), &report)) {
    fwprintf(stderr, L"  %ls\n", report.error.c_str());
    return 1;
  }
  fwprintf(stdout, L"  background downloader (process %lu) staged %u of %u files before the update, then waited\n",
           report.downloaderProcessId, static_cast<unsigned>(report.staged),
           static_cast<unsigned>(report.filesToStage));
  fwprintf(stdout, L"  update %ls -> %ls: %ls\n", report.versionBefore.c_str(), report.versionAfter.c_str(),
           report.updated ? L"installed" : L"FAILED");
  if (report.leftOnRequest) {
    fwprintf(stdout, L"  the background downloader left cleanly on the update's request, %ld ms after it arrived "
                     L"(exit code 0)\n", report.tookMs);
  } else {
    fwprintf(stdout, L"  the background downloader %ls\n", report.left ? L"was terminated" : L"did not leave");
  }
  fwprintf(stdout, L"  the update used the %u files it had staged (%d downloaded again)\n",
           static_cast<unsigned>(report.staged), report.downloadedAgain);
  if (!report.updated || !report.leftOnRequest || report.downloadedAgain != 0) return 1;
  DemoSummary::Add(L"background downloader left on request in " + std::to_wstring(report.tookMs) + L" ms, its " +
                   std::to_wstring(report.staged) + L" staged files used");
  return 0;
}

int RunFreshUiDemo(const HostArgs&) {
  demo::DemoFolder folder(L"vexo_freshdemo_");
  FreshUiUpdateReport report;
  if (!folder.created() || !RunUpdateWithFreshUi(folder.path(), 10, &report)) {
    fwprintf(stderr, L"  %ls\n", report.error.c_str());
    return 1;
  }
  fwprintf(stdout,
           L"  game 10: freshui.lst fetched (%d request), %u of %u UI files downloaded into ui\\new, verified and "
           L"moved into place; ui\\new %ls\n",
           report.listRequests, static_cast<unsigned>(report.refreshed), static_cast<unsigned>(report.uiFiles),
           report.newFolderGone ? L"removed" : L"LEFT BEHIND");
  fwprintf(stdout, L"  update %ls -> %ls: %ls\n", report.versionBefore.c_str(), report.versionAfter.c_str(),
           report.updated ? L"installed" : L"FAILED");
  if (!report.updated || report.refreshed != report.uiFiles || !report.newFolderGone) return 1;
  DemoSummary::Add(L"game 10's UI refreshed through freshui.lst (" + std::to_wstring(report.refreshed) +
                   L" files verified in ui\\new, moved into place)");
  return 0;
}

const HostDemoStep g_bkgStep(210, L"background downloader before an update", &RunBkgDownloadDemo);
const HostDemoStep g_freshStep(220, L"UI resource freshness check for game 10", &RunFreshUiDemo);

}  // namespace
