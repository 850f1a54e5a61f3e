/*
 * Installs one version of a game from a version server into an empty or half-installed folder.
 * InstallFreshGame runs the steps in a fixed order: trusted keys, version list, choice of version,
 * look at the folder, staging, moving into place, and last the version file. The helpers answer
 * false to end the run and leave the reason in the shared FreshInstallResult, whose outcome stays
 * kFailed unless a step sets another one. Nothing is kept in memory between runs: a later run
 * finds out from the files on disk what is already done.
 */
#include "FreshInstall.h"

#include <vector>

#include "HttpClient.h"
#include "InstalledVersion.h"
#include "ManifestTrust.h"
#include "ServerFolder.h"
#include "Staging.h"
#include "VersionServers.h"
#include "util/LinkSafety.h"
#include "util/PathFunctions.h"
#include "util/ScopedHandle.h"
#include "util/WholeFile.h"

namespace VexoHost {
namespace {

using namespace VexoManifest;

// InspectGameFolder takes the presence of this folder as the sign of an unfinished install, so
// under another name the installs left by earlier runs would be refused as folders that already
// hold files.
constexpr wchar_t kInstallFolderName[] = L"~install";
// Retries after the first attempt, so a file is requested up to four times.
constexpr DWORD kRetries = 3;
// Doubled before each further retry: 250, 500, then 1000 ms.
constexpr DWORD kFirstPauseMs = 250;

std::wstring Join(const std::wstring& a, const std::wstring& b) { return Brisa::JoinPath(a, b, L'\\'); }

std::wstring InstallStagingFolder(const std::wstring& gameDir) {
  return Join(StagingRoot(gameDir), kInstallFolderName);
}

// The flag is optional; without one a run cannot be stopped.
bool Stopped(const FreshInstallRequest& request) { return request.stop != nullptr && request.stop->load(); }

// The transfer's own error for a server that will not change its mind.
bool IsRetryable(DWORD error) {
  // A stop request, a bad address or a local fault would come out the same from each server, so
  // another attempt gains nothing.
  if (error == VexoHttp::kHttpErrorStopped || error == VexoHttp::kHttpErrorBadAddress ||
      error == VexoHttp::kHttpErrorLocalPath || error == VexoHttp::kHttpErrorWriteFile)
    return false;
  // HTTP client errors are final except 408 (request timeout) and 429 (too many requests), which
  // can pass with time: 404 ends the attempts, 503 falls through and is tried again.
  if (error >= 400 && error < 500) return error == 408 || error == 429;
  return true;
}

// A small file from the servers, tried again on faults (the next server after
// one failing on its side); false with the reason.
bool FetchSmall(const FreshInstallRequest& request, VersionServers& servers, const std::wstring& suffix,
                size_t maxBytes, std::string& body, VexoHttp::DownloadResult& result, std::wstring& error) {
  std::wstring url;
  for (DWORD attempt = 0; attempt <= kRetries; ++attempt) {
    if (attempt != 0) Sleep(kFirstPauseMs << (attempt - 1));
    // Built anew for each attempt, because servers.Next() may have changed the server since the
    // last one.
    url = servers.ManifestUrl() + suffix;
    result = VexoHttp::FetchToMemory(url, VexoHttp::DownloadLimits(), maxBytes, &body, request.stop);
    // Ends the loop on success, on a final error or on a stop; the code below tells these apart by
    // result.error alone.
    if (result.error == VexoHttp::kHttpOk || !IsRetryable(result.error) || Stopped(request)) break;
    if (VersionServers::IsServerFault(result.error)) servers.Next();
  }
  if (result.error == VexoHttp::kHttpOk) return true;
  error = url + L" cannot be downloaded: " + VexoHttp::DescribeError(result.error) + L" (" +
          std::to_wstring(result.error) + L")";
  return false;
}

// The version list, accepted as the version updater accepts it: with trusted
// keys, signed by one of them, not older than the last accepted, not expired.
bool FetchManifest(const FreshInstallRequest& request, VersionServers& servers, const TrustSettings& trust,
                   Manifest& manifest, FreshInstallResult& result) {
  // The signature stays empty when no keys are configured, as it is fetched only for a configured
  // trust.
  std::string body, signature;
  VexoHttp::DownloadResult fetched;
  if (!FetchSmall(request, servers, std::wstring(), kMaxManifestBytes, body, fetched, result.error)) return false;
  // The signature from the server that sent the list; none there is refused below.
  if (trust.configured &&
      !FetchSmall(request, servers, L".sig", kMaxSignatureFileBytes, signature, fetched, result.error) &&
      fetched.error != 404)
    return false;
  std::wstring reason;
  const ManifestVerdict verdict = AcceptManifest(body, signature, trust, UtcTimeText(), manifest, reason);
  if (verdict == ManifestVerdict::kAccepted) return true;
  result.error = servers.ManifestUrl() + L" is refused: " + reason;
  // A malformed list keeps the default kFailed; the other verdicts that do not accept the list
  // count as a refusal.
  if (verdict != ManifestVerdict::kMalformed) result.outcome = FreshInstallOutcome::kRefused;
  return false;
}

// The trusted keys: the file given (the launcher's), else the game folder's own.
bool LoadTrust(const FreshInstallRequest& request, TrustSettings& trust, std::string& keysText,
               FreshInstallResult& result) {
  std::wstring error;
  // keysText is filled only when a keys file is given. With the game folder's own keys it stays
  // empty, which later tells KeepTrust that there is nothing to copy.
  if (request.trustedKeysFile.empty()) {
    if (LoadTrustSettings(request.gameDir, trust, error)) return true;
  } else if (Brisa::ReadWholeFile(request.trustedKeysFile, &keysText) && ParseTrustedKeys(keysText, trust.keys, error)) {
    trust.configured = true;
    return true;
  } else if (error.empty()) {
    // An empty error here means that reading failed before the parser ran; a parser's own message
    // is kept as it is.
    error = request.trustedKeysFile + L" cannot be read";
  }
  result.outcome = FreshInstallOutcome::kRefused;
  result.error = L"the trusted keys cannot be used: " + error;
  return false;
}

// The launcher's keys go with the game, so that its updates are checked too.
bool KeepTrust(const FreshInstallRequest& request, const std::string& keysText, const Manifest& manifest,
               FreshInstallResult& result) {
  // Empty when the keys came from the game folder or when there are none.
  if (keysText.empty()) return true;
  const std::wstring path = Join(Join(request.gameDir, L"config"), kTrustedKeysFileName);
  // The accepted list is recorded beside the keys, so that later checks have a last accepted list
  // to compare a new one with.
  if (Brisa::WriteWholeFile(path, keysText) && RecordAcceptedManifest(request.gameDir, manifest)) return true;
  result.error = path + L" cannot be written (system error " + std::to_wstring(GetLastError()) + L")";
  return false;
}

bool FolderIsEmpty(const std::wstring& folder) {
  WIN32_FIND_DATAW data = {};
  Brisa::ScopedFindHandle search(FindFirstFileW(Join(folder, L"*").c_str(), &data));
  if (!search.valid()) return true;
  do {
    // A folder's listing normally contains "." and "..", so only another name counts as content.
    if (wcscmp(data.cFileName, L".") != 0 && wcscmp(data.cFileName, L"..") != 0) return false;
  } while (FindNextFileW(search.get(), &data));
  return true;
}

// What the folder holds: nothing (or an unfinished install), this server's
// game, or something else.
bool InspectGameFolder(const FreshInstallRequest& request, const Manifest& manifest, FreshInstallResult& result) {
  const DWORD attributes = GetFileAttributesW(request.gameDir.c_str());
  // A missing folder is as good as an empty one; it is made together with the staging folder.
  if (attributes == INVALID_FILE_ATTRIBUTES) return true;
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY) || Brisa::IsLinkPath(request.gameDir)) {
    result.outcome = FreshInstallOutcome::kRefused;
    result.error = request.gameDir + L" is not a folder";
    return false;
  }
  // Looked at before the test for emptiness, because a version file marks a finished install. That
  // holds even if its staging folder was left behind, so such a folder is never installed over.
  if (GetFileAttributesW(VersionFilePath(request.gameDir).c_str()) != INVALID_FILE_ATTRIBUTES) {
    std::wstring installed, error;
    std::vector<const Version*> chain;
    // The game counts as this server's when its installed version is found in the manifest; the
    // chain itself is not used here.
    if (ReadInstalledVersion(request.gameDir, installed, error) && VersionsAfter(manifest, installed, chain)) {
      result.outcome = FreshInstallOutcome::kIsThatGame;
      result.versionKey = installed;
      return false;
    }
    result.outcome = FreshInstallOutcome::kRefused;
    result.error = request.gameDir + L" holds another game" +
                   (installed.empty() ? std::wstring() : L" (version " + installed + L" is not on this server)");
    return false;
  }
  // Files beside a staging folder are accepted, since a run that ended while moving files leaves
  // some of them in place already.
  if (FolderIsEmpty(request.gameDir) ||
      GetFileAttributesW(InstallStagingFolder(request.gameDir).c_str()) != INVALID_FILE_ATTRIBUTES)
    return true;
  result.outcome = FreshInstallOutcome::kRefused;
  result.error = request.gameDir + L" already holds files; a game is installed into an empty folder";
  return false;
}

