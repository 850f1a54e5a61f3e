#include "BackgroundFlows.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "BkgDownloadLaunch.h"
#include "CoreModule.h"
#include "DemoGame.h"
#include "FreshUiSample.h"
#include "HttpServer.h"
#include "Publish.h"
#include "Staging.h"
#include "UpdateSession.h"
#include "VersionManifest.h"

namespace {

constexpr DWORD kUpdateTimeoutMs = 60000;
constexpr DWORD kStagingWaitMs = 20000;
constexpr DWORD kLeaveWaitMs = 5000;

// The sample game at 1.0 and its versions, ready to be served.
struct SampleSetUp {
  std::wstring game;
  std::wstring serverRoot;
  VexoManifest::Manifest manifest;
  std::vector<const VexoManifest::Version*> chain;
};

bool SetUpSample(const std::wstring& folder, SampleSetUp* setUp, std::wstring* error) {
  setUp->game = folder + L"\\Game";
  setUp->serverRoot = folder + L"\\server";
  VexoManifest::SampleSetSummary summary;
  if (!VexoManifest::WriteSampleGame(setUp->game, *error) ||
      !VexoManifest::WriteSampleVersionSet(setUp->serverRoot, false, &summary, *error))
    return false;
  const std::string bytes = demo::ReadFileBytes(setUp->serverRoot + L"\\manifest.xml");
  if (!VexoManifest::ParseManifest(std::vector<BYTE>(bytes.begin(), bytes.end()), setUp->manifest, *error))
    return false;
  if (VexoManifest::VersionsAfter(setUp->manifest, L"1.0", setUp->chain)) return true;
  *error = L"the sample manifest does not list 1.0";
  return false;
}

UpdateResult RunUpdate(const std::wstring& game, const VexoHttp::HttpServer& server, ULONGLONG gameId,
                       std::wstring* error) {
  UpdateResult result;
  CoreModule module;
  if (!module.loaded()) {
    *error = L"VexoCore.dll cannot be loaded";
    return result;
  }
  UpdateOptions options;
  options.gameDir = game;
  options.gameId = gameId;
  if (!ParseVersionServer(server.BaseUrl(), &options.server, error)) return result;
  UpdateSession session(module, options, nullptr);
  return session.Run(kUpdateTimeoutMs);
}

std::string ServedPath(const std::wstring& versionKey, const std::wstring& path) {
  std::string served = "/" + demo::Narrow(versionKey) + "/" + demo::Narrow(path);
  for (char& c : served)
    if (c == '\\') c = '/';
  return served;
}

size_t CountStaged(const SampleSetUp& setUp) {
  size_t staged = 0;
  for (const VexoManifest::Version* version : setUp.chain)
    for (const VexoManifest::FileEntry& entry : version->files)
      staged += VexoManifest::IsStagedFileVerified(setUp.game, version->key, entry) ? 1 : 0;
  return staged;
}

// "[N ms] <text>" of the downloader's log: N, or -1 when the line is missing.
long LoggedAt(const std::string& log, const char* text) {
  const size_t at = log.find(text);
  if (at == std::string::npos) return -1;
  const size_t open = log.rfind('[', at);
  return open == std::string::npos ? -1 : strtol(log.c_str() + open + 1, nullptr, 10);
}

long long Milliseconds(const FILETIME& time) {
  return static_cast<long long>((static_cast<ULONGLONG>(time.dwHighDateTime) << 32 | time.dwLowDateTime) / 10000);
}

}  // namespace

