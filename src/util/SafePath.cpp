#include "util/SafePath.h"

#include <windows.h>

#include <cwchar>

#include "util/DosDeviceName.h"

namespace Brisa {
namespace {

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

bool IsSafeComponent(const std::wstring& component) {
  if (component.empty()) return true;  // a doubled separator names nothing new
  size_t meaningful = component.find_last_not_of(L". ");
  if (meaningful == std::wstring::npos) return false;  // ".", "..", "...", ". ."
  return !IsDosDeviceName(component);
}

}  // namespace

bool IsSafeRelativePath(const std::wstring& path) {
  if (path.empty() || IsSeparator(path[0])) return false;
  for (wchar_t c : path)
    if (c == L':' || c < 0x20) return false;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = start;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    if (!IsSafeComponent(path.substr(start, end - start))) return false;
    start = end + 1;
  }
  return true;
}

std::wstring WindowsPathKey(const std::wstring& path) {
  std::wstring key;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = start;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    std::wstring component = path.substr(start, end - start);
    const size_t kept = component.find_last_not_of(L". ");
    component.resize(kept == std::wstring::npos ? 0 : kept + 1);
    if (!component.empty()) {
      // Folded without the user's locale (a Turkish dotless i is no "I").
      LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, component.c_str(), static_cast<int>(component.size()),
                   &component[0], static_cast<int>(component.size()));
      if (!key.empty()) key += L'\\';
      key += component;
    }
    start = end + 1;
  }
  return key;
}

}  // namespace Brisa
