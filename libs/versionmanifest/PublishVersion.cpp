// launcher-host publish: a build folder becomes the next version of a server
// folder (ServerFolder.h).
#include <algorithm>
#include <atomic>
#include <cwchar>
#include <future>
#include <mutex>
#include <set>
#include <thread>

#include "CheckListWriter.h"
#include "Publish.h"
#include "ServerFolder.h"
#include "Staging.h"
#include "util/LinkSafety.h"
#include "util/PathFunctions.h"
#include "util/SafePath.h"
#include "util/ScopedHandle.h"
#include "util/WholeFile.h"

namespace VexoManifest {
namespace {

// Where a publish writes before anything moves into place; "~" keeps it apart
// from every version key.
constexpr wchar_t kPublishWorkFolder[] = L"~publish";
constexpr DWORD kProgressEveryMs = 250;

std::wstring Join(const std::wstring& a, const std::wstring& b) { return Brisa::JoinPath(a, b, L'\\'); }

// Gives the key for comparing names that Windows holds equal whatever their case. The length is
// passed explicitly, so empty text is left alone.
std::wstring Lowercase(std::wstring text) {
  CharLowerBuffW(&text[0], static_cast<DWORD>(text.size()));
  return text;
}

std::wstring SystemError(DWORD error) { return L" (system error " + std::to_wstring(error) + L")"; }

// The folders are matched by first component, so "ClientBack\a.txt" is reserved. The version file
// is matched by its whole path, so "data\mmog_data.xml" is not.
bool IsReservedTopName(const std::wstring& path) {
  const std::wstring top = Lowercase(path.substr(0, path.find(L'\\')));
  // The updater's and the fixer's own folders and the installed version file.
  return top == L"vexoupdate" || top == L"clientback" || top == L"fix_temp_dir" || Lowercase(path) == L"mmog_data.xml";
}

// A file as the scan found it, before hashing; the size is carried over into the manifest entry.
struct BuildFile {
  std::wstring path;
  unsigned long long size = 0;
};

// Stricter than a plain listing: the first link or unusable name refuses the whole build, before
// time is spent on hashing.
bool ScanBuildFolder(const std::wstring& root, const std::wstring& relative, std::vector<BuildFile>& files,
                     std::wstring& error) {
  const std::wstring folder = relative.empty() ? root : Join(root, relative);
  WIN32_FIND_DATAW data = {};
  Brisa::ScopedFindHandle search(FindFirstFileW(Join(folder, L"*").c_str(), &data));
  if (!search.valid()) {
    const DWORD code = GetLastError();
    // Nothing matched "*", which some file systems answer for an empty folder without dot entries.
    // That is no failure.
    if (code == ERROR_FILE_NOT_FOUND) return true;
    error = folder + L" cannot be listed" + SystemError(code);
    return false;
  }
  do {
    const std::wstring name = data.cFileName;
    if (name == L"." || name == L"..") continue;
    const std::wstring path = relative.empty() ? name : Join(relative, name);
    // Tested before the directory bit because a folder link carries both, and following it could
    // leave the build or run in a circle.
    if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
      error = path + L": a link; a build holds files and folders only";
      return false;
    }
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      if (!ScanBuildFolder(root, path, files, error)) return false;
      continue;
    }
    // The whole relative path is judged, so the names of parent folders are covered here too.
    const std::wstring problem = BuildPathProblem(path);
    if (!problem.empty()) {
      error = path + L": " + problem;
      return false;
    }
    files.push_back({path, (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow});
  } while (FindNextFileW(search.get(), &data));
  return true;
}

// Two paths the game folder, or the fixer's address, cannot tell apart.
bool RefuseLookAlikes(const std::vector<BuildFile>& files, std::wstring& error) {
  // The values point into `files`, which must not change while the map is in use.
  std::map<std::wstring, const std::wstring*> seen;
  for (const BuildFile& file : files) {
    // Each file claims two keys, its lowercase path and, marked with "+", its lowercase download
    // address. "a b.txt" and "a+b.txt" differ in the first and meet in the second.
    for (const std::wstring& key : {Lowercase(file.path), L"+" + Lowercase(FixerServedPath(file.path))}) {
      auto inserted = seen.emplace(key, &file.path);
      if (inserted.second || *inserted.first->second == file.path) continue;
      error = file.path + L": " + *inserted.first->second +
              (key[0] == L'+' ? L" is downloaded from the same address (a space is \"+\" there)"
                              : L" differs only in case, and Windows keeps one of them");
      return false;
    }
  }
  return true;
}

// Runs job(i) for every i below count on a few threads (file work under Wine
// waits on the file system more than on the processor); the first failure
// stops the rest, and its reason is answered. tick() runs on this thread
// meanwhile, every kProgressEveryMs.
bool RunOnWorkers(size_t count, const std::function<bool(size_t, std::wstring&)>& job,
                  const std::function<void()>& tick, std::wstring& error) {
  // Hands each index to exactly one worker. Jobs run side by side and in no fixed order, so a job
  // may touch only its own index or shared atomics.
  std::atomic<size_t> next{0};
  std::atomic<bool> failed{false};
  std::mutex errorLock;
  auto work = [&] {
    std::wstring reason;
    // After a failure each worker still finishes the job it is in, then takes no other. A count of
    // 0 runs no job and succeeds.
    for (size_t i = next++; i < count && !failed; i = next++) {
      if (job(i, reason)) continue;
      std::lock_guard<std::mutex> lock(errorLock);
      // The exchange lets only the first failure write `error`; reasons from jobs that were still
      // running are dropped.
      if (!failed.exchange(true)) error = reason;
    }
  };
  // hardware_concurrency may answer 0, which gives 1 thread here; 16 gives 4.
  const unsigned threads = std::max(1u, std::min(4u, std::thread::hardware_concurrency()));
  // Declared after the state the workers use. Futures from std::async wait in their destructor, so
  // no worker outlives that state even when an exception leaves early.
  std::vector<std::future<void>> workers;
  for (unsigned i = 0; i < threads; ++i) workers.push_back(std::async(std::launch::async, work));
  for (auto& worker : workers) {
    while (worker.wait_for(std::chrono::milliseconds(kProgressEveryMs)) != std::future_status::ready)
      if (tick) tick();
    // Passes on an exception thrown inside the worker.
    worker.get();
  }
  // One more call after the end, so the final counts are reported even when all work fits within
  // the first wait.
  if (tick) tick();
  return !failed;
}

// MD5 of every file; progress from this thread.
bool HashBuild(const std::wstring& root, const std::vector<BuildFile>& files, const PublishObserver& observer,
               std::vector<FileEntry>& entries, std::wstring& error) {
  // Sized up front, so each worker fills its own slot without a lock and the entries keep the
  // order of `files`.
  entries.assign(files.size(), FileEntry());
  PublishProgress progress;
  progress.fileCount = files.size();
  for (const BuildFile& file : files) progress.byteCount += file.size;
  // Workers add to these counters while the calling thread reads them. `progress` itself belongs
  // to the calling thread alone.
  std::atomic<size_t> done{0};
  std::atomic<unsigned long long> bytesDone{0};
  auto hash = [&](size_t i, std::wstring& reason) {
    entries[i].path = files[i].path;
    entries[i].size = files[i].size;
    if (!FileMd5(Join(root, files[i].path), entries[i].md5)) {
      reason = files[i].path + L" cannot be read" + SystemError(GetLastError());
      return false;
    }
    // Counted per finished file, so progress in bytes moves in steps of whole files.
    bytesDone += files[i].size;
    ++done;
    return true;
  };
  auto tick = [&] {
    progress.filesDone = done;
    progress.bytesDone = bytesDone;
    if (observer) observer(progress);
  };
  return RunOnWorkers(files.size(), hash, tick, error);
}

// The new version against the newest one: what differs by content.
Version DiffVersion(const std::vector<FileEntry>& build, const VersionFileSet& previous, PublishSummary& summary) {
  // With a, b and c before, and a build of a unchanged, b altered and d new, the result lists b
  // and d as files and c as removed. The caller fills in key and label.
  Version version;
  std::set<std::wstring> kept;
  for (const FileEntry& file : build) {
    const std::wstring key = Lowercase(file.path);
    kept.insert(key);
    auto old = previous.find(key);
    // The path is compared with its case. "Data\a.txt" after "data\a.txt" counts as changed, and
    // since both share one key it is not also listed as removed.
    if (old != previous.end() && old->second.entry.size == file.size && old->second.entry.md5 == file.md5 &&
        old->second.entry.path == file.path)
      continue;
    ++(old == previous.end() ? summary.added : summary.changed);
    summary.storedBytes += file.size;
    version.files.push_back(file);
  }
  for (const auto& old : previous) {
    if (kept.count(old.first) != 0) continue;
    // Uses the spelling under which the file was published, not the lowercase key.
    version.removedFiles.push_back(old.second.entry.path);
    ++summary.removed;
  }
  return version;
}

// TRUE makes the copy fail on an existing target. The work folder starts empty, so a file already
// there means two sources for one name.
bool CopyInto(const std::wstring& from, const std::wstring& to, std::wstring& error) {
  if (!CreateParentFolders(to) || !CopyFileW(from.c_str(), to.c_str(), TRUE)) {
    error = to + L" cannot be written" + SystemError(GetLastError());
    return false;
  }
  return true;
}

// A hard link costs no space; a copy where the file system has none.
bool LinkOrCopy(const std::wstring& existing, const std::wstring& link, std::wstring& error) {
  if (!CreateParentFolders(link)) {
    error = link + L": its folder cannot be made" + SystemError(GetLastError());
    return false;
  }
  // Both names share the same bytes afterwards, so editing a published file in place would change
  // it under check as well. Whatever makes the link fail, the copy is tried and its error is the
  // one reported.
  if (CreateHardLinkW(link.c_str(), existing.c_str(), nullptr)) return true;
  return CopyInto(existing, link, error);
}

bool WriteListWithDigest(const std::wstring& folder, const wchar_t* name, const std::string& text,
                         std::wstring& error) {
  const std::wstring path = Join(folder, name);
  // The digest is taken from the file on disk, not from `text`, so the list has to be written
  // first.
  FileEntry digest;
  if (!Brisa::WriteWholeFile(path, text) || !FileMd5(path, digest.md5) ||
      !Brisa::WriteWholeFile(path + kListDigestSuffix, std::string(digest.md5.begin(), digest.md5.end()))) {
    error = path + L" cannot be written" + SystemError(GetLastError());
    return false;
  }
  return true;
}

// check\<key>: both lists, and every file of the version where the fixer
// asks for it. `stored` says where each version's folder is now.
bool WriteCheckFolder(const std::wstring& folder, const std::wstring& versionKey, const VersionFileSet& files,
                      const std::function<std::wstring(const std::wstring&)>& stored, std::wstring& error) {
  // `files` is the complete version, including what older versions stored, because the fixer
  // checks a whole game and not one update.
  std::vector<FileEntry> entries;
  for (const auto& file : files) entries.push_back(file.second.entry);
  std::sort(entries.begin(), entries.end(), [](const FileEntry& a, const FileEntry& b) { return a.path < b.path; });
  std::string pipe, quoted;
  // Both lists are made in memory before either is written, so a name that one of them cannot hold
  // stops the step early.
  if (!MakePipeCheckList(entries, versionKey, pipe, error) || !MakeQuotedCheckList(entries, quoted, error) ||
      !WriteListWithDigest(folder, kPipeListFileName, pipe, error) ||
      !WriteListWithDigest(folder, kQuotedListFileName, quoted, error))
    return false;
  const std::wstring served = Join(folder, kCheckListTopFolder);
  // Pointers into the set give the workers access by index.
  std::vector<const ServedFile*> list;
  for (const auto& file : files) list.push_back(&file.second);
  auto link = [&](size_t i, std::wstring& reason) {
    // An unchanged file comes from the folder of the version that last stored it: when 1.2 leaves
    // a file of 1.0 alone, the source is the 1.0 folder.
    return LinkOrCopy(Join(stored(list[i]->versionKey), list[i]->entry.path),
                      Join(served, FixerServedPath(list[i]->entry.path)), reason);
  };
  return RunOnWorkers(list.size(), link, nullptr, error);
}

// The published pieces, each moved from the work folder into place; undone in
// reverse order when one cannot be.
class PlacedMoves {
 public:
  // `flags` only decides whether an existing target may be set aside. Without
  // MOVEFILE_REPLACE_EXISTING such a target makes the move fail.
  bool Move(const std::wstring& from, const std::wstring& to, DWORD flags, std::wstring& error) {
    std::wstring displaced;
    if ((flags & MOVEFILE_REPLACE_EXISTING) && GetFileAttributesW(to.c_str()) != INVALID_FILE_ATTRIBUTES) {
      // The old file is moved aside instead of overwritten so that Undo can bring it back. It
      // waits in the work folder under ".old".
      displaced = from + L".old";
      if (!MoveFileExW(to.c_str(), displaced.c_str(), MOVEFILE_REPLACE_EXISTING)) return Failed(to, error);
    }
    if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) {
      // This move is not in m_done yet, so Undo would not know about the displaced file.
      if (!displaced.empty()) MoveFileExW(displaced.c_str(), to.c_str(), 0);
      return Failed(to, error);
    }
    m_done.push_back({from, to, displaced});
    return true;
  }
  void Undo() {
    // Newest first: each target is emptied before the file it displaced returns there.
    for (auto move = m_done.rbegin(); move != m_done.rend(); ++move) {
      MoveFileExW(move->to.c_str(), move->from.c_str(), 0);
      if (!move->displaced.empty()) MoveFileExW(move->displaced.c_str(), move->to.c_str(), 0);
    }
    // A second Undo does nothing.
    m_done.clear();
  }