bool RunUpdateWithBkgDownloader(const std::wstring& folder, const BkgUpdateScenario& scenario,
                                BkgUpdateReport* report) {
  SampleSetUp setUp;
  if (!SetUpSample(folder, &setUp, &report->error)) return false;
  VexoHttp::HttpServer server(setUp.serverRoot);
  if (!server.Start()) {
    report->error = L"the local server does not start";
    return false;
  }
  for (const VexoManifest::Version* version : setUp.chain) report->filesToStage += version->files.size();

  BkgDownloadOptions options;
  options.gameDir = setUp.game;
  options.server = server.BaseUrl();
  options.logPath = folder + L"\\BackgroundDownloader.log";
  options.ignoreExitRequest = scenario.ignoreExitRequest;
  // The downloader's first file, slowed down while it receives it.
  const VexoManifest::Version& first = *setUp.chain.front();
  const std::string firstFile = ServedPath(first.key, first.files.front().path);
  if (scenario.startWhileDownloading) {
    VexoHttp::Fault slow;
    slow.chunkDelayMs = 300;
    slow.chunkSize = 256;
    server.SetFault(firstFile, slow);
  }
  BkgDownloadProcess downloader;
  if (!StartBkgDownloader(options, &downloader, &report->error)) return false;
  report->downloaderProcessId = downloader.processId;
  const ULONGLONG start = GetTickCount64();
  const auto waiting = [&] {
    if (GetTickCount64() - start >= kStagingWaitMs) return false;
    if (scenario.startWhileDownloading) return server.RequestCount(firstFile) == 0;
    return CountStaged(setUp) < report->filesToStage;
  };
  while (waiting() && WaitForSingleObject(downloader.process.get(), 20) == WAIT_TIMEOUT) {
  }
  server.ClearFault(firstFile);  // the update's own request is served at full speed
  report->staged = CountStaged(setUp);

  const UpdateResult result = RunUpdate(setUp.game, server, 0, &report->error);
  report->versionBefore = result.versionBefore;
  report->versionAfter = result.versionAfter;
  report->updated = result.outcome == UpdateOutcome::kSucceeded && result.versionAfter != result.versionBefore;

  report->left = WaitForSingleObject(downloader.process.get(), kLeaveWaitMs) == WAIT_OBJECT_0;
  if (!report->left) TerminateProcess(downloader.process.get(), 1);  // ours: never left behind
  DWORD exitCode = 1;
  GetExitCodeProcess(downloader.process.get(), &exitCode);
  const std::string log = demo::ReadFileBytes(options.logPath);
  const long asked = LoggedAt(log, "exit request received");
  report->leftOnRequest = report->left && exitCode == 0 && asked >= 0 && log.find("left on request") != std::string::npos;
  FILETIME created, exited, kernel, user;
  if (report->leftOnRequest && GetProcessTimes(downloader.process.get(), &created, &exited, &kernel, &user)) {
    const long long took = Milliseconds(exited) - Milliseconds(created) - asked;
    report->tookMs = took < 0 ? 0 : static_cast<long>(took);
  }
  for (const VexoManifest::Version* version : setUp.chain)
    for (const VexoManifest::FileEntry& entry : version->files)
      report->downloadedAgain += server.RequestCount(ServedPath(version->key, entry.path)) > 1 ? 1 : 0;
  return true;
}

bool RunUpdateWithFreshUi(const std::wstring& folder, ULONGLONG gameId, FreshUiUpdateReport* report) {
  SampleSetUp setUp;
  if (!SetUpSample(folder, &setUp, &report->error)) return false;

  // The game's UI resources as installed (version 1) and as published (version 2);
  // list paths are relative to the folder above the game folder.
  const std::vector<demo::FreshUiFile> installed = demo::MakeFreshUiFiles(L"Game", 1);
  const std::vector<demo::FreshUiFile> fresh = demo::MakeFreshUiFiles(L"Game", 2);
  const std::string list = demo::MakeFreshUiList(fresh);
  bool written = demo::WriteFileBytes(setUp.serverRoot + L"\\ui\\freshui.lst", list);
  for (const demo::FreshUiFile& file : installed)
    written = written && demo::WriteFileBytes(folder + L"\\" + file.path, file.content);
  for (const demo::FreshUiFile& file : fresh)
    written = written && demo::WriteFileBytes(setUp.serverRoot + L"\\ui\\" + file.path, file.content);
  if (!written) {
    report->error = L"the UI files cannot be written";
    return false;
  }
  report->uiFiles = fresh.size();

  VexoHttp::HttpServer server(setUp.serverRoot);
  if (!server.Start()) {
    report->error = L"the local server does not start";
    return false;
  }
  VexoManifest::Version& newest = setUp.manifest.versions.back();
  newest.config.present = true;
  newest.config.text1 = server.Url("/ui");
  newest.config.text12 = demo::Widen(demo::Md5Hex(list));
  if (!VexoManifest::WriteManifestFile(setUp.serverRoot, setUp.manifest, report->error)) return false;

  const UpdateResult result = RunUpdate(setUp.game, server, gameId, &report->error);
  report->versionBefore = result.versionBefore;
  report->versionAfter = result.versionAfter;
  report->updated = result.outcome == UpdateOutcome::kSucceeded && result.versionAfter != result.versionBefore;
  for (const demo::FreshUiFile& file : fresh)
    report->refreshed += demo::ReadFileBytes(folder + L"\\" + file.path) == file.content ? 1 : 0;
  report->listRequests = server.RequestCount("/ui/freshui.lst");
  report->newFolderGone = GetFileAttributesW((setUp.game + L"\\ui\\new").c_str()) == INVALID_FILE_ATTRIBUTES;
  return true;
}
