// launcher-host publish --check: reads back a server folder (ServerFolder.h).
#include <algorithm>
#include <map>
#include <utility>

#include "CheckListWriter.h"
#include "Publish.h"
#include "ServerFolder.h"
#include "Staging.h"
#include "util/PathFunctions.h"
#include "util/ScopedHandle.h"
#include "util/WholeFile.h"

namespace VexoManifest {
namespace {

// Milliseconds between two progress reports, so that a folder of many small files does not call
// the observer once per file.
constexpr DWORD kProgressEveryMs = 250;

std::wstring Join(const std::wstring& a, const std::wstring& b) { return Brisa::JoinPath(a, b, L'\\'); }

// One object carries one whole check: the progress totals, the digests already computed and the
// report are shared by all versions. Count runs first, then Version for each index, then Finish.
// The observer and the report are held by reference and must outlive the object.
class FolderCheck {
 public:
  FolderCheck(const std::wstring& serverDir, const PublishObserver& observer, ServerCheckReport& report)
      : m_server(serverDir), m_observer(observer), m_report(report) {}

  // Checks the version's own folder, then its removals against the version before, then its check
  // folder. Problems are collected rather than stopping the check, so one run names as many as it
  // can.
  void Version(const Manifest& manifest, size_t index) {
    const VexoManifest::Version& version = manifest.versions[index];
    for (const FileEntry& file : version.files)
      File(Join(version.key, file.path), file, L"the manifest");
    // The first version has nothing before it, and index - 1 would wrap around for index 0.
    if (index > 0) {
      const VersionFileSet before = FilesOfVersion(manifest, index - 1);
      for (const std::wstring& path : version.removedFiles)
        if (before.count(FileSetKey(path)) == 0)
          Problem(L"manifest: version " + version.key + L" removes " + path + L", which " +
                  manifest.versions[index - 1].key + L" does not have");
    }
    const VersionFileSet files = FilesOfVersion(manifest, index);
    const std::wstring check = Join(kCheckFolderName, version.key);
    std::vector<FileEntry> entries;
    for (const auto& file : files) entries.push_back(file.second.entry);
    // The map walks in the order of its lowercase keys; this sorts by the path as spelled, so
    // "B.txt" comes before "a.txt". List compares whole texts, so the order of lines counts.
    std::sort(entries.begin(), entries.end(), [](const FileEntry& a, const FileEntry& b) { return a.path < b.path; });
    std::string pipe, quoted;
    std::wstring error;
    // Without the expected texts there is nothing to compare with, so the rest of this version's
    // check folder is skipped and the next version goes on.
    if (!MakePipeCheckList(entries, version.key, pipe, error) || !MakeQuotedCheckList(entries, quoted, error)) {
      Problem(check + L": " + error);
      return;
    }
    List(Join(check, kPipeListFileName), pipe);
    List(Join(check, kQuotedListFileName), quoted);
    for (const FileEntry& entry : entries)
      File(Join(Join(check, kCheckListTopFolder), FixerServedPath(entry.path)), entry, L"the check lists");
  }

  void Finish() { Report(true); }

  void Problem(const std::wstring& text) { m_report.problems.push_back(text); }

  // Adds up what File will be called for: the files in each version folder plus the full set under
  // its check folder. A first version of 10 files counts 20; a second that only changes 2 of them
  // adds 2 + 10 = 12.
  void Count(const Manifest& manifest) {
    for (size_t i = 0; i < manifest.versions.size(); ++i) {
      const VersionFileSet files = FilesOfVersion(manifest, i);
      for (const FileEntry& file : manifest.versions[i].files) m_progress.byteCount += file.size;
      for (const auto& file : files) m_progress.byteCount += file.second.entry.size;
      m_progress.fileCount += manifest.versions[i].files.size() + files.size();
    }
  }