 private:
  // The message is built before Undo, whose own moves would change the last error. Because earlier
  // moves are already undone here, the caller has nothing to roll back.
  bool Failed(const std::wstring& to, std::wstring& error) {
    error = to + L" cannot be put in place" + SystemError(GetLastError());
    Undo();
    return false;
  }
  // `displaced` is empty when the target did not exist before.
  struct Done {
    std::wstring from, to, displaced;
  };
  std::vector<Done> m_done;
};

bool CheckRequest(const PublishRequest& request, std::wstring& error) {
  // The check folder lies beside the version folders, so a version of that name, in any case,
  // would land in it.
  if (!IsValidVersionKey(request.versionKey) || Lowercase(request.versionKey) == kCheckFolderName) {
    error = L"\"" + request.versionKey + L"\" cannot be a version key: letters, digits, \".\", \"-\" and \"_\", "
            L"not ending in a dot, and not \"check\"";
    return false;
  }
  const DWORD build = GetFileAttributesW(request.buildDir.c_str());
  if (build == INVALID_FILE_ATTRIBUTES || !(build & FILE_ATTRIBUTE_DIRECTORY)) {
    error = request.buildDir + L" is not a folder";
    return false;
  }
  // The added backslash makes whole names compare: "c:\game\" is no prefix of "c:\game2\", while
  // it is one of "c:\game\server\". Identical folders are refused too.
  const std::wstring lowBuild = Lowercase(request.buildDir) + L"\\", lowServer = Lowercase(request.serverDir) + L"\\";
  if (lowServer.compare(0, lowBuild.size(), lowBuild) == 0 || lowBuild.compare(0, lowServer.size(), lowServer) == 0) {
    error = L"the build and the server folder lie inside one another";
    return false;
  }
  return true;
}

