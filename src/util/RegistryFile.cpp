/*
 * Finds the INI file to use by following its redirections, then works out from a registry file's
 * values where the factory library lies. Paths are put together in fixed buffers, and a piece that
 * no longer fits is left out. Relative values are joined to the directory of the file that holds
 * them, while a relative hint starts from the executable's directory.
 */
#include "util/RegistryFile.h"

#include <cwchar>
#include <string>

#include "util/DebugTrace.h"
#include "util/FileOperator.h"
#include "util/FixedBuffer.h"
#include "util/StringManipulate.h"

namespace Brisa {
namespace {

// The "361" values are read whole into this many characters, then trimmed.
constexpr DWORD kRawValueChars = 1024;
// "NotUseDefaultDllPath" only ever needs its first character.
constexpr size_t kFlagChars = 10;

// Appends piece when the result still fits kPathChars; otherwise leaves it out.
void AppendIfFits(wchar_t* buffer, const wchar_t* piece) { detail::AppendIfFits(buffer, kPathChars, piece); }

// A missing file, section or key gives fallback; a value longer than the buffer comes back cut to
// capacity - 1 characters.
void ReadProfile(const wchar_t* file, const wchar_t* section, const wchar_t* key, const wchar_t* fallback,
                 wchar_t* out, DWORD capacity) {
  GetPrivateProfileStringW(section, key, fallback, out, capacity, file);
}

}  // namespace

const wchar_t* ExecutableDirectory() { return detail::ExeDirectory(); }

bool IsRelativeRegistryPath(const wchar_t* path) { return detail::IsRelativePath(path) != FALSE; }

void TrimInto(const wchar_t* text, wchar_t* out, size_t capacity) {
  // Null is replaced first because a std::wstring cannot be built from a null pointer.
  CopyIfFitsElseEmpty(out, capacity, TrimSpacesAndTabs(text != nullptr ? text : L""));
}

void JoinToFileDirectory(const wchar_t* file, const wchar_t* path, wchar_t* out) {
  out[0] = L'\0';
  const wchar_t* cut = wcsrchr(file, L'\\');
  // The slash counts only when there is no backslash at all: "C:\a/b.ini" is cut after "C:\", not
  // after "a/".
  if (cut == nullptr) cut = wcsrchr(file, L'/');
  if (cut == nullptr) {
    AppendIfFits(out, file);
    AppendIfFits(out, L"\\");
  } else {
    // The + 1 keeps the separator: in "C:\app\Brisa.ini" the last backslash is at index 6, so the
    // 7 characters "C:\app\" are copied.
    size_t length = static_cast<size_t>(cut - file) + 1;
    if (length < kPathChars) {
      wmemcpy(out, file, length);
      out[length] = L'\0';
    }
  }
  AppendIfFits(out, path);
}

bool LocateRegistryFile(const wchar_t* hint, wchar_t* registryFile) {
  return LocateRegistryFileFrom(ExecutableDirectory(), hint, registryFile);
}

bool LocateRegistryFileFrom(const wchar_t* executableDirectory, const wchar_t* hint, wchar_t* registryFile) {
  registryFile[0] = L'\0';
  const bool relative = hint == nullptr || hint[0] == L'\0' || IsRelativeRegistryPath(hint);
  // Without a known executable directory a relative name would resolve
  // against the root of the current drive: there is no registry file then.
  if (relative && (executableDirectory == nullptr || executableDirectory[0] == L'\0')) return false;
  wchar_t current[kPathChars];
  if (hint == nullptr || hint[0] == L'\0') {
    CopyIfFitsElseEmpty(current, kPathChars, executableDirectory);
    AppendIfFits(current, L"\\");
    AppendIfFits(current, L"Brisa.ini");
  } else if (IsRelativeRegistryPath(hint)) {
    CopyIfFitsElseEmpty(current, kPathChars, executableDirectory);
    AppendIfFits(current, L"\\");
    AppendIfFits(current, hint);
  } else {
    CopyIfFitsElseEmpty(current, kPathChars, hint);
  }

  // Absolute redirections chain; a relative one ends the chain. A chain that
  // revisits a file or grows too long is cut at the file reached.
  wchar_t visited[kMaxRegistryRedirects + 1][kPathChars];
  // The array has room for the starting file and 16 redirections. The check further down ends the
  // loop once 17 entries are stored, so an 18th is never written.
  int visitedCount = 0;
  for (;;) {
    wcscpy(visited[visitedCount++], current);
    wchar_t redirect[kPathChars];
    // Whether the file exists is not tested: a missing one reads as having no redirection, and its
    // path is still the answer.
    ReadProfile(current, L"Redirect", L"Path", L"", redirect, kPathChars);
    if (IsEmptyOrSpacesAndTabs(redirect)) break;
    if (IsRelativeRegistryPath(redirect)) {
      // A second buffer is needed because JoinToFileDirectory empties its output before it reads
      // the file path, which here is current.
      wchar_t joined[kPathChars];
      JoinToFileDirectory(current, redirect, joined);
      wcscpy(current, joined);
      break;
    }
    bool seen = false;
    // Paths are compared as text without regard to case; a file spelled in two ways counts as two,
    // and then the redirection limit ends the loop.
    for (int i = 0; i < visitedCount; ++i) seen = seen || _wcsicmp(visited[i], redirect) == 0;
    if (seen || visitedCount > kMaxRegistryRedirects) {
      ModuleTrace(L"[Brisa_Error] Registry redirection chain cut at %s\n", current);
      break;
    }
    wcscpy(current, redirect);
  }
  wcscpy(registryFile, current);
  return true;
}

void ResolveFactoryLibraryPath(const wchar_t* registryFile, wchar_t* libraryPath) {
  wchar_t raw[kRawValueChars];
  wchar_t library[kPathChars];
  ReadProfile(registryFile, L"361", L"DLL", L"", raw, kRawValueChars);
  TrimInto(raw, library, kPathChars);
  if (!IsRelativeRegistryPath(library)) {  // an empty value counts as relative
    wcscpy(libraryPath, library);
    return;
  }

  wchar_t notUseDefault[kFlagChars];
  ReadProfile(registryFile, L"361", L"NotUseDefaultDllPath", L"0", raw, kRawValueChars);
  // The flag is judged by its first character, so "1" and "1 yes" both set it. A value too long
  // for the buffer becomes empty and counts as not set.
  TrimInto(raw, notUseDefault, kFlagChars);
  if (notUseDefault[0] == L'1') {
    JoinToFileDirectory(registryFile, library, libraryPath);
    return;
  }

  wchar_t defaultDirectory[kPathChars];
  ReadProfile(registryFile, L"DefaultValue", L"DllPath", L"", defaultDirectory, kPathChars);
  wchar_t candidate[kPathChars];
  if (!IsEmptyOrSpacesAndTabs(defaultDirectory)) {
    CopyIfFitsElseEmpty(candidate, kPathChars, defaultDirectory);
    AppendIfFits(candidate, L"\\");
    AppendIfFits(candidate, library);
  } else {
    CopyIfFitsElseEmpty(candidate, kPathChars, library);
  }
  // Still relative when DllPath is empty or itself relative. With the registry file
  // "C:\app\Brisa.ini", DllPath "lib" and DLL "f.dll", the candidate "lib\f.dll" becomes
  // "C:\app\lib\f.dll"; with DllPath "D:\lib" it is used as "D:\lib\f.dll".
  if (IsRelativeRegistryPath(candidate)) {
    JoinToFileDirectory(registryFile, candidate, libraryPath);
  } else {
    wcscpy(libraryPath, candidate);
  }
}

}  // namespace Brisa