// One file into the staging folder, verified; tried again after faults, from
// the next server when one fails on its side or sends the wrong bytes.
bool DownloadFile(const FreshInstallRequest& request, VersionServers& servers, const ServedFile& served,
                  const std::wstring& staged, const std::function<void(ULONGLONG)>& progress,
                  FreshInstallResult& result) {
  const FileEntry& entry = served.entry;
  // Has no end condition of its own: the loop is left by a match, a stop, a final error or the
  // attempt limit.
  for (DWORD attempt = 0;; ++attempt) {
    const std::wstring url = servers.FileUrl(served.versionKey, entry.path);
    VexoHttp::DownloadRequest download;
    download.url = url;
    download.targetPath = staged;
    download.partPath = PartFilePath(staged);
    download.resume = true;
    // Together with resume this lets the next attempt, or a later run, go on from the bytes
    // already received.
    download.keepPartOnFailure = true;
    download.stop = request.stop;
    download.progress = [&](ULONGLONG received, ULONGLONG) { progress(received); };
    const VexoHttp::DownloadResult got = VexoHttp::Download(download);
    // Checked before the transfer is judged, so that a stop is not reported as a download error;
    // InstallFreshGame turns the false into kStopped.
    if (Stopped(request)) return false;
    result.downloadedBytes += got.bytes;
    bool retry = IsRetryable(got.error);
    if (got.error == VexoHttp::kHttpOk) {
      if (FileMatches(staged, entry, request.stop)) return true;
      DeleteFileW(staged.c_str());  // wrong content: from the start next time
      retry = true;
      // Kept in case this was the last attempt. If a later one succeeds the text stays behind,
      // which is why InstallFreshGame clears the error at the end.
      result.error = entry.path + L" does not match its size and MD5 after " + std::to_wstring(attempt + 1) +
                     L" download(s)";
    } else {
      result.error = url + L" cannot be downloaded: " + VexoHttp::DescribeError(got.error) + L" (" +
                     std::to_wstring(got.error) + L")";
    }
    if (!retry || attempt >= kRetries) return false;
    // Wrong bytes count against the server just as its own faults do. Other retryable errors stay
    // with the same server.
    if (got.error == VexoHttp::kHttpOk || VersionServers::IsServerFault(got.error)) servers.Next();
    Sleep(kFirstPauseMs << attempt);
  }
}

