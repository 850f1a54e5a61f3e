#include "core/RegistryFile.h"

#include <vector>

namespace BrisaFactory {
namespace {
// A chain of redirections that loops is cut here.
constexpr int kMaxRedirects = 8;
constexpr DWORD kValueChars = 1024;
}  // namespace

std::wstring ExecutableDirectory() {
  std::vector<wchar_t> path(MAX_PATH);
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return L".";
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
  return cut == std::wstring::npos ? std::wstring(L".") : file.substr(0, cut);
}

std::wstring ResolveFrom(const std::wstring& folder, const std::wstring& path) {
  return IsAbsolutePath(path) ? path : folder + L"\\" + path;
}

std::wstring TrimBlanks(const std::wstring& text) {
  const size_t first = text.find_first_not_of(L" \t");
  if (first == std::wstring::npos) return std::wstring();
  return text.substr(first, text.find_last_not_of(L" \t") - first + 1);
}

std::wstring ReadRegistryValue(const std::wstring& registryFile, const wchar_t* section, const wchar_t* key) {
  std::vector<wchar_t> value(kValueChars, L'\0');
  GetPrivateProfileStringW(section, key, L"", value.data(), kValueChars, registryFile.c_str());
  return TrimBlanks(value.data());
}

std::wstring RegistryFileFor(const wchar_t* registryPath) {
  std::wstring file = (registryPath == nullptr || registryPath[0] == L'\0')
                          ? BesideExecutable(L"Brisa.ini")
                          : ResolveFrom(ExecutableDirectory(), registryPath);
  for (int hop = 0; hop < kMaxRedirects; ++hop) {
    const std::wstring redirect = ReadRegistryValue(file, L"Redirect", L"Path");
    if (redirect.empty()) break;
    if (!IsAbsolutePath(redirect)) return ResolveFrom(DirectoryOf(file), redirect);
    file = redirect;
  }
  return file;
}

}  // namespace BrisaFactory