// The new version must already be the last one in `manifest`. Its files are copied before the
// check folder is built, because that links to the copies.
bool StageVersion(const PublishRequest& request, const Manifest& manifest, const std::wstring& work,
                  std::wstring& error) {
  const Version& version = manifest.versions.back();
  const std::wstring versionFolder = Join(work, version.key);
  // "-" stands in for a file name, so that the version folder itself is made as a parent. A
  // version that only removes files still needs a folder to move into place.
  if (!CreateParentFolders(Join(versionFolder, L"-")) ||
      (!CreateDirectoryW(versionFolder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)) {
    error = versionFolder + L" cannot be made" + SystemError(GetLastError());
    return false;
  }
  auto copy = [&](size_t i, std::wstring& reason) {
    return CopyInto(Join(request.buildDir, version.files[i].path), Join(versionFolder, version.files[i].path), reason);
  };
  if (!RunOnWorkers(version.files.size(), copy, nullptr, error)) return false;
  // The new version is still in the work folder at this point; older ones are where they were
  // published.
  auto stored = [&](const std::wstring& key) {
    return _wcsicmp(key.c_str(), version.key.c_str()) == 0 ? versionFolder : Join(request.serverDir, key);
  };
  // Hard links made here survive the later moves, since they refer to the file and not to its
  // path.
  return WriteCheckFolder(Join(Join(work, kCheckFolderName), version.key), version.key,
                          FilesOfVersion(manifest, manifest.versions.size() - 1), stored, error) &&
         WriteManifestFile(work, manifest, error);
}

// Writes everything beside the published folders, then moves it in, the
// manifest last.
bool StageAndPlace(const PublishRequest& request, const Manifest& manifest, std::wstring& error) {
  const std::wstring work = Join(request.serverDir, kPublishWorkFolder);
  std::wstring blocked;
  // A publish that was cut short may have left files here, and CopyInto would fail on them.
  if (!Brisa::DeleteTreeWithoutFollowingLinks(work, &blocked)) {
    error = work + L" is left from an earlier publish and cannot be removed (" + blocked + L")";
    return false;
  }
  const std::wstring key = manifest.versions.back().key;
  const std::wstring checkRoot = Join(request.serverDir, kCheckFolderName);
  // Remembered so that a failed first publish can take away the check folder it made.
  const bool checkRootExisted = GetFileAttributesW(checkRoot.c_str()) != INVALID_FILE_ATTRIBUTES;
  PlacedMoves moves;
  // From here each step runs only if the ones before it succeeded, and the cleanup at the end runs
  // either way.
  bool placed = StageVersion(request, manifest, work, error);
  // The comma expression sets the reason and yields false.
  placed = placed && (checkRootExisted || CreateDirectoryW(checkRoot.c_str(), nullptr) ||
                      (error = checkRoot + L" cannot be made" + SystemError(GetLastError()), false));
  // Until the manifest is moved, no list names the new version, so a launcher reading the folder
  // meanwhile sees the old state or the complete new one.
  placed = placed && moves.Move(Join(work, key), Join(request.serverDir, key), 0, error) &&
           moves.Move(Join(Join(work, kCheckFolderName), key), Join(checkRoot, key), 0, error) &&
           moves.Move(Join(work, kManifestFileName), Join(request.serverDir, kManifestFileName),
                      MOVEFILE_REPLACE_EXISTING, error);
  // RemoveDirectoryW takes away only an empty folder, so check data from elsewhere would stay.
  if (!placed && !checkRootExisted) RemoveDirectoryW(checkRoot.c_str());
  // After success this also drops the replaced manifest that was set aside. A failed removal does
  // not change the result, since the next publish tries again.
  Brisa::DeleteTreeWithoutFollowingLinks(work, &blocked);
  return placed;
}

}  // namespace

