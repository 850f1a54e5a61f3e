/*
 * Copies a text into a caller's field, leaving the field empty when text and terminator do not
 * fit.
 */
#include "HostLaunchSettings.h"

#include <cwchar>

BOOL HostLaunchSettings::Copy(const std::wstring& text, wchar_t* out, DWORD capacity) {
  if (out == nullptr || capacity == 0) return FALSE;
  if (text.size() >= capacity) {
    out[0] = L'\0';
    return FALSE;
  }
  wmemcpy(out, text.c_str(), text.size() + 1);
  return TRUE;
}
