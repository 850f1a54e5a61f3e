#include "gamefixer/SafePath.h"

#include <cwchar>

namespace Brisa {
namespace {

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

bool IsDeviceName(const std::wstring& component) {
  // A device name keeps its meaning with any extension ("nul.txt").
  std::wstring base = component.substr(0, component.find(L'.'));
  while (!base.empty() && base.back() == L' ') base.pop_back();
  static const wchar_t* const kDevices[] = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"};
  for (const wchar_t* device : kDevices)
    if (_wcsicmp(base.c_str(), device) == 0) return true;
  if (base.size() == 4 && (_wcsnicmp(base.c_str(), L"COM", 3) == 0 || _wcsnicmp(base.c_str(), L"LPT", 3) == 0))
    return base[3] >= L'0' && base[3] <= L'9';
  return false;
}

bool IsSafeComponent(const std::wstring& component) {
  if (component.empty()) return true;  // a doubled separator names nothing new
  size_t meaningful = component.find_last_not_of(L". ");
  if (meaningful == std::wstring::npos) return false;  // ".", "..", "...", ". ."
  return !IsDeviceName(component);
}

}  // namespace

bool IsSafeRelativePath(const std::wstring& path) {
  if (path.empty() || IsSeparator(path[0])) return false;
  for (wchar_t c : path)
    if (c == L':' || c < 0x20) return false;
  size_t start = 0;
  // The bound includes the size so that a trailing separator ends on an empty component: for "a\"
  // start becomes 2, where substr is still valid.
  while (start <= path.size()) {
    size_t end = start;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    if (!IsSafeComponent(path.substr(start, end - start))) return false;
    start = end + 1;
  }
  return true;
}

}  // namespace Brisa
