/*
 * Turns a game folder, a version key and a relative path into the places for downloads, partial
 * downloads and backups, and decides whether a file found there is what a manifest entry
 * describes. The path functions answer an empty string for missing input too, so callers test the
 * result before touching the disk. Checks run from cheap to costly: links, then size, then digests
 * read from the file. Around a download, ClearStagingLinks belongs before the bytes are written
 * and DownloadMatches after them. No state is kept between calls; what was staged is judged afresh
 * from the file system.
 */
#include "Staging.h"

#include <bcrypt.h>

#include <vector>

#include "Signing.h"
#include "util/LinkSafety.h"
#include "util/ScopedHandle.h"

namespace VexoManifest {
namespace {

constexpr DWORD kHashBlockBytes = 1024 * 1024;
constexpr DWORD kMd5Bytes = 16;

// Adds a separator only where `a` does not already end in one, so L"C:\\Game\\" and L"C:\\Game"
// give the same path for the same `b`.
std::wstring Join(const std::wstring& a, const std::wstring& b) {
  if (a.empty()) return b;
  if (a.back() == L'\\' || a.back() == L'/') return a + b;
  return a + L"\\" + b;
}

// MAX_PATH (260) counts the terminating null, so 259 characters are the longest path that passes.
std::wstring Fitting(std::wstring path) { return path.size() < MAX_PATH ? path : std::wstring(); }

// True when `folder` held nothing but empty folders, which are gone with it.
bool RemoveIfEmpty(const std::wstring& folder) {
  WIN32_FIND_DATAW found = {};
  const Brisa::ScopedFindHandle search(FindFirstFileW((folder + L"\\*").c_str(), &found));
  if (!search) return false;
  bool empty = true;
  do {
    const std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    const bool plainFolder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                             (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
    // RemoveIfEmpty runs for each plain subfolder even after `empty` has turned false, so empty
    // siblings of a folder that holds files are still removed. A file or a link is never recursed
    // into; it just keeps this folder in place.
    if (!plainFolder || !RemoveIfEmpty(Join(folder, name))) empty = false;
  } while (FindNextFileW(search.get(), &found));
  return empty && RemoveDirectoryW(folder.c_str()) != 0;
}

}  // namespace

std::wstring StagingRoot(const std::wstring& gameDir) {
  if (gameDir.empty()) return std::wstring();
  return Fitting(Join(gameDir, kStagingFolderName));
}

std::wstring StagedVersionFolder(const std::wstring& gameDir, const std::wstring& versionKey) {
  const std::wstring root = StagingRoot(gameDir);
  if (root.empty() || versionKey.empty()) return std::wstring();
  return Fitting(Join(root, versionKey));
}

std::wstring BackupVersionFolder(const std::wstring& gameDir, const std::wstring& versionKey) {
  const std::wstring root = StagingRoot(gameDir);
  if (root.empty() || versionKey.empty()) return std::wstring();
  // The backups sit beside the version folders under the same root. IsValidVersionKey refuses '~',
  // so a valid key cannot name this folder.
  return Fitting(Join(Join(root, kBackupFolderName), versionKey));
}

std::wstring StagedFilePath(const std::wstring& gameDir, const std::wstring& versionKey,
                            const std::wstring& relativePath) {
  const std::wstring root = StagingRoot(gameDir);
  if (root.empty() || versionKey.empty() || relativePath.empty()) return std::wstring();
  // Room for the partial download's suffix, so a staged path always has one.
  const std::wstring path = Join(Join(root, versionKey), relativePath);
  // The suffix has 9 characters: a path of 250 passes (259 in all), one of 251 is refused although
  // it would fit by itself.
  return path.size() + wcslen(kPartSuffix) < MAX_PATH ? path : std::wstring();
}

std::wstring PartFilePath(const std::wstring& stagedPath) {
  if (stagedPath.empty()) return std::wstring();
  return Fitting(stagedPath + kPartSuffix);
}

std::wstring BackupFilePath(const std::wstring& gameDir, const std::wstring& versionKey,
                            const std::wstring& relativePath) {
  const std::wstring root = StagingRoot(gameDir);
  if (root.empty() || versionKey.empty() || relativePath.empty()) return std::wstring();
  return Fitting(Join(Join(Join(root, kBackupFolderName), versionKey), relativePath));
}

std::wstring ClientBackFilePath(const std::wstring& gameDir, const std::wstring& relativePath) {
  if (gameDir.empty() || relativePath.empty()) return std::wstring();
  // Placed directly in the game folder, not under StagingRoot, so RemoveEmptyStagingFolders does
  // not reach it.
  return Fitting(Join(Join(gameDir, kClientBackFolderName), relativePath));
}

std::wstring InstalledFilePath(const std::wstring& gameDir, const std::wstring& relativePath) {
  if (gameDir.empty() || relativePath.empty()) return std::wstring();
  return Fitting(Join(gameDir, relativePath));
}

bool FileMd5(const std::wstring& path, std::wstring& hex, const std::atomic<bool>* stop) {
  hex.clear();
  // Sharing for reading only keeps writers out while the file is hashed, and makes the open fail
  // when someone already holds it open for writing.
  Brisa::ScopedHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file.valid()) return false;
  BCRYPT_ALG_HANDLE provider = nullptr;
  if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&provider, BCRYPT_MD5_ALGORITHM, nullptr, 0))) return false;
  BCRYPT_HASH_HANDLE hash = nullptr;
  bool ok = BCRYPT_SUCCESS(BCryptCreateHash(provider, &hash, nullptr, 0, nullptr, 0, 0));
  std::vector<BYTE> block(kHashBlockBytes);
  // `stop` is looked at before each block, so a cancelled call reads at most one more block of 1
  // MiB. Cancelling and read errors both end with `hex` empty.
  while (ok) {
    if (stop != nullptr && stop->load()) {
      ok = false;
      break;
    }
    DWORD read = 0;
    if (!ReadFile(file.get(), block.data(), kHashBlockBytes, &read, nullptr)) {
      ok = false;
      break;
    }
    // Zero bytes with success means the end of the file. An empty file leaves here at once and
    // gets the MD5 of empty input.
    if (read == 0) break;
    ok = BCRYPT_SUCCESS(BCryptHashData(hash, block.data(), read, 0));
  }
  BYTE digest[kMd5Bytes] = {};
  if (ok) ok = BCRYPT_SUCCESS(BCryptFinishHash(hash, digest, kMd5Bytes, 0));
  // Reached on success and failure alike; the hash goes before the provider it was created from.
  if (hash != nullptr) BCryptDestroyHash(hash);
  BCryptCloseAlgorithmProvider(provider, 0);
  if (!ok) return false;
  static const wchar_t kHex[] = L"0123456789abcdef";
  for (BYTE b : digest) {
    hex += kHex[b >> 4];
    hex += kHex[b & 15];
  }
  return true;
}