bool ReadServerManifest(const std::wstring& serverDir, Manifest& manifest, bool& exists, std::wstring& error) {
  const std::wstring path = Join(serverDir, kManifestFileName);
  exists = GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
  // No manifest yet is a valid start for a new server folder; `manifest` stays as the caller
  // passed it.
  if (!exists) return true;
  std::string bytes;
  if (!Brisa::ReadWholeFile(path, &bytes)) {
    error = path + L" cannot be read" + SystemError(GetLastError());
    return false;
  }
  std::wstring reason;
  if (!ParseManifest(std::vector<BYTE>(bytes.begin(), bytes.end()), manifest, reason)) {
    error = path + L" is refused: " + reason;
    return false;
  }
  return true;
}

// Gives other code the same key that FilesOfVersion stores under: "Data\A.txt" becomes
// "data\a.txt".
std::wstring FileSetKey(const std::wstring& path) { return Lowercase(path); }

// Replays the versions from the first up to `index`; an index past the end stops at the last. If
// 1.0 has a and b, and 1.1 changes a and removes b, the result is a alone, stored under 1.1.
VersionFileSet FilesOfVersion(const Manifest& manifest, size_t index) {
  VersionFileSet files;
  for (size_t i = 0; i <= index && i < manifest.versions.size(); ++i) {
    const Version& version = manifest.versions[i];
    // Removals go first, so a path that one version both removes and lists ends up present.
    for (const std::wstring& path : version.removedFiles) files.erase(Lowercase(path));
    for (const FileEntry& file : version.files) files[Lowercase(file.path)] = {file, version.key};
  }
  return files;
}

