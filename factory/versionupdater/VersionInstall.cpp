#include "versionupdater/VersionInstall.h"

#include <vector>

#include "InstallJournal.h"
#include "InstalledVersion.h"
#include "Staging.h"
#include "core/FactoryLog.h"
#include "util/LinkSafety.h"
#include "versionupdater/UpdaterCodes.h"

namespace BrisaFactory {
namespace {

using namespace VexoManifest;

// One file put in place, and how to take it back.
struct PlacedFile {
  std::wstring staged;  // where the new file came from
  std::wstring target;  // where it went
  std::wstring backup;  // where the file it replaced waits; "" when there was none
  bool placed = false;  // the new file is at target
};

bool Move(const std::wstring& from, const std::wstring& to, DWORD flags) {
  return MoveFileExW(from.c_str(), to.c_str(), flags | MOVEFILE_WRITE_THROUGH) != 0;
}

// The folders above filePath that do not exist yet, the outermost first.
std::vector<std::wstring> MissingParentFolders(const std::wstring& filePath) {
  std::vector<std::wstring> missing;
  std::wstring folder = filePath;
  for (;;) {
    const size_t cut = folder.find_last_of(L"\\/");
    if (cut == std::wstring::npos || cut == 0) break;
    folder.resize(cut);
    if (GetFileAttributesW(folder.c_str()) != INVALID_FILE_ATTRIBUTES) break;
    missing.insert(missing.begin(), folder);
  }
  return missing;
}

class Transaction {
 public:
  explicit Transaction(const std::wstring& gameDir) : m_gameDir(gameDir) {}

  // The journal that lets the next start undo an install cut short.
  bool Begin(const std::wstring& toVersion, std::wstring& error) { return m_journal.Open(m_gameDir, toVersion, error); }
  // The install is in, or wholly undone.
  void End() { m_journal.Close(); }

  // Puts staged at target, keeping what was there; false with the system error.
  bool Place(const std::wstring& staged, const std::wstring& target, const std::wstring& backup, DWORD& error) {
    PlacedFile step{staged, target, std::wstring(), false};
    const bool replaces = GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES;
    if (!m_journal.Step(target, staged, replaces ? backup : std::wstring())) {
      error = GetLastError();
      return false;
    }
    if (replaces) {
      // Moving the old file away (instead of replacing it in one call) is what
      // tells a file in use apart before anything changed.
      if (!MoveAside(target, backup, error)) return false;
      step.backup = backup;
    }
    m_steps.push_back(step);
    const std::vector<std::wstring> missing = MissingParentFolders(target);
    const bool foldersMade = CreateParentFolders(target);
    m_createdFolders.insert(m_createdFolders.end(), missing.begin(), missing.end());
    if (!foldersMade || !Move(staged, target, 0)) {
      error = GetLastError();
      return false;
    }
    m_steps.back().placed = true;
    return true;
  }