bool FileMatches(const std::wstring& path, const FileEntry& entry, const std::atomic<bool>* stop) {
  if (path.empty()) return false;
  WIN32_FILE_ATTRIBUTE_DATA data = {};
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return false;
  if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return false;
  // The cast must come before the shift, as a DWORD has only 32 bits: high 1 and low 5 make
  // 4294967301.
  const unsigned long long size = (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  if (size != entry.size) return false;
  std::wstring md5;
  // Plain == is enough because the digest is lowercase and Reader::File lowercases the entry's.
  // False can also mean that `stop` was set, so a mismatch alone does not prove the file is bad.
  if (entry.sha256.empty()) return FileMd5(path, md5, stop) && md5 == entry.md5;
  // A signed manifest's SHA-256 decides too: MD5 alone can be forged.
  std::wstring sha256;
  return FileDigests(path, &md5, &sha256, stop) && md5 == entry.md5 && sha256 == entry.sha256;
}

bool DownloadMatches(VexoHttp::BodyMd5& md5, ULONGLONG bytes, const std::wstring& path, const FileEntry& entry,
                     const std::atomic<bool>* stop) {
  if (bytes != entry.size) return false;
  std::wstring digest;
  // Without a digest from the transfer, FileMatches does the whole check from the file, SHA-256
  // included.
  if (!md5.Finish(path, &digest, stop)) return FileMatches(path, entry, stop);
  if (digest != entry.md5) return false;
  if (entry.sha256.empty()) return true;
  // A signed list's SHA-256 decides too (MD5 alone can be forged); it is read
  // back from the file, as the transfer only takes the MD5 on the way.
  std::wstring sha256;
  return FileDigests(path, nullptr, &sha256, stop) && sha256 == entry.sha256;
}

bool IsStagedFileVerified(const std::wstring& gameDir, const std::wstring& versionKey, const FileEntry& entry,
                          const std::atomic<bool>* stop) {
  const std::wstring staged = StagedFilePath(gameDir, versionKey, entry.path);
  // The link test comes before FileMatches, so a matching file reached through a link is not
  // accepted.
  return !staged.empty() && !Brisa::HasLinkBelow(gameDir, staged) && FileMatches(staged, entry, stop);
}

std::wstring ClearStagingLinks(const std::wstring& gameDir, const std::wstring& stagedPath,
                               const std::wstring& partPath) {
  for (const std::wstring& path : {stagedPath, partPath}) {
    const std::wstring link = Brisa::FirstLinkBelow(gameDir, path);
    if (link.empty()) continue;
    // A link other than `path` itself is a folder on the way and is answered untouched. The file's
    // own link is removed, and answered only when that fails. The staged file's link may already
    // be gone when the part file's path is refused.
    if (link != path || !Brisa::RemoveFileLink(path)) return link;
  }
  return std::wstring();
}

void RemoveEmptyStagingFolders(const std::wstring& gameDir) {
  const std::wstring root = StagingRoot(gameDir);
  // RemoveIfEmpty tests the entries inside a folder but not the folder it is given, so the root is
  // checked for being a real folder here.
  const DWORD attributes = root.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(root.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
      (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
    return;
  RemoveIfEmpty(root);
}

bool CreateParentFolders(const std::wstring& filePath) {
  // Works upwards until it meets an existing folder, then creates the missing ones on the way
  // back, since CreateDirectoryW makes only the last folder of a path.
  const size_t cut = filePath.find_last_of(L"\\/");
  if (cut == std::wstring::npos || cut == 0) return true;
  const std::wstring parent = filePath.substr(0, cut);
  const DWORD attributes = GetFileAttributesW(parent.c_str());
  // A file standing where the folder should be counts as failure.
  if (attributes != INVALID_FILE_ATTRIBUTES) return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  // A bare drive such as "C:" that does not exist cannot be created, so the climb ends here.
  if (parent.size() == 2 && parent[1] == L':') return false;
  if (!CreateParentFolders(parent)) return false;
  // The folder may have been created by someone else since the check above, which is as good as
  // creating it here.
  return CreateDirectoryW(parent.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

}  // namespace VexoManifest
