#include "util/StringManipulate.h"

#include <climits>
#include <cwchar>
#include <string>

namespace Brisa {

bool IsSpaceOrTab(wchar_t c) { return c == L' ' || c == L'\t'; }

bool IsEmptyOrSpacesAndTabs(const wchar_t* text) {
  if (text == nullptr) return true;
  for (; *text != L'\0'; ++text)
    if (!IsSpaceOrTab(*text)) return false;
  return true;
}

std::wstring TrimSpacesAndTabs(const std::wstring& text) {
  const size_t first = text.find_first_not_of(L" \t");
  if (first == std::wstring::npos) return std::wstring();
  // The last position exists because a first one was found. For "  ab " first is 2 and last is 3,
  // so 3 - 2 + 1 = 2 characters remain.
  return text.substr(first, text.find_last_not_of(L" \t") - first + 1);
}

namespace detail {
namespace {

constexpr size_t kFindLimit = 1023;

wchar_t LowerAscii(wchar_t c) { return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

// Answers -1 for other characters, because 0 is the value of a real digit; ParseHexNumber skips on
// it.
int HexDigitValue(wchar_t c) {
  if (c >= L'0' && c <= L'9') return c - L'0';
  if (c >= L'a' && c <= L'f') return c - L'a' + 10;
  if (c >= L'A' && c <= L'F') return c - L'A' + 10;
  return -1;
}

// The text between its leading and trailing spaces, without copying it.
struct TextRange {
  // Points into the caller's text and is valid only as long as that is. Trailing spaces may follow
  // the range, so length marks its end, not a zero.
  const wchar_t* begin;
  size_t length;
};

TextRange TrimmedRange(const wchar_t* text) {
  if (text == nullptr) return {L"", 0};
  while (*text == L' ') ++text;
  size_t length = wcslen(text);
  while (length > 0 && text[length - 1] == L' ') --length;
  return {text, length};
}

// Zero-fills output and copies result into it; the caller checked the fit.
void StoreResult(const std::wstring& result, wchar_t* output, size_t capacity) {
  // The fill also supplies the terminator, since the copy below brings only size() characters;
  // this relies on size() being less than capacity.
  wmemset(output, L'\0', capacity);
  wmemcpy(output, result.data(), result.size());
}

}  // namespace

int TrimSpaces(const wchar_t* text, wchar_t* output, size_t capacity) {
  if (output == nullptr || capacity == 0) return 0;
  TextRange range = TrimmedRange(text);
  if (range.length == 0 || range.length >= capacity) {
    output[0] = L'\0';
    return 0;
  }
  if (range.begin != output) wmemmove(output, range.begin, range.length);  // in place: nothing to move
  output[range.length] = L'\0';
  return static_cast<int>(range.length);
}

// Works on the text in place rather than through a 1024-character copy, so
// that a long text is never mistaken for a blank one.
BOOL IsBlankText(const wchar_t* text) { return TrimmedRange(text).length == 0; }

BOOL EqualsTrimmedNoCase(const wchar_t* a, const wchar_t* b) {
  TextRange left = TrimmedRange(a);
  TextRange right = TrimmedRange(b);
  // Equal lengths let one index serve both ranges in the loop. Null and spaces-only texts both
  // have length 0 and so compare equal.
  if (left.length != right.length) return FALSE;
  for (size_t i = 0; i < left.length; ++i) {
    if (LowerAscii(left.begin[i]) != LowerAscii(right.begin[i])) return FALSE;
  }
  return TRUE;
}

BOOL ToLowerAscii(wchar_t* text) {
  if (text == nullptr) return FALSE;
  for (; *text; ++text) *text = LowerAscii(*text);
  return TRUE;
}

BOOL FormatTextV(wchar_t* output, size_t capacity, BOOL allowCut, const wchar_t* format, va_list args) {
  if (output == nullptr || format == nullptr || capacity < 1) return FALSE;
  // Formatting gets capacity - 1 places and this last one is zeroed beforehand, so a text that
  // fills them exactly, or is cut, still ends in a zero.
  output[capacity - 1] = L'\0';
  // msvcrt: answers the number written when it fits in count characters
  // (without a terminator when exactly count), -1 when the text was cut.
  int written = _vsnwprintf(output, capacity - 1, format, args);
  if (written >= 0) return TRUE;
  if (allowCut) return TRUE;
  output[0] = L'\0';
  return FALSE;
}

// With the delimiter ",", the text "a,,b" gives "a" and "b", or "a", "" and "b" with keepEmpty.
// The fields point into text, so text must outlive them. When fieldCapacity is reached, the last
// field still ends at its delimiter and the rest of the text is dropped.
int SplitText(wchar_t* text, const wchar_t* delimiters, wchar_t** fields, int fieldCapacity, BOOL keepEmpty) {
  if (text == nullptr || delimiters == nullptr || fields == nullptr || fieldCapacity <= 0) return 0;
  int stored = 0;
  wchar_t* cursor = text;
  // One delimiter is the common case (check-list lines, twice a line): a
  // plain comparison instead of the C runtime's set search.
  const wchar_t single = delimiters[0] != L'\0' && delimiters[1] == L'\0' ? delimiters[0] : L'\0';
  while (stored < fieldCapacity) {
    if (!keepEmpty) {
      if (single != L'\0') {
        while (*cursor == single) ++cursor;
      } else {
        cursor += wcsspn(cursor, delimiters);
      }
      // Only delimiters were left, so a trailing one adds no empty field here.
      if (*cursor == L'\0') break;
    }
    fields[stored++] = cursor;
    if (single != L'\0') {
      while (*cursor != L'\0' && *cursor != single) ++cursor;
    } else {
      cursor += wcscspn(cursor, delimiters);
    }
    // The end of the text must be caught before the step below, which would move the cursor past
    // the terminator.
    if (*cursor == L'\0') break;
    *cursor++ = L'\0';
  }
  return stored;
}

int TrimToInt(const wchar_t* text) {
  wchar_t trimmed[128];
  // Also 0 for a text that is still 128 characters or longer after trimming, since it does not fit
  // the buffer.
  if (TrimSpaces(text, trimmed, 128) == 0) return 0;
  const wchar_t* cursor = trimmed;
  bool negative = false;
  // The increment consumes either sign; the comparison then tells which it was.
  if (*cursor == L'+' || *cursor == L'-') negative = (*cursor++ == L'-');
  long long value = 0;
  for (; *cursor >= L'0' && *cursor <= L'9'; ++cursor) {
    value = value * 10 + (*cursor - L'0');
    // Holding the value at 2147483648 keeps long digit runs from overflowing, yet leaves room for
    // the smallest int: "-2147483648" stays exact, while the positive value is lowered to
    // 2147483647 below.
    if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) value = -value;
  if (value > INT_MAX) value = INT_MAX;
  return static_cast<int>(value);
}

const wchar_t* FindNoCase(const wchar_t* text, const wchar_t* pattern) {
  if (text == nullptr || pattern == nullptr) return nullptr;
  // The match must lie wholly within the counted characters, not just start there.
  const size_t textLength = wcsnlen(text, kFindLimit);
  const size_t patternLength = wcslen(pattern);
  // A longer pattern would only be compared by its first 1023 characters,
  // which is not a match of the pattern.
  if (patternLength > kFindLimit || patternLength > textLength) return nullptr;
  for (size_t start = 0; start + patternLength <= textLength; ++start) {
    size_t i = 0;
    while (i < patternLength && LowerAscii(text[start + i]) == LowerAscii(pattern[i])) ++i;
    // An empty pattern matches at once and answers text itself.
    if (i == patternLength) return text + start;
  }
  return nullptr;
}

int ReplaceFirst(const wchar_t* text, const wchar_t* pattern, const wchar_t* replacement, wchar_t* output,
                 size_t capacity) {
  if (text == nullptr || pattern == nullptr || replacement == nullptr || output == nullptr) return -1;
  if (pattern[0] == L'\0') return -1;
  std::wstring result(text);
  const size_t at = result.find(pattern);
  // The fit is checked on the result actually written: a text without the
  // pattern is copied unchanged whenever it fits.
  if (at != std::wstring::npos) result.replace(at, wcslen(pattern), replacement);
  // Checked before output is touched; a capacity of 0 is refused here too.
  if (result.size() >= capacity) return -1;
  StoreResult(result, output, capacity);
  return at == std::wstring::npos ? 0 : static_cast<int>(result.size());
}

int ReplaceAll(const wchar_t* text, const wchar_t* pattern, const wchar_t* replacement, wchar_t* output,
               size_t capacity) {
  if (text == nullptr || pattern == nullptr || replacement == nullptr || output == nullptr) return 0;
  if (pattern[0] == L'\0' || capacity == 0) return 0;
  std::wstring result(text);
  if (result.size() >= capacity) {
    output[0] = L'\0';
    return 0;
  }
  const size_t patternLength = wcslen(pattern);
  const size_t replacementLength = wcslen(replacement);
  int count = 0;
  size_t from = 0;
  for (;;) {
    const size_t at = result.find(pattern, from);
    if (at == std::wstring::npos) break;
    // The pattern was just found, so the subtraction cannot go below zero. With capacity 6,
    // replacing "a" by "bbb" in "a-a" first gives 3 - 1 + 3 = 5 characters, which fits; the second
    // would give 7, so "bbb-a" is kept and the answer is 1.
    if (result.size() - patternLength + replacementLength >= capacity) {
      if (count == 0) result.clear();
      break;
    }
    result.replace(at, patternLength, replacement);
    from = at + replacementLength;
    ++count;
  }
  StoreResult(result, output, capacity);
  return count;
}

BOOL AppendIfFits(wchar_t* buffer, size_t capacity, const wchar_t* text) {
  if (buffer == nullptr || text == nullptr) return FALSE;
  const size_t used = wcslen(buffer);
  const size_t added = wcslen(text);
  if (used + added >= capacity) return FALSE;
  // The + 1 brings the terminator along. text must not lie inside buffer, because wmemcpy does not
  // allow overlap.
  wmemcpy(buffer + used, text, added + 1);
  return TRUE;
}

DWORD ParseHexNumber(const wchar_t* text) {
  if (text == nullptr) return 0;
  const wchar_t* cursor = text;
  for (const wchar_t* p = text; p[0] != L'\0'; ++p) {
    // The prefix may stand anywhere: "id 0x1F" gives 0x1F. Without one, letters of ordinary words
    // count as digits: "id 1F" gives 0xD1F.
    if (p[0] == L'0' && (p[1] == L'x' || p[1] == L'X')) {
      cursor = p + 2;
      break;
    }
  }
  DWORD value = 0;
  for (; *cursor; ++cursor) {
    int digit = HexDigitValue(*cursor);
    // The shift drops the top digit once eight are held, so "123456789" gives 0x23456789.
    if (digit >= 0) value = (value << 4) + static_cast<DWORD>(digit);
  }
  return value;
}

}  // namespace detail
}  // namespace Brisa