 private:
  // A list must say exactly what the manifest says, and its .md5 file its digest.
  void List(const std::wstring& relative, const std::string& expected) {
    std::string bytes, digest;
    if (!Brisa::ReadWholeFile(Join(m_server, relative), &bytes)) return Problem(relative + L": missing");
    // A differing list does not end the check, since its digest file can be right or wrong
    // independently.
    if (bytes != expected) Problem(relative + L": does not list the version's files as the manifest does");
    FileEntry listed;
    // The digest is taken from the list on disk, not from the expected text, so a wrong list is
    // not reported a second time for its digest.
    if (!FileMd5(Join(m_server, relative), listed.md5)) return Problem(relative + L": cannot be read");
    if (!Brisa::ReadWholeFile(Join(m_server, relative + kListDigestSuffix), &digest))
      return Problem(relative + kListDigestSuffix + L": missing");
    while (!digest.empty() && (digest.back() == '\n' || digest.back() == '\r' || digest.back() == ' ')) digest.pop_back();
    if (digest != std::string(listed.md5.begin(), listed.md5.end()))
      Problem(relative + kListDigestSuffix + L": is not the list's MD5 digest");
  }

  // Compares one file with its entry, cheapest test first: presence, size, then MD5. Progress
  // advances before any test, so missing files count as done too. listedBy only words the problem
  // text.
  void File(const std::wstring& relative, const FileEntry& entry, const wchar_t* listedBy) {
    const std::wstring path = Join(m_server, relative);
    ++m_progress.filesDone;
    m_progress.bytesDone += entry.size;
    Report(false);
    ++m_report.filesChecked;
    Brisa::ScopedHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    BY_HANDLE_FILE_INFORMATION info = {};
    if (!file.valid() || !GetFileInformationByHandle(file.get(), &info))
      return Problem(relative + L": missing (listed in " + listedBy + L")");
    // The size comes in two 32-bit halves: high 1 and low 0 make 4294967296 bytes.
    const unsigned long long size = (static_cast<unsigned long long>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    if (size != entry.size)
      return Problem(relative + L": " + std::to_wstring(size) + L" bytes, " + std::to_wstring(entry.size) + L" in " +
                     listedBy);
    // Hard links of one file are hashed once.
    const auto identity = std::make_pair(info.dwVolumeSerialNumber,
                                         (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow);
    // Volume serial and file index are the same for all names of one file. The cache lasts for the
    // whole check, so a file linked into the check folders of several versions is read once, while
    // each name is still compared with its own entry.
    auto known = m_digests.find(identity);
    if (known == m_digests.end()) {
      std::wstring md5;
      file.reset();
      if (!FileMd5(path, md5)) return Problem(relative + L": cannot be read");
      // Only a digest that was computed is remembered; a file that could not be read is tried
      // again under its next name.
      known = m_digests.emplace(identity, md5).first;
    }
    if (known->second != entry.md5)
      Problem(relative + L": MD5 " + known->second + L", " + entry.md5 + L" in " + listedBy);
  }

  // Calls the observer when it is set and either `always` is true or the interval has passed. The
  // unsigned subtraction stays right when the tick count wraps: last 4294967280 and now 100 give
  // 116.
  void Report(bool always) {
    const DWORD now = GetTickCount();
    if (!m_observer || (!always && now - m_lastReport < kProgressEveryMs)) return;
    m_lastReport = now;
    m_observer(m_progress);
  }

  std::wstring m_server;
  const PublishObserver& m_observer;
  ServerCheckReport& m_report;
  PublishProgress m_progress;
  DWORD m_lastReport = 0;
  std::map<std::pair<DWORD, unsigned long long>, std::wstring> m_digests;
};

}  // namespace

bool CheckServerFolder(const std::wstring& serverDir, const PublishObserver& observer, ServerCheckReport& report) {
  // Starts from an empty report, so a caller may reuse one; the early returns below leave its
  // counts at zero.
  report = ServerCheckReport();
  Manifest manifest;
  bool exists = false;
  std::wstring error;
  if (!ReadServerManifest(serverDir, manifest, exists, error)) {
    report.problems.push_back(error);
    return false;
  }
  if (!exists) {
    report.problems.push_back(Join(serverDir, kManifestFileName) + L": missing");
    return false;
  }
  FolderCheck check(serverDir, observer, report);
  // Must come before the first Version, or the observer would see totals of zero.
  check.Count(manifest);
  for (size_t i = 0; i < manifest.versions.size(); ++i) check.Version(manifest, i);
  check.Finish();
  report.versions = manifest.versions.size();
  return report.problems.empty();
}

}  // namespace VexoManifest