  // Moves an installed file the version removes into the backup folder,
  // where Undo finds it. A path with a link on the way is not followed.
  bool Remove(const std::wstring& target, const std::wstring& backup, DWORD& error) {
    const DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return true;  // gone already
    if (Brisa::HasLinkBelow(m_gameDir, target) || (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      FactoryLog(kFactoryLogError, L"[VersionUpdater] %s is not removed: a folder or behind a link", target.c_str());
      return true;
    }
    if (backup.empty() || !m_journal.Step(target, std::wstring(), backup)) {
      error = backup.empty() ? ERROR_FILENAME_EXCED_RANGE : GetLastError();
      return false;
    }
    if (!MoveAside(target, backup, error)) return false;
    m_steps.push_back({std::wstring(), target, backup, false});
    return true;
  }

  // Undoes every step, newest first; the names of files that could not be
  // put back are answered (empty when all were).
  std::wstring Undo() {
    std::wstring stuck;
    for (auto step = m_steps.rbegin(); step != m_steps.rend(); ++step) {
      if (step->placed && !Move(step->target, step->staged, MOVEFILE_REPLACE_EXISTING)) {
        FactoryLog(kFactoryLogError, L"[VersionUpdater] cannot take back %s (error %lu)", step->target.c_str(),
                   GetLastError());
        stuck += step->target + L" ";
        continue;
      }
      if (!step->backup.empty() && !Move(step->backup, step->target, MOVEFILE_REPLACE_EXISTING)) {
        FactoryLog(kFactoryLogError, L"[VersionUpdater] cannot restore %s (error %lu)", step->target.c_str(),
                   GetLastError());
        stuck += step->target + L" ";
      }
    }
    m_steps.clear();
    // The folders the install made go with it (the deepest first; only
    // empty ones can go).
    for (auto folder = m_createdFolders.rbegin(); folder != m_createdFolders.rend(); ++folder)
      RemoveDirectoryW(folder->c_str());
    m_createdFolders.clear();
    // What could not be put back waits for the next start's recovery.
    if (stuck.empty()) m_journal.Close();
    return stuck;
  }

 private:
  static bool MoveAside(const std::wstring& target, const std::wstring& backup, DWORD& error) {
    if (backup.empty() || !CreateParentFolders(backup)) {
      error = backup.empty() ? ERROR_FILENAME_EXCED_RANGE : GetLastError();
      return false;
    }
    if (!Move(target, backup, MOVEFILE_REPLACE_EXISTING)) {
      error = GetLastError();
      return false;
    }
    return true;
  }

  std::wstring m_gameDir;
  std::vector<PlacedFile> m_steps;
  std::vector<std::wstring> m_createdFolders;  // in the order they were made
  InstallJournal m_journal;
};

// The folders above a removed file, up to the game folder, while they are
// empty; a link is never removed through.
void RemoveEmptyFolders(const std::wstring& gameDir, const std::wstring& removed) {
  std::wstring folder = removed;
  for (;;) {
    const size_t cut = folder.find_last_of(L'\\');
    if (cut == std::wstring::npos || cut <= gameDir.size()) return;
    folder.resize(cut);
    if (Brisa::IsLinkPath(folder) || !RemoveDirectoryW(folder.c_str())) return;
  }
}

bool Fail(InstallFailure& failure, DWORD code, std::wstring fileText, std::wstring text, Transaction& transaction) {
  const std::wstring stuck = transaction.Undo();
  failure.code = code;
  failure.fileText = std::move(fileText);
  failure.text = std::move(text);
  if (!stuck.empty()) failure.text += L"; not restored: " + stuck;
  return false;
}

bool Fail(InstallFailure& failure, Transaction& transaction) {
  return Fail(failure, failure.code, failure.fileText, failure.text, transaction);
}

// Nothing is moved from, to or through a link (a link to a file would carry
// its target along, a linked folder the files elsewhere), and a folder where
// the version puts a file is not replaced: what it holds is the player's.
bool CheckPaths(const std::wstring& gameDir, const std::wstring& staged, const std::wstring& target,
                const std::wstring& backup, InstallFailure& failure) {
  for (const std::wstring& path : {staged, target, backup}) {
    const std::wstring link = Brisa::FirstLinkBelow(gameDir, path);
    if (link.empty()) continue;
    failure = {kUpdaterReplaceFailed, link + L"E:" + std::to_wstring(ERROR_CANT_ACCESS_FILE),
               link + L" is a link; the install does not go through it"};
    return false;
  }
  const DWORD attributes = GetFileAttributesW(target.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    failure = {kUpdaterReplaceFailed, target + L"E:" + std::to_wstring(ERROR_DIRECTORY),
               target + L" is a folder; the version's file does not replace it"};
    return false;
  }
  return true;
}

// Adds one version's removals and files to the transaction; false after Fail.
bool AddVersion(const std::wstring& gameDir, const Version& version, const InstallProgress& progress, size_t& index,
                size_t count, const std::atomic<bool>* stop, Transaction& transaction, InstallFailure& failure) {
  struct Item {
    const FileEntry* file;
    bool launcher;
  };
  std::vector<Item> items;
  for (const FileEntry& file : version.plugins) items.push_back({&file, false});
  for (const FileEntry& file : version.files) items.push_back({&file, false});
  for (const FileEntry& file : version.launcherFiles) items.push_back({&file, true});

  // Removed files first: a folder of the version may take a removed file's name.
  for (const std::wstring& path : version.removedFiles) {
    const std::wstring target = InstalledFilePath(gameDir, path);
    DWORD error = 0;
    if (target.empty()) continue;  // no such file can be installed
    if (!transaction.Remove(target, BackupFilePath(gameDir, version.key, path), error))
      return Fail(failure, kUpdaterReplaceFailed, target + L"E:" + std::to_wstring(error),
                  target + L" cannot be removed (system error " + std::to_wstring(error) + L")", transaction);
  }
  for (const Item& item : items) {
    const FileEntry& file = *item.file;
    if (stop != nullptr && stop->load())
      return Fail(failure, kUpdaterStopped, std::wstring(), L"the update was stopped", transaction);
    if (progress) progress(version, index++, count, file.path);
    const std::wstring staged = StagedFilePath(gameDir, version.key, file.path);
    const std::wstring target =
        item.launcher ? ClientBackFilePath(gameDir, file.path) : InstalledFilePath(gameDir, file.path);
    const std::wstring backup =
        BackupFilePath(gameDir, version.key, item.launcher ? L"ClientBack\\" + file.path : file.path);
    if (staged.empty() || target.empty())
      return Fail(failure, kUpdaterReplaceFailed, file.path + L"E:" + std::to_wstring(ERROR_FILENAME_EXCED_RANGE),
                  file.path + L": the path is too long for the game folder", transaction);
    // The staged file was verified when it arrived; one that changed size
    // since then is not installed.
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    if (!GetFileAttributesExW(staged.c_str(), GetFileExInfoStandard, &data) ||
        ((static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow) != file.size)
      return Fail(failure, kUpdaterVerifyFailed, target, staged + L" changed after it was verified", transaction);
    if (!CheckPaths(gameDir, staged, target, backup, failure)) return Fail(failure, transaction);
    DWORD error = 0;
    if (!transaction.Place(staged, target, backup, error))
      return Fail(failure, kUpdaterReplaceFailed, target + L"E:" + std::to_wstring(error),
                  target + L" cannot be replaced (system error " + std::to_wstring(error) + L")", transaction);
  }
  return true;
}

}  // namespace

bool InstallVersions(const std::wstring& gameDir, const std::vector<Version>& group, const InstallProgress& progress,
                     const std::atomic<bool>* stop, InstallFailure& failure) {
  if (group.empty()) return true;
  Transaction transaction(gameDir);
  std::wstring journalError;
  if (!transaction.Begin(group.back().key, journalError))
    return Fail(failure, kUpdaterReplaceFailed, InstallJournalPath(gameDir) + L"E:" + std::to_wstring(GetLastError()),
                journalError, transaction);
  size_t count = 0, index = 0;
  for (const Version& version : group) count += version.DownloadFileCount();
  for (const Version& version : group)
    if (!AddVersion(gameDir, version, progress, index, count, stop, transaction, failure)) return false;

  std::wstring error;
  if (!WriteInstalledVersion(gameDir, group.back().key, error))
    return Fail(failure, kUpdaterVersionFileWriteFailed, VersionFilePath(gameDir), error, transaction);
  transaction.End();

  // The versions are in: what they replaced and their staging folders can go.
  std::wstring blocked;
  for (const Version& version : group) {
    for (const std::wstring& folder :
         {BackupVersionFolder(gameDir, version.key), StagedVersionFolder(gameDir, version.key)})
      if (!folder.empty() && !Brisa::DeleteTreeWithoutFollowingLinks(folder, &blocked))
        FactoryLog(kFactoryLogError, L"[VersionUpdater] %s left behind (%s)", folder.c_str(), blocked.c_str());
    for (const std::wstring& path : version.removedFiles)
      RemoveEmptyFolders(gameDir, InstalledFilePath(gameDir, path));
  }
  return true;
}

bool InstallVersion(const std::wstring& gameDir, const Version& version, const InstallProgress& progress,
                    const std::atomic<bool>* stop, InstallFailure& failure) {
  return InstallVersions(gameDir, {version}, progress, stop, failure);
}

}  // namespace BrisaFactory