// On success each file is either staged with the right content, or absent from staging and right
// in the game folder. PlaceFiles relies on exactly these two cases.
bool StageFiles(const FreshInstallRequest& request, VersionServers& servers, const VersionFileSet& files,
                const FreshInstallObserver& observer, FreshInstallResult& result) {
  const std::wstring folder = InstallStagingFolder(request.gameDir);
  FreshInstallProgress progress;
  progress.fileCount = files.size();
  // Counts the whole version, including files that need no download, so that bytesDone ends equal
  // to byteCount.
  for (const auto& served : files) progress.byteCount += served.second.entry.size;
  for (const auto& served : files) {
    const FileEntry& file = served.second.entry;
    const std::wstring staged = Join(folder, file.path);
    progress.file = file.path;
    // Staged by an earlier run, or already moved into place by it.
    if (FileMatches(staged, file, request.stop) ||
        (GetFileAttributesW(staged.c_str()) == INVALID_FILE_ATTRIBUTES &&
         FileMatches(InstalledFilePath(request.gameDir, file.path), file, request.stop))) {
      // Also counts files that were already moved into the game folder.
      ++result.alreadyStaged;
    } else {
      if (Stopped(request)) return false;
      // A link below the game folder could lead the write to a place outside it, so the path is
      // checked before folders are made or bytes are written.
      if (Brisa::HasLinkBelow(request.gameDir, staged) || !CreateParentFolders(staged)) {
        result.error = staged + L" cannot be written";
        return false;
      }
      // The base for this file's progress. With 1000 bytes done and a file of 300, the callbacks
      // report 1000 plus what was received; afterwards the count returns to 1000 and the file's
      // 300 are added once, however many attempts it took.
      const unsigned long long before = progress.bytesDone;
      auto onBytes = [&](ULONGLONG received) {
        progress.bytesDone = before + received;
        if (observer) observer(progress);
      };
      if (!DownloadFile(request, servers, served.second, staged, onBytes, result))
        return false;
      progress.bytesDone = before;
    }
    progress.bytesDone += file.size;
    ++progress.filesDone;
    if (observer) observer(progress);
  }
  return true;
}

