#include "util/SafePath.h"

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

}  // namespace Brisa
