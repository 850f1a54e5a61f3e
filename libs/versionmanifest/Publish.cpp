/*
 * Lists the version folders of a server and writes the files and manifests that go into them.
 * ScanVersionFolder walks a folder through ScanFolder, which hashes each file as it meets it, and
 * sorts what comes back. WriteFileAt is the one writer here, for sample files and manifest alike.
 * The sample functions share one static table and text computed from path and version, so the
 * installed game and the server set agree without copying from each other. A sample version's
 * files have to be on disk before it is scanned, and the manifest is written once every version is
 * known.
 */
#include "Publish.h"

#include <windows.h>

#include <algorithm>

#include "InstalledVersion.h"
#include "Staging.h"
#include "util/SafePath.h"
#include "util/ScopedHandle.h"

namespace VexoManifest {
namespace {

std::wstring Join(const std::wstring& a, const std::wstring& b) {
  if (a.empty()) return b;
  if (a.back() == L'\\' || a.back() == L'/') return a + b;
  return a + L"\\" + b;
}

// `root` stays fixed while `relative` grows with the recursion, so entries keep manifest paths:
// below "data\maps" the name "town.map" is stored as "data\maps\town.map". On failure, entries
// found earlier stay in `files`.
bool ScanFolder(const std::wstring& root, const std::wstring& relative, std::vector<FileEntry>& files,
                std::wstring& error) {
  const std::wstring folder = relative.empty() ? root : Join(root, relative);
  WIN32_FIND_DATAW data = {};
  Brisa::ScopedFindHandle search(FindFirstFileW(Join(folder, L"*").c_str(), &data));
  if (!search.valid()) {
    error = folder + L" cannot be listed (error " + std::to_wstring(GetLastError()) + L")";
    return false;
  }
  do {
    const std::wstring name = data.cFileName;
    if (name == L"." || name == L"..") continue;
    const std::wstring path = relative.empty() ? name : Join(relative, name);
    // Folders get no entry of their own, so an empty one leaves no trace in the manifest.
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      if (!ScanFolder(root, path, files, error)) return false;
      continue;
    }
    if (!Brisa::IsSafeRelativePath(path) || path.size() > kMaxRelativePathChars) {
      error = path + L" cannot be listed in a manifest";
      return false;
    }
    FileEntry entry;
    entry.path = path;
    // The cast comes before the shift because a 32-bit value cannot be shifted by 32. A high half
    // of 1 and a low half of 0 give 4294967296 bytes.
    entry.size = (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    if (!FileMd5(Join(root, path), entry.md5)) {
      error = path + L" cannot be read (error " + std::to_wstring(GetLastError()) + L")";
      return false;
    }
    files.push_back(std::move(entry));
  } while (FindNextFileW(search.get(), &data));
  return true;
}

// Text that differs per file and per version, a few KiB long.
std::string SampleContent(const std::wstring& path, const std::wstring& version, const char* flavour) {
  std::string narrow(path.begin(), path.end());
  std::string key(version.begin(), version.end());
  std::string text;
  for (int line = 1; line <= 64; ++line)
    text += "Sample Game " + narrow + " version " + key + " " + flavour + " line " + std::to_string(line) + "\r\n";
  return text;
}

// `files` holds what the version changes, not the whole game at that version.
struct SampleVersion {
  const wchar_t* key;
  std::vector<const wchar_t*> files;
};

// Oldest first: WriteSampleGame installs front(), and the last entry becomes lastGoodKey.
const std::vector<SampleVersion>& SampleVersions() {
  static const std::vector<SampleVersion> versions = {
      {L"1.0", {L"game.exe", L"readme.txt", L"data\\world.pak", L"data\\items.txt"}},
      {L"1.1", {L"data\\world.pak", L"data\\items.txt", L"data\\maps\\town.map"}},
      {L"1.2", {L"game.exe", L"readme.txt"}},
  };
  return versions;
}

constexpr wchar_t kFailingKey[] = L"1.3";
constexpr wchar_t kFailingFile[] = L"data\\world.pak";

}  // namespace

// The caller sets version.key first. Entries are appended to version.files, and only when the
// whole scan succeeded.
bool ScanVersionFolder(const std::wstring& serverRoot, Version& version, std::wstring& error) {
  error.clear();
  std::vector<FileEntry> files;
  if (!ScanFolder(Join(serverRoot, version.key), std::wstring(), files, error)) return false;
  // The file system promises no listing order; sorting gives the same manifest for the same files.
  std::sort(files.begin(), files.end(), [](const FileEntry& a, const FileEntry& b) { return a.path < b.path; });
  version.files.insert(version.files.end(), files.begin(), files.end());
  return true;
}

bool WriteFileAt(const std::wstring& root, const std::wstring& relativePath, const std::string& bytes,
                 std::wstring& error) {
  const std::wstring path = Join(root, relativePath);
  if (!CreateParentFolders(path)) {
    error = path + L": its folder cannot be made (error " + std::to_wstring(GetLastError()) + L")";
    return false;
  }
  Brisa::ScopedHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  DWORD written = 0;
  // CREATE_ALWAYS has already left an empty file, so empty `bytes` need no write. A short write
  // counts as a failure.
  if (!file.valid() ||
      (!bytes.empty() && (!WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
                          written != bytes.size()))) {
    error = path + L" cannot be written (error " + std::to_wstring(GetLastError()) + L")";
    return false;
  }
  return true;
}

bool WriteManifestFile(const std::wstring& serverRoot, const Manifest& manifest, std::wstring& error) {
  return WriteFileAt(serverRoot, kManifestFileName, WriteManifest(manifest), error);
}

bool WriteSampleGame(const std::wstring& gameDir, std::wstring& error) {
  const SampleVersion& base = SampleVersions().front();
  for (const wchar_t* file : base.files)
    if (!WriteFileAt(gameDir, file, SampleContent(file, base.key, "content"), error)) return false;
  // The version mark comes last, so a failed file write never records 1.0 as installed.
  return WriteInstalledVersion(gameDir, base.key, error);
}

bool WriteSampleVersionSet(const std::wstring& serverRoot, bool failingVersion, SampleSetSummary* summary,
                           std::wstring& error) {
  Manifest manifest;
  manifest.product = L"Sample Game";
  SampleSetSummary counted;
  for (const SampleVersion& sample : SampleVersions()) {
    Version version;
    version.key = sample.key;
    version.label = std::wstring(L"Version ") + sample.key;
    for (const wchar_t* file : sample.files)
      if (!WriteFileAt(Join(serverRoot, sample.key), file, SampleContent(file, sample.key, "content"), error))
        return false;
    if (!ScanVersionFolder(serverRoot, version, error)) return false;
    // The empty firstKey marks the first pass. Only later versions count as updates: 1.1 with 3
    // files and 1.2 with 2 give 2 versions and 5 files.
    if (counted.firstKey.empty()) {
      counted.firstKey = sample.key;
    } else {
      ++counted.updateVersions;
      counted.updateFiles += version.files.size();
    }
    counted.lastGoodKey = sample.key;
    manifest.versions.push_back(std::move(version));
  }
  if (failingVersion) {
    // Listed with the digest of one text, served with another.
    const std::wstring listedFolder = Join(serverRoot, L"~listed");
    // FileMd5 reads from disk, so the listed text needs a file of its own, in a folder the
    // manifest never names.
    if (!WriteFileAt(listedFolder, kFailingFile, SampleContent(kFailingFile, kFailingKey, "content"), error))
      return false;
    Version version;
    version.key = kFailingKey;
    version.label = std::wstring(L"Version ") + kFailingKey;
    FileEntry entry;
    entry.path = kFailingFile;
    if (!FileMd5(Join(listedFolder, kFailingFile), entry.md5)) {
      error = L"the failing sample file cannot be read";
      return false;
    }
    // "altered" is as long as "content", so both texts have the same size and only the MD5 tells
    // them apart.
    const std::string served = SampleContent(kFailingFile, kFailingKey, "altered");
    entry.size = served.size();
    if (!WriteFileAt(Join(serverRoot, kFailingKey), kFailingFile, served, error)) return false;
    version.files.push_back(entry);
    counted.failingKey = kFailingKey;
    manifest.versions.push_back(std::move(version));
  }
  if (!WriteManifestFile(serverRoot, manifest, error)) return false;
  if (summary != nullptr) *summary = counted;
  return true;
}

}  // namespace VexoManifest
