/*
 * Takes paths apart and joins them as plain text, and builds the directory work on top of that.
 * The text functions never touch the disk, so they accept paths that do not exist. CreatePath and
 * CopyDirectory rely on CreateDirectories for missing folders, and CopyDirectory calls itself for
 * each subfolder, using JoinPath to go down and MakeRelativePath to name a file for the skip list.
 */
#include "util/PathFunctions.h"

#include "util/ScopedHandle.h"
#include "util/StringManipulate.h"

namespace Brisa {
namespace {

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// Removes one separator at most, so a path ending in two keeps one.
std::wstring WithoutTrailingSeparator(const std::wstring& path) {
  if (!path.empty() && IsSeparator(path.back())) return path.substr(0, path.size() - 1);
  return path;
}

size_t LastSeparator(const std::wstring& path) { return path.find_last_of(L"\\/"); }

DWORD Attributes(const std::wstring& path) { return GetFileAttributesW(path.c_str()); }

// Goes through the whole set because its own lookup is case-sensitive and would miss "Data\A.txt"
// for "data\a.txt".
bool InSkipSet(const std::set<std::wstring>* skip, const std::wstring& relative) {
  if (skip == nullptr) return false;
  for (const std::wstring& entry : *skip)
    if (_wcsicmp(entry.c_str(), relative.c_str()) == 0) return true;
  return false;
}

// Answers FALSE so that a caller can record the path and leave in one statement.
BOOL Fail(std::vector<std::wstring>* failures, const std::wstring& path) {
  if (failures != nullptr) failures->push_back(path);
  return FALSE;
}

}  // namespace

BOOL PathExists(const std::wstring& path) { return Attributes(path) != INVALID_FILE_ATTRIBUTES; }

BOOL IsDirectoryPath(const std::wstring& path) {
  // Without the backslash, "C:" means the current directory of that drive, not its root.
  const std::wstring tested = (path.size() == 2 && path[1] == L':') ? path + L"\\" : path;
  const DWORD attributes = Attributes(tested);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::wstring GetParentPath(const std::wstring& path) {
  const std::wstring trimmed = WithoutTrailingSeparator(path);
  const size_t cut = LastSeparator(trimmed);
  if (cut == std::wstring::npos) return std::wstring();
  if (cut == 0) return trimmed.substr(0, 1);
  return trimmed.substr(0, cut);
}

std::wstring GetLastPathPart(const std::wstring& path) {
  const std::wstring trimmed = WithoutTrailingSeparator(path);
  const size_t cut = LastSeparator(trimmed);
  if (cut == std::wstring::npos) return trimmed;
  return trimmed.substr(cut + 1);
}

std::wstring TrimPath(const std::wstring& path) {
  std::wstring trimmed = TrimSpacesAndTabs(path);
  // A lone "\" is kept, while "C:\" becomes "C:", a form that IsDirectoryPath can still test.
  if (trimmed.size() > 1) trimmed = WithoutTrailingSeparator(trimmed);
  return trimmed;
}

std::wstring JoinPath(const std::wstring& a, const std::wstring& b, wchar_t separator) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  const bool aEnds = a.back() == separator;
  const bool bBegins = b.front() == separator;
  if (aEnds && bBegins) return a + b.substr(1);
  if (aEnds || bBegins) return a + b;
  return a + separator + b;
}

std::wstring ReplaceSeparators(const std::wstring& path, wchar_t separator) {
  std::wstring result(path);
  for (wchar_t& c : result)
    if (IsSeparator(c)) c = separator;
  return result;
}

std::wstring MakeRelativePath(const std::wstring& base, const std::wstring& path) {
  if (path.size() <= base.size()) return std::wstring();
  size_t start = base.size();
  // For base "C:\g" and path "C:\g\a", start moves from 4 to 5 and the result is "a". With base
  // "C:\g\" it is 5 already.
  if ((base.empty() || !IsSeparator(base.back())) && IsSeparator(path[start])) ++start;
  return path.substr(start);
}

BOOL CreateDirectories(const std::wstring& path) {
  if (path.empty()) return FALSE;
  const std::wstring parent = GetParentPath(path);
  // The result can be ignored: if the parent is still missing, the creation below fails and gives
  // the answer. The recursion ends at a parent that exists or is empty.
  if (!parent.empty() && !PathExists(parent)) CreateDirectories(parent);
  return CreateDirectoryW(path.c_str(), nullptr);
}

BOOL CreatePath(const std::wstring& path, BOOL isDirectory) {
  if (path.empty()) return FALSE;
  // Both sides are compared with FALSE first, since a true BOOL may be any nonzero value.
  if (PathExists(path)) return (IsDirectoryPath(path) != FALSE) == (isDirectory != FALSE);
  if (isDirectory) return CreateDirectories(path);
  const std::wstring parent = GetParentPath(path);
  if (parent.empty()) return FALSE;
  if (!PathExists(parent)) CreateDirectories(parent);
  // CREATE_NEW fails if the file has appeared since the check above, so existing contents are
  // never cut. No access rights are needed just to create it.
  ScopedHandle file(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  return file.valid();
}

BOOL ClearReadOnly(const std::wstring& path) {
  const DWORD attributes = Attributes(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return FALSE;
  if ((attributes & FILE_ATTRIBUTE_READONLY) == 0) return TRUE;
  return SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
}

// The target is created before the source is searched, so a missing source leaves an empty target
// and answers 0 without an entry in failures. A move takes files only; the source folders remain.
// What was copied or moved before a failure stays in the target.
BOOL CopyDirectory(const std::wstring& source, const std::wstring& target, const std::wstring& root, BOOL move,
                   const std::set<std::wstring>* skip, std::vector<std::wstring>* failures) {
  if (!PathExists(target) && !CreateDirectories(target)) return FALSE;

  WIN32_FIND_DATAW entry;
  ScopedFindHandle search(FindFirstFileW(JoinPath(source, L"*.*", L'\\').c_str(), &entry));
  if (!search.valid()) return FALSE;
  do {
    const std::wstring name(entry.cFileName);
    if (name == L"." || name == L"..") continue;
    const std::wstring sourcePath = JoinPath(source, name, L'\\');
    const std::wstring targetPath = JoinPath(target, name, L'\\');

    if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      // The level that failed has already recorded the path. root is handed down unchanged, so
      // skip entries are relative to the top folder at every depth.
      if (!CopyDirectory(sourcePath, targetPath, root, move, skip, failures)) return FALSE;
      continue;
    }
    // Only files are matched against skip; naming a folder there does not leave out its contents.
    if (InSkipSet(skip, MakeRelativePath(root, sourcePath))) continue;
    // Neither call below can replace a read-only file.
    if (PathExists(targetPath) && !ClearReadOnly(targetPath)) return Fail(failures, targetPath);
    // MOVEFILE_COPY_ALLOWED lets a move reach another volume, as a copy followed by a deletion.
    const BOOL done = move ? MoveFileExW(sourcePath.c_str(), targetPath.c_str(),
                                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED)
                           : CopyFileW(sourcePath.c_str(), targetPath.c_str(), FALSE);
    if (!done) return Fail(failures, targetPath);
  } while (FindNextFileW(search.get(), &entry));
  return TRUE;
}

}  // namespace Brisa
