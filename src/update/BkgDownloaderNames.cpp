// The background downloader's window name, shared by the launcher's control
// and by the background downloader program (programs/backgrounddownloader),
// which is why it needs nothing but the text helpers.
#include <cwchar>

#include "update/BkgDownloaderControl.h"
#include "util/EmptyClass.h"

namespace Brisa {
namespace detail {
namespace {

constexpr size_t kTextChars = 520;
constexpr size_t kWindowNameTailChars = 30;

}  // namespace

BOOL MakeBkgWindowName(const wchar_t* directory, wchar_t* output, size_t capacity) {
  wchar_t backslashes[kTextChars] = {};
  wchar_t text[kTextChars] = {};
  const wchar_t* source = directory != nullptr ? directory : L"";
  EmptyClass::ReplaceAll(source, L"\\", L"$", backslashes, kTextChars);
  if (backslashes[0] == L'\0' && source[0] != L'\0') return FALSE;  // did not fit
  EmptyClass::ReplaceAll(backslashes, L"/", L"$", text, kTextChars);
  const size_t length = wcslen(text);
  const wchar_t* tail = length > kWindowNameTailChars ? text + (length - kWindowNameTailChars) : text;
  return EmptyClass::FormatText(output, capacity, FALSE, L"%s_%s", tail, kBkgDownloaderWindowSuffix);
}

}  // namespace detail
}  // namespace Brisa