// Answers the first problem found, or empty text when the path can be published.
std::wstring BuildPathProblem(const std::wstring& path) {
  if (!Brisa::IsSafeRelativePath(path)) return L"the game file fixer refuses this path";
  if (path.size() > kMaxRelativePathChars)
    return L"the path is longer than the manifest's " + std::to_wstring(kMaxRelativePathChars) + L" characters";
  for (wchar_t c : path) {
    // Wine shows characters that Windows names cannot hold as private-use ones.
    if (wcschr(L"<>:\"|?*", c) != nullptr || c < 0x20 || (c >= 0xF000 && c <= 0xF0FF))
      return L"the name holds a character that Windows names cannot";
  }
  // Looks at every component, not just the file name: in "data\maps.\a.pak" the folder "maps." is
  // refused. A doubled backslash gives an empty part and is refused too.
  size_t start = 0;
  for (;;) {
    const size_t end = path.find(L'\\', start);
    const std::wstring part = path.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
    if (part.empty() || part.back() == L' ' || part.back() == L'.')
      return L"a name ends in a space or a dot, which Windows drops";
    if (end == std::wstring::npos) break;
    start = end + 1;
  }
  const std::wstring suffix = kPartSuffix;
  // The suffix is compared without regard to case, and the length test keeps the subtraction from
  // wrapping on short paths.
  if (path.size() >= suffix.size() && Lowercase(path.substr(path.size() - suffix.size())) == suffix)
    return L"the name ends like the updater's partial downloads";
  if (IsReservedTopName(path)) return L"the launcher keeps its own files there";
  return CheckListNameProblem(path);
}

