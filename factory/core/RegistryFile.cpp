/*
 * Turns a request's registry path into a file and reads trimmed values from it, with the path
 * helpers this needs. Relative paths are joined to a folder that carries no trailing backslash.
 */
#include "core/RegistryFile.h"

#include <vector>

#include "util/DebugTrace.h"  // kPathChars
#include "util/RegistryFile.h"
#include "util/StringManipulate.h"

namespace BrisaFactory {
namespace {
constexpr DWORD kValueChars = 1024;
}  // namespace

std::wstring ExecutableDirectory() {
  std::vector<wchar_t> path(MAX_PATH);
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return L".";
    // A name that was cut answers the full buffer size, so only a smaller length is complete;
    // otherwise the buffer doubles, from 260 to 520 and so on.
    if (length < path.size()) return DirectoryOf(std::wstring(path.data(), length));
    path.resize(path.size() * 2);
  }
}

std::wstring BesideExecutable(const std::wstring& name) { return ExecutableDirectory() + L"\\" + name; }

bool IsAbsolutePath(const std::wstring& path) {
  return path.find(L':') != std::wstring::npos || (!path.empty() && path[0] == L'\\');
}

std::wstring DirectoryOf(const std::wstring& file) {
  const size_t cut = file.find_last_of(L"\\/");
  // "C:\Brisa.ini" gives "C:", which becomes a root path again once ResolveFrom adds its
  // backslash.
  return cut == std::wstring::npos ? std::wstring(L".") : file.substr(0, cut);
}

std::wstring ResolveFrom(const std::wstring& folder, const std::wstring& path) {
  return IsAbsolutePath(path) ? path : folder + L"\\" + path;
}

std::wstring ReadRegistryValue(const std::wstring& registryFile, const wchar_t* section, const wchar_t* key) {
  std::vector<wchar_t> value(kValueChars, L'\0');
  // A value longer than 1023 characters arrives cut to that length.
  GetPrivateProfileStringW(section, key, L"", value.data(), kValueChars, registryFile.c_str());
  return Brisa::TrimSpacesAndTabs(value.data());
}

std::wstring RegistryFileFor(const wchar_t* registryPath) {
  // The module's own rule, so that both always agree on the file.
  wchar_t file[Brisa::kPathChars] = {};
  Brisa::LocateRegistryFile(registryPath, file);
  return file;
}

}  // namespace BrisaFactory
