#pragma once
// DOS device names (CON, NUL, COM1, LPT1, ...) open a device instead of a
// file in any folder and with any extension ("sub\nul.txt" is NUL), so a path
// taken from outside must not name one in any of its components. Header-only
// so that the module, the factory's stand-ins and the tools share one list.
#include <cwchar>
#include <string>

namespace Brisa {

// True when `component` (one path component, no separator) names a device:
// the part before the first "." or ":", trailing blanks removed, is one of
// CON, PRN, AUX, NUL, CONIN$, CONOUT$, or COM/LPT followed by one digit
// (the superscript digits 1-3 included), compared ignoring case.
inline bool IsDosDeviceName(const std::wstring& component) {
  std::wstring base = component.substr(0, component.find_first_of(L".:"));
  while (!base.empty() && base.back() == L' ') base.pop_back();
  static const wchar_t* const kDevices[] = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"};
  for (const wchar_t* device : kDevices)
    if (_wcsicmp(base.c_str(), device) == 0) return true;
  if (base.size() == 4 && (_wcsnicmp(base.c_str(), L"COM", 3) == 0 || _wcsnicmp(base.c_str(), L"LPT", 3) == 0)) {
    const wchar_t digit = base[3];
    return (digit >= L'0' && digit <= L'9') || digit == L'\u00B9' || digit == L'\u00B2' || digit == L'\u00B3';
  }
  return false;
}

// True when any component of `path` ("\" or "/" separated) names a device,
// and for the device namespace prefix "\\.\" itself.
inline bool PathNamesDosDevice(const std::wstring& path) {
  if (path.compare(0, 4, L"\\\\.\\") == 0 || path.compare(0, 4, L"//./") == 0) return true;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find_first_of(L"\\/", start);
    if (end == std::wstring::npos) end = path.size();
    if (end > start && IsDosDeviceName(path.substr(start, end - start))) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace Brisa