// Every staged file into the game folder; one that is there already with the
// right content (an earlier run got this far) stays.
bool PlaceFiles(const FreshInstallRequest& request, const VersionFileSet& files, FreshInstallResult& result) {
  const std::wstring folder = InstallStagingFolder(request.gameDir);
  for (const auto& served : files) {
    const FileEntry& file = served.second.entry;
    const std::wstring staged = Join(folder, file.path);
    const std::wstring target = InstalledFilePath(request.gameDir, file.path);
    // Checked for every file before the first of its folders is made, for the same reason as in
    // StageFiles.
    if (target.empty() || Brisa::HasLinkBelow(request.gameDir, target)) {
      result.error = file.path + L": its place in the game folder is too long or behind a link";
      return false;
    }
    // Both conditions matter: a file still in staging is moved even if the target exists, and a
    // missing one is skipped only when the target has the right content.
    if (GetFileAttributesW(staged.c_str()) == INVALID_FILE_ATTRIBUTES && FileMatches(target, file)) continue;
    if (!CreateParentFolders(target) ||
        !MoveFileExW(staged.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      result.error = target + L" cannot be put in place (system error " + std::to_wstring(GetLastError()) + L")";
      return false;
    }
  }
  return true;
}

// The version to install: the one asked for, or the newest.
bool ChooseVersion(const FreshInstallRequest& request, const Manifest& manifest, size_t& index,
                   FreshInstallResult& result) {
  // The last entry is taken as the newest. The manifest must hold at least one version, or the
  // subtraction wraps around.
  index = manifest.versions.size() - 1;
  if (request.versionKey.empty()) return true;
  // Compares without regard to case. When nothing matches, index ends at versions.size() and must
  // not be used.
  for (index = 0; index < manifest.versions.size(); ++index)
    if (_wcsicmp(manifest.versions[index].key.c_str(), request.versionKey.c_str()) == 0) return true;
  result.outcome = FreshInstallOutcome::kRefused;
  result.error = L"version " + request.versionKey + L" is not on the server (newest: " + result.newestKey + L")";
  return false;
}

}  // namespace

FreshInstallResult InstallFreshGame(const FreshInstallRequest& request, const FreshInstallObserver& observer) {
  FreshInstallResult result;
  VersionServers servers;
  if (!servers.Parse(request.servers)) {
    result.outcome = FreshInstallOutcome::kRefused;
    result.error = L"\"" + request.servers + L"\" names no version server";
    return result;
  }
  TrustSettings trust;
  std::string keysText;
  if (!LoadTrust(request, trust, keysText, result)) return result;
  // Set before the list is fetched, so a refused list also reports whether keys were in use.
  result.signatureChecked = trust.configured;
  Manifest manifest;
  if (!FetchManifest(request, servers, trust, manifest, result)) {
    // A stop shows up as a failed fetch, so the flag decides which outcome is reported.
    if (Stopped(request)) result.outcome = FreshInstallOutcome::kStopped;
    return result;
  }
  result.product = manifest.product;
  // Has to be set before ChooseVersion, which names the newest version in its error text.
  result.newestKey = manifest.versions.back().key;
  size_t index = 0;
  if (!ChooseVersion(request, manifest, index, result) || !InspectGameFolder(request, manifest, result)) return result;
  // The manifest's own spelling of the key, which may differ in case from the one requested.
  result.versionKey = manifest.versions[index].key;
  const VersionFileSet files = FilesOfVersion(manifest, index);
  result.files = files.size();
  for (const auto& served : files) result.bytes += served.second.entry.size;

  // The staging folder first: from here on the folder is an unfinished install.
  const std::wstring staging = InstallStagingFolder(request.gameDir);
  result.outcome = FreshInstallOutcome::kFailed;
  // The "-" is only a placeholder for a file name: making its parent folders makes the staging
  // folder itself.
  if (staging.empty() || !CreateParentFolders(Join(staging, L"-"))) {
    result.error = request.gameDir + L": the staging folder cannot be made";
    return result;
  }
  // The order matters: files are moved only after the whole version is staged and verified, so a
  // failed download leaves the game folder without a partly placed version.
  if (!KeepTrust(request, keysText, manifest, result) || !StageFiles(request, servers, files, observer, result) ||
      !PlaceFiles(request, files, result)) {
    if (Stopped(request)) result.outcome = FreshInstallOutcome::kStopped;
    return result;
  }
  std::wstring error;
  // Written only after each file is in place, because InspectGameFolder takes this file as proof
  // of an installed game.
  if (!WriteInstalledVersion(request.gameDir, result.versionKey, error)) {
    result.error = error;
    return result;
  }
  std::wstring blocked;
  // The game is complete by now, so a staging folder that cannot be removed entirely does not
  // change the outcome.
  Brisa::DeleteTreeWithoutFollowingLinks(staging, &blocked);
  RemoveDirectoryW(StagingRoot(request.gameDir).c_str());  // only when nothing else waits there
  result.outcome = FreshInstallOutcome::kInstalled;
  // Failed attempts that a retry made good may have left their text here.
  result.error.clear();
  result.mirrorNote = servers.MirrorNote();
  return result;
}

}  // namespace VexoHost
