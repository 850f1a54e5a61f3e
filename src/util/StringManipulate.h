#pragma once
// Wide text in fixed buffers. Capacities count characters including the
// terminating zero. A result that does not fit is refused, never written cut
// (FormatText cuts only when the caller allows it).
//
// StringManipulate<C> is an empty mix-in base for the classes that use these
// helpers; free-standing code uses them through EmptyClass (util/EmptyClass.h).
// The shared implementations live in Brisa::detail.
#include <windows.h>

#include <cstdarg>
#include <cstddef>
#include <string>

namespace Brisa {

// Spaces and tabs: what command lines separate at, and what the registry
// file and settings values are trimmed of. (A *blank* text, IsBlankText,
// holds spaces only.)
bool IsSpaceOrTab(wchar_t c);
// True for null, empty, or nothing but spaces and tabs.
bool IsEmptyOrSpacesAndTabs(const wchar_t* text);
// Without leading and trailing spaces and tabs; inner ones stay.
std::wstring TrimSpacesAndTabs(const std::wstring& text);
namespace detail {

int TrimSpaces(const wchar_t* text, wchar_t* output, size_t capacity);
BOOL IsBlankText(const wchar_t* text);
BOOL EqualsTrimmedNoCase(const wchar_t* a, const wchar_t* b);
BOOL ToLowerAscii(wchar_t* text);
BOOL FormatTextV(wchar_t* output, size_t capacity, BOOL allowCut, const wchar_t* format, va_list args);
int SplitText(wchar_t* text, const wchar_t* delimiters, wchar_t** fields, int fieldCapacity, BOOL keepEmpty);
int TrimToInt(const wchar_t* text);
const wchar_t* FindNoCase(const wchar_t* text, const wchar_t* pattern);
int ReplaceFirst(const wchar_t* text, const wchar_t* pattern, const wchar_t* replacement, wchar_t* output,
                 size_t capacity);
int ReplaceAll(const wchar_t* text, const wchar_t* pattern, const wchar_t* replacement, wchar_t* output,
               size_t capacity);
BOOL AppendIfFits(wchar_t* buffer, size_t capacity, const wchar_t* text);
DWORD ParseHexNumber(const wchar_t* text);

}  // namespace detail

template <typename C>
class StringManipulate {
 public:
  // Copies text without leading and trailing spaces (U+0020 only) into output,
  // which may be text itself. Answers the length; 0 with an empty output when
  // nothing is left or the result does not fit.
  static int TrimSpaces(const wchar_t* text, wchar_t* output, size_t capacity) {
    return detail::TrimSpaces(text, output, capacity);
  }
  // 1 for null, empty or spaces-only text (a tab is not blank).
  static BOOL IsBlankText(const wchar_t* text) { return detail::IsBlankText(text); }
  // 1 when both texts, trimmed of spaces, are equal ignoring the case of A-Z.
  static BOOL EqualsTrimmedNoCase(const wchar_t* a, const wchar_t* b) { return detail::EqualsTrimmedNoCase(a, b); }
  // A-Z to a-z in place; 0 for null.
  static BOOL ToLowerAscii(wchar_t* text) { return detail::ToLowerAscii(text); }
  // Microsoft wide printf rules (%s wide, %S narrow). 1 when the whole text
  // fits. A text that does not fit is cut to the capacity and answers 1 when
  // allowCut is set; otherwise the output is left empty and the answer is 0.
  static BOOL FormatText(wchar_t* output, size_t capacity, BOOL allowCut, const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    BOOL result = detail::FormatTextV(output, capacity, allowCut, format, args);
    va_end(args);
    return result;
  }
  // Splits text in place at any of the delimiter characters (overwritten with
  // zeros) and stores at most fieldCapacity field pointers. Without keepEmpty
  // runs of delimiters separate tokens; with it every delimiter ends a field.
  static int SplitText(wchar_t* text, const wchar_t* delimiters, wchar_t** fields, int fieldCapacity,
                       BOOL keepEmpty) {
    return detail::SplitText(text, delimiters, fields, fieldCapacity, keepEmpty);
  }
  // Decimal value of the trimmed text (optional sign, digits up to the first
  // other character; clamped to the int range); 0 when empty.
  static int TrimToInt(const wchar_t* text) { return detail::TrimToInt(text); }
  // Where pattern starts in text, ignoring the case of A-Z; only the first
  // 1023 characters of text are searched. Null when absent.
  static const wchar_t* FindNoCase(const wchar_t* text, const wchar_t* pattern) {
    return detail::FindNoCase(text, pattern);
  }
  // Writes text with the first occurrence of pattern replaced into output
  // (zero-filled first; may be text itself). Answers the new length, 0 when
  // the pattern does not occur (output = text), -1 with output untouched for a
  // null pointer, an empty pattern or a result that does not fit.
  static int ReplaceFirst(const wchar_t* text, const wchar_t* pattern, const wchar_t* replacement, wchar_t* output,
                          size_t capacity) {
    return detail::ReplaceFirst(text, pattern, replacement, output, capacity);
  }
  // Replaces every occurrence, left to right; the search goes on after each
  // inserted replacement, so a replacement that contains the pattern ends.
  // Stops before the first replacement that would not fit and keeps the text
  // replaced so far; when not even the first fits, or text itself does not
  // fit, output is empty. Answers the number of replacements.
  static int ReplaceAll(const wchar_t* text, const wchar_t* pattern, const wchar_t* replacement, wchar_t* output,
                        size_t capacity) {
    return detail::ReplaceAll(text, pattern, replacement, output, capacity);
  }
  // Appends text when both lengths together stay below capacity.
  static BOOL AppendIfFits(wchar_t* buffer, size_t capacity, const wchar_t* text) {
    return detail::AppendIfFits(buffer, capacity, text);
  }
  // Hex digits after the first "0x"/"0X" (else from the start); any other
  // character is skipped; wraps on overflow; 0 for null.
  static DWORD ParseHexNumber(const wchar_t* text) { return detail::ParseHexNumber(text); }
};

}  // namespace Brisa
