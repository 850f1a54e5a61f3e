/*
 * Decides whether a path passes through a link, and deletes folder trees without entering one. The
 * deletion and the HasLinkBelow check read the attributes of each entry, which describe the link
 * itself. StaysInsideFolder takes the other way: it opens the path through its links and compares
 * where both ends really are. IsInside is the text comparison behind both checks, given the paths
 * as written in one case and the resolved ones in the other.
 */
#include "util/LinkSafety.h"

#include <cwctype>
#include <vector>

#include "util/PathFunctions.h"
#include "util/ScopedHandle.h"

namespace Brisa {
namespace {

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// The path as the system resolves it, every link followed ("\\?\" forms
// reduced to the drive form), or empty when it cannot be opened.
std::wstring ResolvedPath(const std::wstring& path) {
  // FILE_FLAG_BACKUP_SEMANTICS is needed to open a directory. FILE_FLAG_OPEN_REPARSE_POINT must
  // stay out, or the handle would name the link instead of its target.
  ScopedHandle handle(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!handle) return std::wstring();
  std::vector<wchar_t> buffer(1024);
  DWORD length = GetFinalPathNameByHandleW(handle.get(), buffer.data(), static_cast<DWORD>(buffer.size()), 0);
  // For a buffer that is too small the call answers the size it needs, so one retry with that size
  // follows.
  if (length >= buffer.size()) {
    buffer.resize(length + 1);
    length = GetFinalPathNameByHandleW(handle.get(), buffer.data(), static_cast<DWORD>(buffer.size()), 0);
  }
  if (length == 0 || length >= buffer.size()) return std::wstring();
  std::wstring resolved(buffer.data(), length);
  // The longer prefix is tested first because the shorter one matches it as well.
  // "\\?\UNC\server\share" becomes "\\server\share".
  if (resolved.compare(0, 8, L"\\\\?\\UNC\\") == 0) resolved = L"\\\\" + resolved.substr(8);
  else if (resolved.compare(0, 4, L"\\\\?\\") == 0) resolved.erase(0, 4);
  while (resolved.size() > 3 && IsSeparator(resolved.back())) resolved.pop_back();
  return resolved;
}

// Compares text only, ignoring case and the kind of separator; ".." steps are not resolved here.
bool IsInside(const std::wstring& folder, const std::wstring& path) {
  if (folder.empty() || path.size() < folder.size()) return false;
  for (size_t i = 0; i < folder.size(); ++i) {
    const wchar_t a = IsSeparator(folder[i]) ? L'\\' : towlower(folder[i]);
    const wchar_t b = IsSeparator(path[i]) ? L'\\' : towlower(path[i]);
    if (a != b) return false;
  }
  // The match must end at a component boundary: "C:\game2" is not inside "C:\game". A folder such
  // as "C:\" brings its own boundary.
  return path.size() == folder.size() || IsSeparator(path[folder.size()]) || IsSeparator(folder.back());
}

// Works depth first, since RemoveDirectoryW takes only an empty folder. A failure does not end the
// loop: the other entries are still deleted, and the false answer travels up so that each folder
// above is kept.
bool DeleteTree(const std::wstring& folder, std::wstring* blockedBy) {
  bool complete = true;
  WIN32_FIND_DATAW entry;
  ScopedFindHandle search(FindFirstFileW(JoinPath(folder, L"*", L'\\').c_str(), &entry));
  if (search) {
    do {
      const std::wstring name = entry.cFileName;
      if (name == L"." || name == L"..") continue;
      const std::wstring child = JoinPath(folder, name, L'\\');
      if (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        // Removing a link can reach its target on some file systems: leave it.
        if (blockedBy != nullptr && blockedBy->empty()) *blockedBy = child;
        complete = false;
        continue;
      }
      // DeleteFileW refuses a read-only file.
      if (entry.dwFileAttributes & FILE_ATTRIBUTE_READONLY)
        SetFileAttributesW(child.c_str(), entry.dwFileAttributes & ~FILE_ATTRIBUTE_READONLY);
      if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        if (!DeleteTree(child, blockedBy)) complete = false;
      } else if (!DeleteFileW(child.c_str())) {
        complete = false;
      }
    } while (FindNextFileW(search.get(), &entry));
  }
  // The search holds the folder open, so it has to end before the folder is removed.
  search.reset();
  if (!complete) return false;
  return RemoveDirectoryW(folder.c_str()) != 0;
}

}  // namespace

bool IsLinkPath(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool HasLinkBelow(const std::wstring& base, const std::wstring& path) {
  if (!IsInside(base, path)) return true;
  size_t position = base.size();
  while (position < path.size()) {
    while (position < path.size() && IsSeparator(path[position])) ++position;
    size_t end = position;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    if (end == position) break;
    // The prefix grows by one component each round: for base "C:\g" and path "C:\g\a\b" it is
    // "C:\g\a", then "C:\g\a\b".
    const std::wstring prefix = path.substr(0, end);
    if (GetFileAttributesW(prefix.c_str()) == INVALID_FILE_ATTRIBUTES) return false;  // the rest does not exist yet
    if (IsLinkPath(prefix)) return true;
    position = end;
  }
  return false;
}

// *blockedBy should be empty on entry: DeleteTree records a link only in an empty string, so the
// first one found is the one named. A path that is a file is not deleted and answers false.
bool DeleteTreeWithoutFollowingLinks(const std::wstring& folder, std::wstring* blockedBy) {
  const DWORD attributes = GetFileAttributesW(folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return true;
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    if (blockedBy != nullptr) *blockedBy = folder;
    return false;
  }
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
  if (attributes & FILE_ATTRIBUTE_READONLY) SetFileAttributesW(folder.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
  return DeleteTree(folder, blockedBy);
}

bool StaysInsideFolder(const std::wstring& folder, const std::wstring& path) {
  const std::wstring resolvedFolder = ResolvedPath(folder);
  if (resolvedFolder.empty()) return false;
  // The deepest part of the path that exists is what a write goes through.
  std::wstring existing = path;
  std::wstring rest;
  // Moves missing components from existing to rest. With only "C:\g" present, "C:\g\new\a.txt"
  // ends as existing "C:\g" and rest "new\a.txt".
  while (!existing.empty() && GetFileAttributesW(existing.c_str()) == INVALID_FILE_ATTRIBUTES) {
    // The parent of a non-empty path is shorter than the path, so the loop ends, at the latest
    // with an empty string, which is refused below.
    const std::wstring parent = GetParentPath(existing);
    if (parent == existing) return false;
    rest = JoinPath(GetLastPathPart(existing), rest, L'\\');
    existing = parent;
  }
  if (existing.empty()) return false;
  const std::wstring resolved = ResolvedPath(existing);
  if (resolved.empty()) return false;
  // What is still to be created must not climb out either.
  for (size_t start = 0; start < rest.size();) {
    size_t end = rest.find(L'\\', start);
    if (end == std::wstring::npos) end = rest.size();
    if (rest.compare(start, end - start, L"..") == 0) return false;
    start = end + 1;
  }
  return IsInside(resolvedFolder, resolved);
}

}  // namespace Brisa
