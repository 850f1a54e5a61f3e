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

bool SamePath(const std::wstring& a, const std::wstring& b) { return a.size() == b.size() && IsInside(a, b); }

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
      // A link to a file shows its target's attributes under Wine, where
      // DeleteFileW (and SetFileAttributesW) would reach the target.
      if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && IsLinkPath(child)) {
        if (!RemoveFileLink(child)) {
          if (blockedBy != nullptr && blockedBy->empty()) *blockedBy = child;
          complete = false;
        }
        continue;
      }
      if (entry.dwFileAttributes & FILE_ATTRIBUTE_READONLY)
        SetFileAttributesW(child.c_str(), entry.dwFileAttributes & ~FILE_ATTRIBUTE_READONLY);
      if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        if (!DeleteTree(child, blockedBy)) complete = false;
      } else if (!DeleteFileW(child.c_str())) {
        complete = false;
      }
    } while (FindNextFileW(search.get(), &entry));
  }
  search.reset();
  if (!complete) return false;
  return RemoveDirectoryW(folder.c_str()) != 0;
}

}  // namespace

bool IsLinkPath(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return true;
  // A link to a folder always shows the reparse attribute (Wine too); only
  // a link to a file needs the costlier look at where it resolves.
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return false;
  const std::wstring parent = GetParentPath(path);
  const std::wstring name = GetLastPathPart(path);
  if (parent.empty() || parent == path || name.empty()) return false;
  const std::wstring resolved = ResolvedPath(path);
  const std::wstring resolvedParent = ResolvedPath(parent);
  if (resolved.empty() || resolvedParent.empty()) return false;
  return !SamePath(resolved, JoinPath(resolvedParent, name, L'\\'));
}

bool RemoveFileLink(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && ((attributes & FILE_ATTRIBUTE_DIRECTORY) || !IsLinkPath(path)))
    return false;
  const std::wstring stand = path + L".~unlink";
  {
    // CREATE_NEW never follows a link: a planted one at this name fails it.
    ScopedHandle made(CreateFileW(stand.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY,
                                  nullptr));
    if (!made) return false;
  }
  if (!MoveFileExW(stand.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    const DWORD error = GetLastError();
    DeleteFileW(stand.c_str());
    SetLastError(error);
    return false;
  }
  return DeleteFileW(path.c_str()) != 0;
}

HANDLE OpenOwnFile(const std::wstring& path, DWORD access, DWORD share, bool keep) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    const bool link = IsLinkPath(path);
    if (!link && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      SetLastError(ERROR_DIRECTORY);
      return INVALID_HANDLE_VALUE;
    }
    if (!link) return CreateFileW(path.c_str(), access, share, nullptr, keep ? OPEN_EXISTING : TRUNCATE_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
    if (!RemoveFileLink(path)) {
      SetLastError(ERROR_CANT_ACCESS_FILE);
      return INVALID_HANDLE_VALUE;
    }
  }
  // CREATE_NEW, never CREATE_ALWAYS: only it refuses a link whose target is
  // gone (the others make the target, wherever it points).
  HANDLE file = CreateFileW(path.c_str(), access, share, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) return file;
  const DWORD error = GetLastError();
  if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return INVALID_HANDLE_VALUE;
  if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES || !RemoveFileLink(path)) {
    SetLastError(ERROR_CANT_ACCESS_FILE);
    return INVALID_HANDLE_VALUE;
  }
  return CreateFileW(path.c_str(), access, share, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool HasLinkBelow(const std::wstring& base, const std::wstring& path) { return !FirstLinkBelow(base, path).empty(); }

std::wstring FirstLinkBelow(const std::wstring& base, const std::wstring& path) {
  if (!IsInside(base, path)) return path;
  size_t position = base.size();
  while (position < path.size()) {
    while (position < path.size() && IsSeparator(path[position])) ++position;
    size_t end = position;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    if (end == position) break;
    const std::wstring prefix = path.substr(0, end);
    if (GetFileAttributesW(prefix.c_str()) == INVALID_FILE_ATTRIBUTES) return std::wstring();  // not there yet
    if (IsLinkPath(prefix)) return prefix;
    position = end;
  }
  return std::wstring();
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
