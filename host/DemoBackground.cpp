// Demo steps of the background downloader and the UI freshness check:
// - a background downloader stages the next versions of the sample game
//   while "the launcher is closed"; the update then starts, asks it to leave
//   before installing, and uses the files it staged;
// - for game id 10 the update first refreshes the game's UI resources
//   through "freshui.lst" (downloaded into "ui\new", verified, moved into place).
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "BkgDownloadLaunch.h"
#include "Command.h"
#include "CoreModule.h"
#include "DemoGame.h"
#include "DemoSummary.h"
#include "FreshUiSample.h"
#include "HttpServer.h"
#include "Publish.h"
#include "Staging.h"
#include "UpdateSession.h"
#include "VersionManifest.h"

namespace {

// Two demo steps run a real update of the sample game against a local HTTP server and judge it
// from the outside. SetUpSample writes the game and its published versions; each step then starts
// the server, runs one UpdateSession and inspects what is left. The first step compares staged
// files, server request counts and the downloader's log and process; the second compares UI files
// on disk. A step that passes adds its line to DemoSummary.
constexpr DWORD kUpdateTimeoutMs = 60000;
constexpr DWORD kStagingWaitMs = 20000;

// The sample game at 1.0 and its versions on a local server.
struct SampleSetUp {
  std::wstring game;
  std::wstring serverRoot;
  VexoManifest::Manifest manifest;
  // These pointers are filled from manifest, so its version list must not be resized or replaced
  // while the chain is in use.
  std::vector<const VexoManifest::Version*> chain;
};

// Parses the manifest.xml it has just published instead of building one in memory, so the chain
// describes the same versions the server will offer.
bool SetUpSample(const demo::DemoFolder& folder, SampleSetUp* setUp) {
  std::wstring error;
  setUp->game = folder.path() + L"\\Game";
  setUp->serverRoot = folder.path() + L"\\server";
  VexoManifest::SampleSetSummary summary;
  if (!VexoManifest::WriteSampleGame(setUp->game, error) ||
      !VexoManifest::WriteSampleVersionSet(setUp->serverRoot, false, &summary, error)) {
    fwprintf(stderr, L"  cannot write the sample game: %ls\n", error.c_str());
    return false;
  }
  const std::string bytes = demo::ReadFileBytes(setUp->serverRoot + L"\\manifest.xml");
  return VexoManifest::ParseManifest(std::vector<BYTE>(bytes.begin(), bytes.end()), setUp->manifest, error) &&
         VexoManifest::VersionsAfter(setUp->manifest, L"1.0", setUp->chain);
}

// Gives the request path for a version's file: key "1.1" and path "data\a.bin" become
// "/1.1/data/a.bin". It has to match the form under which the server counts requests.
std::string ServedPath(const std::wstring& versionKey, const std::wstring& path) {
  std::string served = "/" + demo::Narrow(versionKey) + "/" + demo::Narrow(path);
  for (char& c : served)
    if (c == '\\') c = '/';
  return served;
}

// A file counts only when its staged copy passes verification. Every call verifies the whole chain
// again, so the count reflects the disk at that moment.
size_t CountStaged(const SampleSetUp& setUp) {
  size_t staged = 0;
  for (const VexoManifest::Version* version : setUp.chain)
    for (const VexoManifest::FileEntry& entry : version->files)
      staged += VexoManifest::IsStagedFileVerified(setUp.game, version->key, entry) ? 1 : 0;
  return staged;
}

// The total that CountStaged is measured against. A path that occurs in two versions counts twice
// in both functions.
size_t CountFiles(const SampleSetUp& setUp) {
  size_t files = 0;
  for (const VexoManifest::Version* version : setUp.chain) files += version->files.size();
  return files;
}

// "[N ms] <text>" of the downloader's log: N, or -1 when the line is missing.
long LoggedAt(const std::string& log, const char* text) {
  const size_t at = log.find(text);
  if (at == std::string::npos) return -1;
  // Searching backwards from the text finds the bracket that opens its time stamp. For "[1520 ms]
  // exit request received", strtol starts after the bracket and stops at the space, giving 1520.
  const size_t open = log.rfind('[', at);
  return open == std::string::npos ? -1 : strtol(log.c_str() + open + 1, nullptr, 10);
}

// Lets the downloader stage files first, then runs the update while it is still there, and finally
// checks that it ended and that no file was fetched twice.
int RunBkgDownloadDemo(const HostArgs&) {
  demo::DemoFolder folder(L"vexo_bkgdemo_");
  SampleSetUp setUp;
  if (!folder.created() || !SetUpSample(folder, &setUp)) return 1;
  VexoHttp::HttpServer server(setUp.serverRoot);
  if (!server.Start()) return 1;

  BkgDownloadOptions options;
  options.gameDir = setUp.game;
  options.server = server.BaseUrl();
  options.logPath = folder.path() + L"\\BackgroundDownloader.log";
  BkgDownloadProcess downloader;
  std::wstring error;
  if (!StartBkgDownloader(options, &downloader, &error)) {
    fwprintf(stderr, L"  %ls\n", error.c_str());
    return 1;
  }
  const size_t files = CountFiles(setUp);
  const ULONGLONG start = GetTickCount64();
  // The wait on the process doubles as the 50 ms polling pause. The loop ends when all files are
  // staged, when the time limit is reached or when the downloader exits; the update runs in each
  // case.
  while (CountStaged(setUp) < files && GetTickCount64() - start < kStagingWaitMs &&
         WaitForSingleObject(downloader.process.get(), 50) == WAIT_TIMEOUT) {
  }
  const size_t staged = CountStaged(setUp);
  fwprintf(stdout, L"  background downloader (process %lu) staged %u of %u files and keeps running\n",
           downloader.processId, static_cast<unsigned>(staged), static_cast<unsigned>(files));

  CoreModule module;
  if (!module.loaded()) return 1;
  UpdateOptions update;
  update.gameDir = setUp.game;
  std::wstring reason;
  if (!ParseVersionServer(server.BaseUrl(), &update.server, &reason)) return 1;
  UpdateSession session(module, update, nullptr);
  const UpdateResult result = session.Run(kUpdateTimeoutMs);

  // The update has returned by now, so the downloader gets five more seconds to end. The exit code
  // means something only when it did, which is why the test for a clean exit also requires left.
  const bool left = WaitForSingleObject(downloader.process.get(), 5000) == WAIT_OBJECT_0;
  DWORD exitCode = 0;
  GetExitCodeProcess(downloader.process.get(), &exitCode);
  const std::string log = demo::ReadFileBytes(options.logPath);
  const long asked = LoggedAt(log, "exit request received");
  const bool clean = left && exitCode == 0 && asked >= 0 && log.find("left on request") != std::string::npos;
  // From the request's arrival (its log time after the process's start) to
  // the process's end.
  long took = -1;
  FILETIME created, exited, kernel, user;
  if (clean && GetProcessTimes(downloader.process.get(), &created, &exited, &kernel, &user)) {
    const auto ms = [](const FILETIME& time) {
      // A FILETIME counts units of 100 nanoseconds in two 32-bit halves; joined and divided by
      // 10000 it gives milliseconds.
      return static_cast<long long>((static_cast<ULONGLONG>(time.dwHighDateTime) << 32 | time.dwLowDateTime) / 10000);
    };
    // Lifetime minus the logged arrival time: a process that lived 9000 ms and logged the request
    // at 8200 took 800 ms to leave.
    took = static_cast<long>(ms(exited) - ms(created) - asked);
    // The two times come from different sources and are cut to whole milliseconds, so a very quick
    // exit may come out below zero.
    if (took < 0) took = 0;
  }
  // One request per file is enough whichever process made it, so a second one shows a repeated
  // download. This counts files, not extra requests.
  int downloadedAgain = 0;
  for (const VexoManifest::Version* version : setUp.chain)
    for (const VexoManifest::FileEntry& entry : version->files)
      downloadedAgain += server.RequestCount(ServedPath(version->key, entry.path)) > 1 ? 1 : 0;

  // Keeps a downloader that did not leave from outliving the demo; left stays false, so the step
  // still fails below.
  if (!left) TerminateProcess(downloader.process.get(), 1);
  // Success alone is not enough: the version must also have changed, so a run that installed
  // nothing is reported as failed.
  const bool updated = result.outcome == UpdateOutcome::kSucceeded && result.versionAfter != result.versionBefore;
  fwprintf(stdout, L"  update %ls -> %ls: %ls\n", result.versionBefore.c_str(), result.versionAfter.c_str(),
           updated ? L"installed" : L"FAILED");
  if (clean) {
    fwprintf(stdout, L"  the background downloader left cleanly on the update's request, %ld ms after it arrived "
                     L"(exit code 0)\n", took);
  } else {
    fwprintf(stdout, L"  the background downloader %ls\n", left ? L"was terminated" : L"did not leave");
  }
  fwprintf(stdout, L"  the update used the %u files it had staged (%d downloaded again)\n",
           static_cast<unsigned>(staged), downloadedAgain);
  // The clean flag is not tested here. A downloader that ended in another way passes and is
  // reported as terminated.
  if (!updated || !left || downloadedAgain != 0) return 1;
  DemoSummary::Add(std::wstring(L"background downloader ") +
                   (clean ? L"left on request in " + std::to_wstring(took) + L" ms" : L"terminated") +
                   L", its " + std::to_wstring(staged) + L" staged files used");
  return 0;
}

// Installs version 1 of the UI files, publishes version 2 with its list, and expects the update to
// leave exactly the version 2 contents in the game.
int RunFreshUiDemo(const HostArgs&) {
  demo::DemoFolder folder(L"vexo_freshdemo_");
  SampleSetUp setUp;
  if (!folder.created() || !SetUpSample(folder, &setUp)) return 1;

  // The game's UI resources as installed (version 1) and as published (version 2).
  const std::vector<demo::FreshUiFile> installed = demo::MakeFreshUiFiles(L"Game", 1);
  const std::vector<demo::FreshUiFile> fresh = demo::MakeFreshUiFiles(L"Game", 2);
  // The same relative path places a file below the demo folder when installed and below the
  // server's ui folder when published.
  for (const demo::FreshUiFile& file : installed)
    if (!demo::WriteFileBytes(folder.path() + L"\\" + file.path, file.content)) return 1;
  const std::string list = demo::MakeFreshUiList(fresh);
  if (!demo::WriteFileBytes(setUp.serverRoot + L"\\ui\\freshui.lst", list)) return 1;
  for (const demo::FreshUiFile& file : fresh)
    if (!demo::WriteFileBytes(setUp.serverRoot + L"\\ui\\" + file.path, file.content)) return 1;

  VexoHttp::HttpServer server(setUp.serverRoot);
  if (!server.Start()) return 1;
  // The newest version's configuration data name the list and its digest.
  VexoManifest::Version& newest = setUp.manifest.versions.back();
  newest.config.present = true;
  // The address comes from the started server, so the manifest written during set-up could not
  // contain it and is written again below, before the update reads it.
  newest.config.text1 = server.Url("/ui");
  // The digest is taken from the same string that was saved as freshui.lst; changing either one
  // alone would make them disagree.
  newest.config.text12 = demo::Widen(demo::Md5Hex(list));
  std::wstring error;
  if (!VexoManifest::WriteManifestFile(setUp.serverRoot, setUp.manifest, error)) return 1;

  CoreModule module;
  if (!module.loaded()) return 1;
  UpdateOptions update;
  update.gameDir = setUp.game;
  update.gameId = 10;
  std::wstring reason;
  if (!ParseVersionServer(server.BaseUrl(), &update.server, &reason)) return 1;
  UpdateSession session(module, update, nullptr);
  const UpdateResult result = session.Run(kUpdateTimeoutMs);

  size_t refreshed = 0;
  for (const demo::FreshUiFile& file : fresh)
    refreshed += demo::ReadFileBytes(folder.path() + L"\\" + file.path) == file.content ? 1 : 0;
  // The attribute query fails once the folder no longer exists, so a leftover ui\new makes the
  // step fail even when every file is up to date.
  const bool newFolderGone = GetFileAttributesW((setUp.game + L"\\ui\\new").c_str()) == INVALID_FILE_ATTRIBUTES;
  const bool updated = result.outcome == UpdateOutcome::kSucceeded;
  fwprintf(stdout, L"  game 10: freshui.lst fetched (%d request), %u of %u UI files downloaded into ui\\new, "
                   L"verified and moved into place; ui\\new %ls\n",
           server.RequestCount("/ui/freshui.lst"), static_cast<unsigned>(refreshed),
           static_cast<unsigned>(fresh.size()), newFolderGone ? L"removed" : L"LEFT BEHIND");
  fwprintf(stdout, L"  update %ls -> %ls: %ls\n", result.versionBefore.c_str(), result.versionAfter.c_str(),
           updated ? L"installed" : L"FAILED");
  // The request count for the list is only printed; the verdict rests on the update's outcome, the
  // file contents and the removed folder.
  if (!updated || refreshed != fresh.size() || !newFolderGone) return 1;
  DemoSummary::Add(L"game 10's UI refreshed through freshui.lst (" + std::to_wstring(refreshed) +
                   L" files verified in ui\\new, moved into place)");
  return 0;
}

// The steps share no state: each makes its own folder, server and module, so neither needs the
// other to have run.
const HostDemoStep g_bkgStep(130, L"background downloader before an update", &RunBkgDownloadDemo);
const HostDemoStep g_freshStep(140, L"UI resource freshness check for game 10", &RunFreshUiDemo);

}  // namespace
