// BackgroundDownloader.exe: downloads the versions after the installed one
// ahead of time, while the launcher is closed, into the staging folder the
// version updater uses (libs/versionmanifest/Staging.h), so that the next
// update finds those files there, complete and verified.
//
//   BackgroundDownloader.exe --game DIR --server URL [options]
//   BackgroundDownloader.exe --idle [options]
//
//   --game DIR              the game folder (its mmog_data.xml names the installed version)
//   --server URL[,URL...]   the version server's base address (its manifest.xml lies below it); more
//                           addresses are mirrors, each tried in turn when one cannot be reached,
//                           answers 5xx or sends a file that does not match
//   --idle                  download nothing: only publish itself and wait to be asked to leave
//   --max-bytes-per-second N  throttle the transfers (0 = unlimited)
//   --exit-when-done        leave once everything is staged (default: stay until asked)
//   --ignore-exit-request   do not leave on the launcher's request (for the termination path)
//   --no-window             publish only the mutex, no window
//   --log FILE              append progress lines to FILE (default: standard output)
//
// It publishes itself by the mutex "BKGDOWNLOADER" (a second instance exits
// with code 2) and a hidden "static" window named after its own folder, which
// is the launcher's ("<folder, '\' and '/' as '$', last 30 characters>_VEXO_BKGDLOADER").
// Message 0x8889 to that window asks it to leave: the transfer in progress
// stops after the block it is writing, the partial file is kept for the next
// resume, and the program exits within a second (code 0). Its partial files
// are its own ("<staged path>.bkg.vexopart"), so an update that starts while
// it runs never finds a part file held by it; only complete, verified files
// take the staged names.
// It also makes sure the user's "Corvane\BrisaDL\Common.ini" in the roaming
// application-data folder has a "[QOS]" "GUID", which the launcher reports.
//
// Exit codes: 0 done or left on request; 1 bad arguments; 2 already running;
// 3 the manifest or the installed version cannot be read; 4 some files could
// not be staged; 5 the manifest is refused by the launcher's trusted keys (not
// signed by one of them, older than one accepted before, or expired).
#include <windows.h>

#include <objbase.h>
#include <shlobj.h>

#include <atomic>
#include <cstdio>
#include <cwchar>
#include <string>
#include <thread>
#include <vector>

#include "HttpClient.h"
#include "InstallJournal.h"
#include "InstalledVersion.h"
#include "Staging.h"
#include "ManifestTrust.h"
#include "VersionServers.h"
#include "VersionManifest.h"
#include "update/BkgDownloaderControl.h"
#include "util/DecimalText.h"
#include "util/ScopedHandle.h"

namespace {

using Brisa::ScopedHandle;

struct Options {
  std::wstring gameDir;
  std::wstring server;
  std::wstring logPath;
  ULONGLONG maxBytesPerSecond = 0;
  bool idle = false;
  bool exitWhenDone = false;
  bool ignoreExitRequest = false;
  bool noWindow = false;
};

constexpr unsigned long long kMaxBytesPerSecond = 1ULL << 40;

enum ExitCode : int {
  kExitOk = 0,
  kExitUsage = 1,
  kExitRunning = 2,
  kExitNoManifest = 3,
  kExitIncomplete = 4,
  kExitUntrusted = 5,
};

std::atomic<bool> g_stop{false};
DWORD g_mainThreadId = 0;
DWORD g_startTick = 0;
FILE* g_log = nullptr;

void Log(const wchar_t* format, ...) {
  wchar_t line[1024] = {};
  va_list args;
  va_start(args, format);
  _vsnwprintf(line, 1023, format, args);
  va_end(args);
  FILE* out = g_log != nullptr ? g_log : stdout;
  fwprintf(out, L"[%lu ms] %ls\n", GetTickCount() - g_startTick, line);
  fflush(out);
}

// False with the reason in *problem when the arguments are not what the
// program takes (an empty reason: show the usage).
bool ParseOptions(int argc, wchar_t** argv, Options* options, std::wstring* problem) {
  for (int i = 1; i < argc; ++i) {
    const std::wstring arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == L"--game" && hasValue) {
      options->gameDir = argv[++i];
    } else if (arg == L"--server" && hasValue) {
      options->server = argv[++i];
    } else if (arg == L"--log" && hasValue) {
      options->logPath = argv[++i];
    } else if (arg == L"--max-bytes-per-second" && hasValue) {
      const std::wstring value = argv[++i];
      if (!Brisa::ParseUnsigned(value, kMaxBytesPerSecond, &options->maxBytesPerSecond)) {
        *problem = L"--max-bytes-per-second takes a whole number of bytes from 0 to " +
                   std::to_wstring(kMaxBytesPerSecond) + L", not \"" + value + L"\"";
        return false;
      }
    } else if (arg == L"--idle") {
      options->idle = true;
    } else if (arg == L"--exit-when-done") {
      options->exitWhenDone = true;
    } else if (arg == L"--ignore-exit-request") {
      options->ignoreExitRequest = true;
    } else if (arg == L"--no-window") {
      options->noWindow = true;
    } else {
      return false;
    }
  }
  return options->idle || (!options->gameDir.empty() && !options->server.empty());
}

