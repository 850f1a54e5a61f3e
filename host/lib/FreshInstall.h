#pragma once
// Installing a published version into an empty folder, as a launcher does for
// a new player: the version's manifest is read from the version server, every
// file of the version is downloaded into "<game>\VexoUpdate\~install" and
// verified (size and MD5; a broken transfer resumes with a range request, a
// fault is tried again), then moved into place, and only then does
// mmog_data.xml name the version. A run that fails or is stopped leaves no
// installed version behind; the staging folder it leaves is the sign of an
// unfinished install, which the next run goes on with, downloading only what
// is not there yet. With trusted keys the version list is accepted only as the
// version updater accepts it (ManifestTrust.h), and every file is checked by
// its SHA-256 too.
#include <windows.h>

#include <atomic>
#include <functional>
#include <string>

namespace VexoHost {

struct FreshInstallRequest {
  std::wstring servers;  // "http://host:port", then its mirrors after commas (VersionServers)
  std::wstring gameDir;       // full path; made when missing
  std::wstring versionKey;    // "": the newest
  // The launcher's trusted keys (trustedkeys.txt lines): the version list must
  // be signed by one of them, and they are kept in <game>\config for its
  // updates. "": the game folder's own keys, if any.
  std::wstring trustedKeysFile;
  const std::atomic<bool>* stop = nullptr;
};

struct FreshInstallProgress {
  size_t filesDone = 0, fileCount = 0;
  unsigned long long bytesDone = 0, byteCount = 0;
  std::wstring file;  // the file being downloaded
};
using FreshInstallObserver = std::function<void(const FreshInstallProgress&)>;

enum class FreshInstallOutcome {
  kInstalled,
  kIsThatGame,  // the folder holds this server's game already: an update's job
  kRefused,     // the folder holds something else, or the version is not listed
  kFailed,      // a download, a check or a write failed; nothing is installed
  kStopped,     // the stop flag was set; a later run goes on
};

struct FreshInstallResult {
  FreshInstallOutcome outcome = FreshInstallOutcome::kFailed;
  std::wstring error;         // kRefused, kFailed
  std::wstring product;
  std::wstring versionKey;    // installed (or, for kIsThatGame, the game's version)
  std::wstring newestKey;
  size_t files = 0;
  unsigned long long bytes = 0;
  unsigned long long downloadedBytes = 0;  // in this run
  size_t alreadyStaged = 0;                // files an earlier run had downloaded
  bool signatureChecked = false;           // trusted keys were configured
  std::wstring mirrorNote;                 // " from the mirror <origin>" when a mirror served the last file
};

FreshInstallResult InstallFreshGame(const FreshInstallRequest& request, const FreshInstallObserver& observer);

}  // namespace VexoHost
