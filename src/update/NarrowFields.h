#pragma once
// Wide text into the narrow character fields of the records sent to the
// host. Two rules, one function each: a text shown in part is cut between
// characters (never inside a multi-byte character); a text that must be
// whole is copied only when it fits, otherwise the field stays empty. The
// field is expected zero-filled; no terminator is written beyond that.
#include <windows.h>

#include <cstddef>
#include <string>

namespace Brisa {

constexpr UINT kCodePageChinese = 936;

// The text converted to codePage, cut to at most maxBytes bytes.
void CopyNarrowCut(const std::wstring& text, UINT codePage, char* field, size_t maxBytes);

// The text converted to codePage when it has fewer characters than the field
// has bytes and the converted text with its terminator fits fieldBytes; 1
// when copied, 0 with the field untouched otherwise.
BOOL CopyNarrowIfFits(const std::wstring& text, UINT codePage, char* field, size_t fieldBytes);

// The text of a wide field, never read past the field's end.
template <size_t N>
std::wstring FieldText(const wchar_t (&field)[N]) {
  size_t length = 0;
  while (length < N && field[length] != L'\0') ++length;
  return std::wstring(field, length);
}

}  // namespace Brisa
