#pragma once
// The staging folder inside the game folder, where versions are downloaded
// before they are installed, shared by the version updater and the background
// downloader (which pre-downloads the next version into the same place):
//
//   <game>\VexoUpdate\<version key>\<path>            a staged file, complete
//   <game>\VexoUpdate\<version key>\<path>.vexopart   its partial download
//   <game>\VexoUpdate\~backup\<version key>\<path>    a file an install replaced,
//                                                     kept until the version is in
//   <game>\ClientBack\<path>                          launcher files waiting for
//                                                     the self-update assistant
//
// A staged file counts only once its size and MD5 (and the SHA-256 of a signed
// manifest) match the manifest
// (IsStagedFileVerified); anything else in the folder is a leftover that a
// download may resume or overwrite. Every path function answers "" when the
// result would not fit MAX_PATH, so no caller works on a cut path.
#include <windows.h>

#include <atomic>
#include <string>

#include "HttpClient.h"
#include "VersionManifest.h"

namespace VexoManifest {

constexpr wchar_t kStagingFolderName[] = L"VexoUpdate";
constexpr wchar_t kBackupFolderName[] = L"~backup";
constexpr wchar_t kClientBackFolderName[] = L"ClientBack";
constexpr wchar_t kPartSuffix[] = L".vexopart";

std::wstring StagingRoot(const std::wstring& gameDir);
// <game>\VexoUpdate\<version key> and <game>\VexoUpdate\~backup\<version key>.
std::wstring StagedVersionFolder(const std::wstring& gameDir, const std::wstring& versionKey);
std::wstring BackupVersionFolder(const std::wstring& gameDir, const std::wstring& versionKey);
std::wstring StagedFilePath(const std::wstring& gameDir, const std::wstring& versionKey,
                            const std::wstring& relativePath);
std::wstring PartFilePath(const std::wstring& stagedPath);
std::wstring BackupFilePath(const std::wstring& gameDir, const std::wstring& versionKey,
                            const std::wstring& relativePath);
std::wstring ClientBackFilePath(const std::wstring& gameDir, const std::wstring& relativePath);
std::wstring InstalledFilePath(const std::wstring& gameDir, const std::wstring& relativePath);

// The MD5 digest of a file as 32 lowercase hex digits (BCrypt). False when the
// file cannot be read or `stop` became true meanwhile.
bool FileMd5(const std::wstring& path, std::wstring& hex, const std::atomic<bool>* stop = nullptr);

// True when the file at `path` has exactly the entry's size and MD5 (and its
// SHA-256, when the entry carries one).
bool FileMatches(const std::wstring& path, const FileEntry& entry, const std::atomic<bool>* stop = nullptr);

// Whether a download that ended well brought the entry: the bytes it holds
// and the MD5 taken on the way (`md5`, the download's observer) match. The
// file at `path` is read again only when that digest could not be taken, or
// for the SHA-256 of a signed list's entry.
bool DownloadMatches(VexoHttp::BodyMd5& md5, ULONGLONG bytes, const std::wstring& path, const FileEntry& entry,
                     const std::atomic<bool>* stop = nullptr);

// "This staged file is already complete and verified": StagedFilePath of the
// entry matches it, and neither it nor a folder on its way is a link (what a
// link points at is never taken for ours).
bool IsStagedFileVerified(const std::wstring& gameDir, const std::wstring& versionKey, const FileEntry& entry,
                          const std::atomic<bool>* stop = nullptr);

// Before an entry is downloaded to `stagedPath` (and `partPath`): a link at
// either file is removed as a link; a link at a folder on the way below the
// game folder (VexoUpdate, the version folder, a subfolder) is answered, the
// path to name when the download is refused. Empty: nothing is in the way.
std::wstring ClearStagingLinks(const std::wstring& gameDir, const std::wstring& stagedPath,
                               const std::wstring& partPath);

// Creates every missing folder above `filePath`; false when one cannot be made.
bool CreateParentFolders(const std::wstring& filePath);

// Removes every empty folder of the staging folder, the deepest first, and the
// staging folder itself when nothing is left in it; folders holding a file
// (a staged file, a part file to resume) stay. Links are neither entered nor
// removed.
void RemoveEmptyStagingFolders(const std::wstring& gameDir);

}  // namespace VexoManifest
