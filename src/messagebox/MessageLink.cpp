#include "messagebox/MessageLink.h"

#include <cwchar>

namespace Brisa {
namespace {

constexpr wchar_t kAnchor[] = L"a href=\"";

}  // namespace

LinkExtraction ExtractFirstLink(const wchar_t* text, wchar_t* target) {
  if (text == nullptr || target == nullptr) return LinkExtraction::kNone;
  const wchar_t* anchor = wcsstr(text, kAnchor);
  if (anchor == nullptr) return LinkExtraction::kNone;
  // The anchor is matched exactly, including case, the single blank and the double quote; the
  // target runs up to the next double quote. On kNone the output buffer is left untouched.
  const wchar_t* start = anchor + wcslen(kAnchor);
  const wchar_t* end = wcschr(start, L'"');
  if (end == nullptr) return LinkExtraction::kNone;
  const size_t length = static_cast<size_t>(end - start);
  // The buffer must hold kLinkTargetChars characters, one of them for the terminator. A longer
  // target is refused whole, since a cut address would lead somewhere else.
  if (length >= kLinkTargetChars) {
    target[0] = L'\0';
    return LinkExtraction::kTooLong;
  }
  wmemcpy(target, start, length);
  target[length] = L'\0';
  return LinkExtraction::kFound;
}

}  // namespace Brisa
