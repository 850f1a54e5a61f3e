#pragma once
// A version server's folder as `launcher-host publish` writes it, which any
// web server can serve as it stands:
//
//   <server>\manifest.xml                       the versions, oldest first
//   <server>\<key>\<path>                       the files version <key> changed or
//                                               added (the first version: all)
//   <server>\check\<key>\game.lst               the pipe check list of <key>, and
//   <server>\check\<key>\game.lst.md5           its MD5 digest
//   <server>\check\<key>\game_quoted.lst        the quoted check list, and
//   <server>\check\<key>\game_quoted.lst.md5    its digest
//   <server>\check\<key>\Game\<served path>     every file of <key>, where the
//                                               fixer asks for it (hard links to
//                                               the version folders' files)
//
// Publishing compares the build with the newest version by content (size and
// MD5): the new version lists the files that differ or are new, and removes
// those the build no longer has. Everything is written into a folder of its
// own beside the published ones and moved into place at the end, the manifest
// last, so a publish that fails leaves the server folder as it was, and a
// client never sees a manifest naming files that are not there yet.
#include <windows.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "VersionManifest.h"

namespace VexoManifest {

constexpr wchar_t kCheckFolderName[] = L"check";

// Every file of one version as installed, and the version whose folder holds
// its bytes; keyed by the lowercase path.
struct ServedFile {
  FileEntry entry;
  std::wstring versionKey;
};
using VersionFileSet = std::map<std::wstring, ServedFile>;

// The key of a path in a VersionFileSet: Windows does not tell case apart.
std::wstring FileSetKey(const std::wstring& path);

// The files of manifest.versions[index] after every version up to it.
VersionFileSet FilesOfVersion(const Manifest& manifest, size_t index);

// Reads <server>\manifest.xml; `exists` false (and true answered) when there is none.
bool ReadServerManifest(const std::wstring& serverDir, Manifest& manifest, bool& exists, std::wstring& error);

// Why a file of a build cannot be published under `path` (relative to the
// build, backslashes); "" when it can.
std::wstring BuildPathProblem(const std::wstring& path);

struct PublishRequest {
  std::wstring buildDir;
  std::wstring serverDir;
  std::wstring versionKey;
  std::wstring label;    // "" : "Version <key>"
  std::wstring product;  // "" : the manifest's, or the build folder's name
};

struct PublishSummary {
  size_t files = 0;               // of the new version
  unsigned long long bytes = 0;   // of the new version
  size_t changed = 0, added = 0, removed = 0;
  unsigned long long storedBytes = 0;  // written into the new version's folder
  std::wstring previousKey;       // "" for the first version
  DWORD milliseconds = 0;
};

// Hashing progress: files and bytes done of the build's total.
struct PublishProgress {
  size_t filesDone = 0, fileCount = 0;
  unsigned long long bytesDone = 0, byteCount = 0;
};
using PublishObserver = std::function<void(const PublishProgress&)>;

// Adds the build as version request.versionKey. False, with the reason (the
// file named), when anything is refused or cannot be written; the server
// folder is then as it was.
bool PublishVersion(const PublishRequest& request, const PublishObserver& observer, PublishSummary& summary,
                    std::wstring& error);

struct ServerCheckReport {
  size_t versions = 0;
  size_t filesChecked = 0;
  std::vector<std::wstring> problems;  // one line each, the file named
};

// Reads back everything PublishVersion wrote: the manifest, every file of
// every version folder (size and MD5), both check lists of every version with
// their digests (they must say what the manifest says) and every file they
// name. True when nothing is wrong.
bool CheckServerFolder(const std::wstring& serverDir, const PublishObserver& observer, ServerCheckReport& report);

}  // namespace VexoManifest