std::wstring OwnFolder() {
  wchar_t path[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return std::wstring();
  std::wstring folder(path, length);
  const size_t slash = folder.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : folder.substr(0, slash);
}

// "[QOS]" "GUID" of the user's downloader settings, created once.
void EnsureQosGuid() {
  wchar_t appData[MAX_PATH] = {};
  if (!SHGetSpecialFolderPathW(nullptr, appData, CSIDL_APPDATA, TRUE)) return;
  const std::wstring folder = std::wstring(appData) + L"\\Corvane\\BrisaDL";
  SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
  const std::wstring ini = folder + L"\\Common.ini";
  wchar_t existing[128] = {};
  if (GetPrivateProfileStringW(L"QOS", L"GUID", L"", existing, 128, ini.c_str()) > 0) return;
  GUID guid;
  wchar_t text[64] = {};
  if (FAILED(CoCreateGuid(&guid)) || StringFromGUID2(guid, text, 64) == 0) return;
  if (WritePrivateProfileStringW(L"QOS", L"GUID", text, ini.c_str())) Log(L"QOS GUID %ls written", text);
}

struct StageResult {
  int code = kExitOk;
  size_t staged = 0;       // files downloaded and verified by this run
  size_t alreadyThere = 0; // files found staged and verified
  size_t failed = 0;
  ULONGLONG bytes = 0;
};

// Downloads one entry into its staged place from the server in use; true
// when it is there and verified, else *tryNext says whether another server
// may do better.
bool StageFileFrom(VexoManifest::VersionServers& servers, const std::wstring& gameDir, const VexoManifest::Version& version,
                   const VexoManifest::FileEntry& entry, const Options& options, VexoHttp::RunAllowance* allowance,
                   StageResult* result, bool* tryNext) {
  *tryNext = false;
  const std::wstring staged = VexoManifest::StagedFilePath(gameDir, version.key, entry.path);
  const std::wstring part = VexoManifest::PartFilePath(staged + L".bkg");
  if (staged.empty() || part.empty()) {
    Log(L"cannot stage %ls\\%ls", version.key.c_str(), entry.path.c_str());
    return false;
  }
  // Links in the staging folder are not written through (the staged file and
  // its part file are removed as links; a linked folder refuses the entry).
  const std::wstring link = VexoManifest::ClearStagingLinks(gameDir, staged, part);
  if (!link.empty()) {
    Log(L"%ls is a link; %ls\\%ls is not staged through it", link.c_str(), version.key.c_str(), entry.path.c_str());
    return false;
  }
  if (!VexoManifest::CreateParentFolders(staged)) {
    Log(L"cannot stage %ls\\%ls", version.key.c_str(), entry.path.c_str());
    return false;
  }
  VexoHttp::DownloadRequest request;
  request.url = servers.FileUrl(version.key, entry.path);
  request.targetPath = staged;
  // A part file of its own ("<path>.bkg.vexopart", a name no manifest entry
  // can have): the version updater may start on the same file meanwhile,
  // and must never find its part file held by this program.
  request.partPath = part;
  request.resume = true;             // continue what an earlier run kept
  request.keepPartOnFailure = true;  // and keep what this one got
  request.maxBytesPerSecond = options.maxBytesPerSecond;
  request.stop = &g_stop;
  VexoHttp::BodyMd5 md5;  // the digest is taken while the file downloads
  request.observer = &md5;
  // One attempt a file and run, within the client's bounds on bytes and on
  // range answers that do not continue the part.
  VexoHttp::FileAttempts attempts(entry.size, 1, allowance);
  if (!attempts.Start()) {
    Log(L"%ls\\%ls: %ls", version.key.c_str(), entry.path.c_str(), attempts.Reason().c_str());
    return false;
  }
  request.attempts = &attempts;
  const VexoHttp::DownloadResult download = VexoHttp::Download(request);
  if (download.error != VexoHttp::kHttpOk) {
    if (download.error == VexoHttp::kHttpErrorStopped) {
      Log(L"stopped in %ls\\%ls, %llu bytes kept", version.key.c_str(), entry.path.c_str(), download.bytes);
    } else {
      Log(L"%ls\\%ls: error %lu (%ls%ls%ls) from %ls", version.key.c_str(), entry.path.c_str(), download.error,
          VexoHttp::DescribeError(download.error), attempts.Reason().empty() ? L"" : L": ",
          attempts.Reason().c_str(), servers.Origin().c_str());
      *tryNext = VexoManifest::VersionServers::IsServerFault(download.error);
    }
    return false;
  }
  if (!VexoManifest::DownloadMatches(md5, download.bytes, staged, entry, &g_stop)) {
    // A staged file counts only when verified: a wrong one must not wait there.
    DeleteFileW(staged.c_str());
    Log(L"%ls\\%ls: wrong size or digest from %ls, dropped", version.key.c_str(), entry.path.c_str(),
        servers.Origin().c_str());
    *tryNext = true;
    return false;
  }
  ++result->staged;
  result->bytes += entry.size;
  Log(L"staged %ls\\%ls (%llu bytes)%ls", version.key.c_str(), entry.path.c_str(), entry.size,
      servers.MirrorNote().c_str());
  return true;
}

// Every entry of the versions in order, until `visit` answers false.
template <typename Visit>
void ForEachEntry(const std::vector<VexoManifest::Version>& versions, const Visit& visit) {
  for (const VexoManifest::Version& version : versions)
    for (const auto* files : {&version.files, &version.plugins, &version.launcherFiles, &version.backgroundFiles})
      for (const VexoManifest::FileEntry& entry : *files)
        if (!visit(version, entry)) return;
}

// The version list, accepted as the version updater accepts it (signature by a
// trusted key, not older than the last one accepted, not expired).
bool FetchAcceptedManifest(VexoManifest::VersionServers& servers, const std::wstring& gameDir, VexoManifest::Manifest& manifest,
                           int& exitCode) {
  VexoManifest::TrustSettings trust;
  std::wstring error;
  if (!VexoManifest::LoadTrustSettings(gameDir, trust, error)) {
    Log(L"trusted keys: %ls", error.c_str());
    exitCode = kExitUntrusted;
    return false;
  }
  std::string body, signature;
  VexoHttp::DownloadResult fetched;
  for (size_t tried = 0; tried < servers.size(); ++tried) {
    fetched = VexoHttp::FetchToMemory(servers.ManifestUrl(), VexoHttp::DownloadLimits(),
                                      VexoManifest::kMaxManifestBytes, &body, &g_stop);
    if (fetched.error == VexoHttp::kHttpOk || g_stop || !VexoManifest::VersionServers::IsServerFault(fetched.error)) break;
    Log(L"manifest: error %lu from %ls", fetched.error, servers.Origin().c_str());
    servers.Next();
  }
  if (fetched.error == VexoHttp::kHttpOk && trust.configured) {
    // The signature from the server that sent the list.
    fetched = VexoHttp::FetchToMemory(servers.ManifestUrl() + L".sig", VexoHttp::DownloadLimits(),
                                      VexoManifest::kMaxSignatureFileBytes, &signature, &g_stop);
    if (fetched.error == 404) fetched.error = VexoHttp::kHttpOk;  // refused as unsigned below
  } else if (!trust.configured) {
    Log(L"warning: no trusted key is configured; the version list is used without a signature check");
  }
  if (fetched.error != VexoHttp::kHttpOk) {
    Log(L"manifest: %ls", VexoHttp::DescribeError(fetched.error));
    exitCode = g_stop ? kExitOk : kExitNoManifest;
    return false;
  }
  const VexoManifest::ManifestVerdict verdict =
      VexoManifest::AcceptManifest(body, signature, trust, VexoManifest::UtcTimeText(), manifest, error);
  if (verdict != VexoManifest::ManifestVerdict::kAccepted) {
    Log(L"manifest: %ls", error.c_str());
    exitCode = verdict == VexoManifest::ManifestVerdict::kMalformed ? kExitNoManifest : kExitUntrusted;
    return false;
  }
  if (trust.configured) VexoManifest::RecordAcceptedManifest(gameDir, manifest);
  return true;
}

// Downloads one entry into its staged place, from each server in turn while
// they fail on their side; true when it is there and verified.
bool StageFile(VexoManifest::VersionServers& servers, const std::wstring& gameDir, const VexoManifest::Version& version,
               const VexoManifest::FileEntry& entry, const Options& options, VexoHttp::RunAllowance* allowance,
               StageResult* result) {
  if (VexoManifest::IsStagedFileVerified(gameDir, version.key, entry, &g_stop)) {
    ++result->alreadyThere;
    return true;
  }
  for (size_t tried = 0; tried < servers.size(); ++tried) {
    bool tryNext = false;
    if (StageFileFrom(servers, gameDir, version, entry, options, allowance, result, &tryNext)) return true;
    if (!tryNext || g_stop) return false;
    servers.Next();
  }
  return false;
}

StageResult StageNextVersions(const Options& options) {
  StageResult result;
  std::wstring error, installed;
  VexoManifest::VersionServers servers;
  if (!servers.Parse(options.server)) {
    Log(L"bad server address %ls", options.server.c_str());
    result.code = kExitUsage;
    return result;
  }
  // An install cut short is completed or rolled back before anything is staged.
  std::wstring recovery;
  const VexoManifest::InstallRecovery recovered = VexoManifest::RecoverInterruptedInstall(options.gameDir, &recovery);
  if (recovered != VexoManifest::InstallRecovery::kNone) Log(L"%ls", recovery.c_str());
  if (recovered == VexoManifest::InstallRecovery::kFailed) {
    result.code = kExitIncomplete;
    return result;
  }
  if (!VexoManifest::ReadInstalledVersion(options.gameDir, installed, error)) {
    Log(L"installed version: %ls", error.c_str());
    result.code = kExitNoManifest;
    return result;
  }
  VexoManifest::Manifest manifest;
  if (!FetchAcceptedManifest(servers, options.gameDir, manifest, result.code))
    return result;
  std::vector<const VexoManifest::Version*> chain;
  if (!VexoManifest::VersionsAfter(manifest, installed, chain)) {
    Log(L"manifest: installed version not listed");
    result.code = g_stop ? kExitOk : kExitNoManifest;
    return result;
  }
  Log(L"installed %ls, %u version(s) to stage", installed.c_str(), static_cast<unsigned>(chain.size()));
  // A file a later version replaces is not needed in its older form.
  std::vector<size_t> replacedUpTo;
  const std::vector<VexoManifest::Version> newest = VexoManifest::NewestFilesOfChain(chain, replacedUpTo);
  size_t fileCount = 0;
  ULONGLONG byteCount = 0;
  ForEachEntry(newest, [&](const VexoManifest::Version&, const VexoManifest::FileEntry& entry) {
    ++fileCount;
    byteCount += entry.size;
    return true;
  });
  VexoHttp::RunAllowance allowance(fileCount, byteCount);
  ForEachEntry(newest, [&](const VexoManifest::Version& version, const VexoManifest::FileEntry& entry) {
    if (g_stop) return false;
    if (!StageFile(servers, options.gameDir, version, entry, options, &allowance, &result) && !g_stop)
      ++result.failed;
    return true;
  });
  if (g_stop) return result;
  if (result.failed != 0) result.code = kExitIncomplete;
  return result;
}

LRESULT CALLBACK PublishedWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == Brisa::kBkgDownloaderExitMessage) {
    const auto* options = reinterpret_cast<const Options*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (options != nullptr && options->ignoreExitRequest) {
      Log(L"exit request ignored");
    } else {
      Log(L"exit request received");
      g_stop = true;
      PostThreadMessageW(g_mainThreadId, WM_QUIT, 0, 0);
    }
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

HWND PublishWindow(const Options& options) {
  wchar_t name[600] = {};
  if (!Brisa::detail::MakeBkgWindowName(OwnFolder().c_str(), name, 600)) return nullptr;
  HWND window = CreateWindowExW(0, Brisa::kBkgDownloaderWindowClass, name, 0, CW_USEDEFAULT, CW_USEDEFAULT,
                                CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, nullptr, nullptr);
  if (window == nullptr) return nullptr;
  SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&options));
  SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&PublishedWindowProc));
  ShowWindow(window, SW_HIDE);
  Log(L"window %ls", name);
  return window;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  g_startTick = GetTickCount();
  g_mainThreadId = GetCurrentThreadId();
  Options options;
  std::wstring problem;
  if (!ParseOptions(argc, argv, &options, &problem)) {
    if (!problem.empty()) fwprintf(stderr, L"BackgroundDownloader.exe: %ls\n", problem.c_str());
    fwprintf(stderr,
             L"usage: BackgroundDownloader.exe (--game DIR --server URL | --idle) [--max-bytes-per-second N]\n"
             L"       [--exit-when-done] [--ignore-exit-request] [--no-window] [--log FILE]\n");
    return kExitUsage;
  }
  if (!options.logPath.empty()) g_log = _wfopen(options.logPath.c_str(), L"a");

  // A message queue and the window first, the mutex last: whoever sees the
  // mutex also finds the window to ask.
  MSG message;
  PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);
  HWND window = options.noWindow ? nullptr : PublishWindow(options);
  if (!options.noWindow && window == nullptr) Log(L"no window: error %lu", GetLastError());
  ScopedHandle mutex(CreateMutexW(nullptr, FALSE, Brisa::kBkgDownloaderMutex));
  if (!mutex.valid() || GetLastError() == ERROR_ALREADY_EXISTS) {
    if (window != nullptr) DestroyWindow(window);
    Log(L"another background downloader is running");
    return kExitRunning;
  }
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  EnsureQosGuid();
  Log(L"running (process %lu)", GetCurrentProcessId());

  StageResult result;
  std::thread worker;
  if (!options.idle) {
    worker = std::thread([&] {
      result = StageNextVersions(options);
      Log(L"staging %ls: %u staged, %u already there, %u failed", g_stop ? L"stopped" : L"done",
          static_cast<unsigned>(result.staged), static_cast<unsigned>(result.alreadyThere),
          static_cast<unsigned>(result.failed));
      if (options.exitWhenDone || result.code == kExitNoManifest || result.code == kExitUsage)
        PostThreadMessageW(g_mainThreadId, WM_QUIT, 0, 0);
    });
  }
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  const bool askedToLeave = g_stop.load();
  g_stop = true;
  if (worker.joinable()) worker.join();
  if (window != nullptr) DestroyWindow(window);
  Log(askedToLeave ? L"left on request" : L"finished");
  if (g_log != nullptr) fclose(g_log);
  CoUninitialize();
  return askedToLeave ? kExitOk : result.code;
}
