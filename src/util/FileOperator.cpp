#include "util/FileOperator.h"

#include <cwchar>
#include <string>

#include "util/DebugTrace.h"
#include "util/FixedBuffer.h"
#include "util/PathFunctions.h"
#include "util/StringManipulate.h"
#include "util/TINIFileManipulate.h"

namespace Brisa {
namespace detail {
namespace {

struct ExeDirectoryBuffer {
  wchar_t text[kPathChars];
  ExeDirectoryBuffer() {
    DWORD length = GetModuleFileNameW(nullptr, text, kPathChars);
    // A truncated module path would name some other directory.
    if (length >= kPathChars) length = 0;
    text[length] = L'\0';
    if (wchar_t* slash = wcsrchr(text, L'\\')) *slash = L'\0';
  }
};

bool EndsWith(const std::wstring& text, wchar_t c) { return !text.empty() && text.back() == c; }

}  // namespace

const wchar_t* ExeDirectory() {
  static const ExeDirectoryBuffer directory;
  return directory.text;
}

BOOL IsRelativePath(const wchar_t* path) {
  if (path == nullptr) return TRUE;
  return wcschr(path, L':') == nullptr && path[0] != L'\\';
}

BOOL MakeFullPath(const wchar_t* relativePath, wchar_t* output, size_t capacity, const wchar_t* baseDirectory) {
  return MakeFullPathOr(relativePath, output, capacity, baseDirectory, ExeDirectory());
}

BOOL MakeFullPathOr(const wchar_t* relativePath, wchar_t* output, size_t capacity, const wchar_t* baseDirectory,
                    const wchar_t* defaultDirectory) {
  if (relativePath == nullptr || output == nullptr || capacity < 2) return FALSE;
  const wchar_t* base = (baseDirectory != nullptr && baseDirectory[0] != L'\0') ? baseDirectory : defaultDirectory;
  // No executable directory (its path did not fit): "\<path>" would name a
  // file at the root of the current drive, not one beside the program.
  if (base == nullptr || base[0] == L'\0') return FALSE;
  std::wstring full(base);
  full += L'\\';
  full += relativePath;
  return CopyIfFitsElseUntouched(output, capacity, full);
}

BOOL ResolvePath(const wchar_t* path, wchar_t* output, size_t capacity, const wchar_t* baseDirectory) {
  if (output == nullptr) return FALSE;
  if (IsRelativePath(path)) return MakeFullPath(path, output, capacity, baseDirectory);
  return CopyIfFitsElseUntouched(output, capacity, path);
}

BOOL FileExists(const wchar_t* path, BOOL allowDirectory) {
  wchar_t full[kPathChars];
  if (!ResolvePath(path, full, kPathChars, nullptr)) return FALSE;
  const DWORD attributes = GetFileAttributesW(full);
  if (attributes == INVALID_FILE_ATTRIBUTES) return FALSE;
  return allowDirectory || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

BOOL GetFileName(const wchar_t* path, wchar_t* output, size_t capacity) {
  if (path == nullptr || output == nullptr) return FALSE;
  const wchar_t* cut = wcsrchr(path, L'\\');
  if (cut == nullptr) cut = wcsrchr(path, L'/');
  return CopyIfFitsElseUntouched(output, capacity, cut != nullptr ? cut + 1 : path);
}

BOOL ConvertSlashes(wchar_t* path, size_t capacity) {
  if (path == nullptr) return FALSE;
  const size_t length = wcsnlen(path, capacity);
  if (length >= capacity || length >= kPathChars) return FALSE;
  // Same length, so the converted path always fits where it was.
  CopyIfFitsElseUntouched(path, capacity, ReplaceSeparators(path, L'\\'));
  return TRUE;
}

BOOL NormalizePath(wchar_t* path, size_t capacity) {
  if (path == nullptr || path[0] == L'\0' || wcsnlen(path, capacity) >= capacity) return TRUE;

  // Worked on a copy: a path that cannot be normalised stays as it was.
  std::wstring work(path);
  const size_t first = work.find_first_not_of(L' ');
  const size_t last = work.find_last_not_of(L' ');
  work = ReplaceSeparators(first == std::wstring::npos ? std::wstring() : work.substr(first, last - first + 1), L'\\');

  const bool addedBackslash = !EndsWith(work, L'\\');
  if (addedBackslash) {
    if (work.size() + 1 >= capacity) return FALSE;
    work += L'\\';
  }

  // "a\.\.\b": each removal can expose another "\.\" that shares a backslash
  // with the one before, so repeat until none is left.
  for (size_t at; (at = work.find(L"\\.\\")) != std::wstring::npos;) work.erase(at, 2);

  for (size_t step; (step = work.find(L"\\..\\")) != std::wstring::npos;) {
    if (step == 0) return FALSE;
    const size_t parent = work.rfind(L'\\', step - 1);
    if (parent == std::wstring::npos) return FALSE;
    work.erase(parent, step + 3 - parent);
  }

  if (addedBackslash && EndsWith(work, L'\\')) work.pop_back();
  if (!work.empty()) CharLowerBuffW(&work[0], static_cast<DWORD>(work.size()));
  wcscpy(path, work.c_str());
  return TRUE;
}

BOOL DeleteFileForce(const wchar_t* path) {
  wchar_t full[kPathChars];
  if (!ResolvePath(path, full, kPathChars, nullptr)) return FALSE;
  const DWORD attributes = GetFileAttributesW(full);
  if (attributes == INVALID_FILE_ATTRIBUTES) return FALSE;
  if (attributes & FILE_ATTRIBUTE_READONLY) SetFileAttributesW(full, FILE_ATTRIBUTE_NORMAL);
  return DeleteFileW(full);
}

BOOL HasFreeDiskSpace(DWORD bytes) {
  ULARGE_INTEGER freeForCaller;
  if (!GetDiskFreeSpaceExW(nullptr, &freeForCaller, nullptr, nullptr)) return FALSE;
  return freeForCaller.QuadPart > bytes;
}

BOOL ReadIniString(const wchar_t* iniPath, const wchar_t* section, const wchar_t* key, wchar_t* output,
                   size_t capacity) {
  if (iniPath == nullptr || section == nullptr || key == nullptr || output == nullptr || capacity < 1) return FALSE;
  output[0] = L'\0';
  wchar_t file[kPathChars];
  if (!ResolvePath(iniPath, file, kPathChars, nullptr)) return FALSE;
  // One character more than the caller can hold tells a value that fits from
  // one that the platform had to cut.
  std::wstring value(capacity + 1, L'\0');
  const DWORD read = GetPrivateProfileStringW(section, key, L"", &value[0], static_cast<DWORD>(value.size()), file);
  if (read == 0 || read >= capacity) return FALSE;
  wmemcpy(output, value.data(), read + 1);
  return TRUE;
}

}  // namespace detail
}  // namespace Brisa
