#include "ClientFileSwap.h"

#include "util/LinkSafety.h"
#include "util/PathFunctions.h"
#include "util/ScopedHandle.h"

namespace VexoTool {

namespace {

constexpr wchar_t kNewSuffix[] = L".assistant-new";
constexpr wchar_t kOldSuffix[] = L".assistant-old";

struct PendingFile {
  std::wstring source;
  std::wstring target;
  bool targetExisted = false;
  bool staged = false;   // target + kNewSuffix written
  bool swapped = false;  // the new file is in place; the old one (if any) at target + kOldSuffix
};

// Relative paths of the files under folder, depth first.
bool ListFiles(const std::wstring& folder, const std::wstring& relative, std::vector<std::wstring>* files) {
  const std::wstring directory = relative.empty() ? folder : folder + L"\\" + relative;
  WIN32_FIND_DATAW data;
  Brisa::ScopedFindHandle find(FindFirstFileW((directory + L"\\*").c_str(), &data));
  if (!find) return GetLastError() == ERROR_FILE_NOT_FOUND;
  do {
    const std::wstring name = data.cFileName;
    if (name == L"." || name == L"..") continue;
    const std::wstring child = relative.empty() ? name : relative + L"\\" + name;
    // A link is no client file: what it points at is not ours to move (a link
    // to a file shows no reparse attribute under Wine; IsLinkPath sees it).
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) || Brisa::IsLinkPath(directory + L"\\" + name)) continue;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      if (!ListFiles(folder, child, files)) return false;
    } else {
      files->push_back(child);
    }
  } while (FindNextFileW(find.get(), &data));
  return GetLastError() == ERROR_NO_MORE_FILES;
}

bool EnsureParent(const std::wstring& path) {
  const std::wstring parent = Brisa::GetParentPath(path);
  return parent.empty() || Brisa::IsDirectoryPath(parent) || Brisa::CreateDirectories(parent);
}

// Puts every swapped file back, newest first, and removes the new copies.
bool RollBack(std::vector<PendingFile>& files, ToolLog& log) {
  bool allBack = true;
  for (auto it = files.rbegin(); it != files.rend(); ++it) {
    if (it->swapped) {
      const std::wstring old = it->target + kOldSuffix;
      bool back;
      if (it->targetExisted) {
        back = MoveFileExW(old.c_str(), it->target.c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE;
      } else {
        Brisa::ClearReadOnly(it->target);
        back = DeleteFileW(it->target.c_str()) != FALSE;
      }
      if (!back) {
        allBack = false;
        log.Line(L"restore of %s failed, error %lu", it->target.c_str(), GetLastError());
      } else {
        log.Line(L"restored %s", it->target.c_str());
      }
    }
    if (it->staged && !it->swapped) DeleteFileW((it->target + kNewSuffix).c_str());
  }
  return allBack;
}

}  // namespace

SwapResult SwapInClientFiles(const std::wstring& backupDirectory, const std::wstring& gameDirectory,
                             const std::wstring& skipPath, ToolLog& log) {
  SwapResult result;
  std::vector<std::wstring> relatives;
  if (!ListFiles(backupDirectory, L"", &relatives)) {
    result.error = GetLastError();
    result.failedPath = backupDirectory;
    log.Line(L"cannot list %s, error %lu", backupDirectory.c_str(), result.error);
    return result;
  }
  std::vector<PendingFile> files;
  for (const std::wstring& relative : relatives) {
    PendingFile file;
    file.source = backupDirectory + L"\\" + relative;
    file.target = gameDirectory + L"\\" + relative;
    if (!skipPath.empty() && _wcsicmp(file.target.c_str(), skipPath.c_str()) == 0) {
      log.Line(L"skipped %s: it is this running program", file.target.c_str());
      continue;
    }
    files.push_back(file);
  }

  // Nothing is written through, or moved along, a link in the game folder:
  // a linked folder on the way or a link at a name the swap uses stops it
  // before anything changed.
  for (const PendingFile& file : files) {
    for (const std::wstring& path : {file.target, file.target + kNewSuffix, file.target + kOldSuffix}) {
      const std::wstring link = Brisa::FirstLinkBelow(gameDirectory, path);
      if (link.empty()) continue;
      result.error = ERROR_CANT_ACCESS_FILE;
      result.failedPath = link;
      log.Line(L"%s is a link; no client file is replaced through it", link.c_str());
      return result;
    }
  }

  auto fail = [&](const PendingFile& file, const wchar_t* step) {
    result.error = GetLastError();
    result.failedPath = file.target;
    log.Line(L"%s %s failed, error %lu; putting the old files back", step, file.target.c_str(), result.error);
    result.restoreFailed = !RollBack(files, log);
    return result;
  };

  // Stage: every new file copied beside its target, nothing replaced yet.
  for (PendingFile& file : files) {
    if (!EnsureParent(file.target)) return fail(file, L"creating the folder of");
    const std::wstring staged = file.target + kNewSuffix;
    if (!CopyFileW(file.source.c_str(), staged.c_str(), FALSE)) return fail(file, L"copying");
    file.staged = true;
    SetFileAttributesW(staged.c_str(), FILE_ATTRIBUTE_NORMAL);
  }
  // Swap: the old file aside, the new one in, each a rename.
  for (PendingFile& file : files) {
    file.targetExisted = Brisa::PathExists(file.target) != FALSE;
    const std::wstring old = file.target + kOldSuffix;
    if (file.targetExisted) {
      Brisa::ClearReadOnly(file.target);
      if (!MoveFileExW(file.target.c_str(), old.c_str(), MOVEFILE_REPLACE_EXISTING)) return fail(file, L"moving aside");
    }
    if (!MoveFileExW((file.target + kNewSuffix).c_str(), file.target.c_str(), 0)) {
      const DWORD error = GetLastError();
      if (file.targetExisted) MoveFileExW(old.c_str(), file.target.c_str(), MOVEFILE_REPLACE_EXISTING);
      SetLastError(error);
      return fail(file, L"replacing");
    }
    file.swapped = true;
    ++result.replaced;
    log.Line(L"replaced %s", file.target.c_str());
  }
  for (PendingFile& file : files)
    if (file.targetExisted) DeleteFileW((file.target + kOldSuffix).c_str());
  result.ok = true;
  return result;
}

}  // namespace VexoTool
