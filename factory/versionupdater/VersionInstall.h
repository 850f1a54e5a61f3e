#pragma once
// Installing one staged, verified version into the game folder as a whole:
// the files it removes and every file it replaces are first moved aside into
// the backup folder (a removed file behind a link stays where it is), the
// staged files are moved into place, launcher files go to "ClientBack", and
// only then does mmog_data.xml name the new version. When any step fails,
// everything done so far is undone in reverse order (the old files come back,
// the new ones return to the staging folder for a later try), so the game is
// never left between two versions. Once the version is in, the folders its
// removed files leave empty go too.
#include <windows.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "VersionManifest.h"

namespace BrisaFactory {

struct InstallFailure {
  DWORD code = 0;          // UpdaterCodes.h
  std::wstring fileText;   // for OnUpdateFail
  std::wstring text;       // readable reason
};

// Called before each file is put in place: (its version, index, count, relative path).
using InstallProgress = std::function<void(const VexoManifest::Version& version, size_t index, size_t count,
                                           const std::wstring& path)>;

// A stop (`stop` set, may be null) seen before a file is put in place undoes
// everything, the folders the install made included, and fails with
// kUpdaterStopped.
bool InstallVersion(const std::wstring& gameDir, const VexoManifest::Version& version,
                    const InstallProgress& progress, const std::atomic<bool>* stop, InstallFailure& failure);

// Several consecutive versions as one: one transaction, and mmog_data.xml
// names the last of them only when all are in (for versions whose files a
// later one replaces, which then are not installed on their own).
bool InstallVersions(const std::wstring& gameDir, const std::vector<VexoManifest::Version>& group,
                     const InstallProgress& progress, const std::atomic<bool>* stop, InstallFailure& failure);

}  // namespace BrisaFactory