// All checks and hashing come before StageAndPlace, so a refused request changes nothing on the
// server. The signature file is not touched: a signed folder has to be signed again afterwards,
// because the manifest's bytes have changed.
bool PublishVersion(const PublishRequest& request, const PublishObserver& observer, PublishSummary& summary,
                    std::wstring& error) {
  const DWORD started = GetTickCount();
  summary = PublishSummary();
  error.clear();
  if (!CheckRequest(request, error)) return false;
  Manifest manifest;
  bool exists = false;
  if (!ReadServerManifest(request.serverDir, manifest, exists, error)) return false;
  for (const Version& version : manifest.versions) {
    // Compared without case because keys become folder names, and "1.0a" and "1.0A" would be one
    // folder.
    if (_wcsicmp(version.key.c_str(), request.versionKey.c_str()) == 0) {
      error = L"version " + request.versionKey + L" is already published in " + request.serverDir;
      return false;
    }
  }
  // The moves into place do not overwrite, so a folder in the way would stop them anyway; finding
  // it now saves the hashing and copying.
  if (GetFileAttributesW(Join(request.serverDir, request.versionKey).c_str()) != INVALID_FILE_ATTRIBUTES ||
      GetFileAttributesW(Join(Join(request.serverDir, kCheckFolderName), request.versionKey).c_str()) !=
          INVALID_FILE_ATTRIBUTES) {
    error = Join(request.serverDir, request.versionKey) + L" is in the way; the manifest does not list it";
    return false;
  }
  std::vector<BuildFile> files;
  if (!ScanBuildFolder(request.buildDir, std::wstring(), files, error)) return false;
  // Fixes the order of the entries, and so of the new version's files in the manifest.
  std::sort(files.begin(), files.end(), [](const BuildFile& a, const BuildFile& b) { return a.path < b.path; });
  if (!RefuseLookAlikes(files, error)) return false;
  std::vector<FileEntry> entries;
  if (!HashBuild(request.buildDir, files, observer, entries, error)) return false;

  // The first version is compared with an empty set, so every file counts as added. The test also
  // keeps size() - 1 from wrapping at zero.
  const VersionFileSet previous =
      manifest.versions.empty() ? VersionFileSet() : FilesOfVersion(manifest, manifest.versions.size() - 1);
  if (!manifest.versions.empty()) summary.previousKey = manifest.versions.back().key;
  Version version = DiffVersion(entries, previous, summary);
  version.key = request.versionKey;
  version.label = request.label.empty() ? L"Version " + request.versionKey : request.label;
  if (!request.product.empty()) manifest.product = request.product;
  // The name comes from the request, else from the earlier manifest, else from the build folder:
  // "D:\builds\mygame" gives "mygame".
  if (manifest.product.empty()) {
    const size_t cut = request.buildDir.find_last_of(L"\\/");
    manifest.product = cut == std::wstring::npos ? request.buildDir : request.buildDir.substr(cut + 1);
  }
  manifest.versions.push_back(std::move(version));
  // These totals cover the whole build, while storedBytes counts only the files this version adds
  // or changes.
  summary.files = entries.size();
  for (const FileEntry& file : entries) summary.bytes += file.size;
  // What is written must read back: the manifest's own rules have the last word.
  std::vector<BYTE> written;
  {
    const std::string text = WriteManifest(manifest);
    written.assign(text.begin(), text.end());
  }
  Manifest reread;
  std::wstring reason;
  if (!ParseManifest(written, reread, reason)) {
    error = L"the new manifest would be refused: " + reason;
    return false;
  }
  if (!StageAndPlace(request, manifest, error)) return false;
  // Unsigned subtraction stays right when the tick counter wraps to zero once during the publish.
  summary.milliseconds = GetTickCount() - started;
  return true;
}

}  // namespace VexoManifest
