#include "update/NarrowFields.h"

#include <cstring>

namespace Brisa {
namespace {

// The bytes of text in the code page, without a terminator; empty when it
// does not convert.
std::string Convert(const wchar_t* text, size_t length, UINT codePage) {
  if (length == 0) return std::string();
  const int bytes =
      WideCharToMultiByte(codePage, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return std::string();
  std::string converted(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(codePage, 0, text, static_cast<int>(length), &converted[0], bytes, nullptr, nullptr);
  return converted;
}

}  // namespace

void CopyNarrowCut(const std::wstring& text, UINT codePage, char* field, size_t maxBytes) {
  std::string converted = Convert(text.c_str(), text.size(), codePage);
  if (converted.size() > maxBytes) {
    // Character by character (a surrogate pair is one) until the next would
    // not fit.
    converted.clear();
    size_t index = 0;
    while (index < text.size()) {
      const size_t units = (IS_HIGH_SURROGATE(text[index]) && index + 1 < text.size()) ? 2 : 1;
      const std::string piece = Convert(text.c_str() + index, units, codePage);
      if (converted.size() + piece.size() > maxBytes) break;
      converted += piece;
      index += units;
    }
  }
  memcpy(field, converted.data(), converted.size());
}

BOOL CopyNarrowIfFits(const std::wstring& text, UINT codePage, char* field, size_t fieldBytes) {
  if (text.size() >= fieldBytes) return FALSE;
  const std::string converted = Convert(text.c_str(), text.size(), codePage);
  if (converted.size() + 1 > fieldBytes) return FALSE;
  memcpy(field, converted.data(), converted.size());
  return TRUE;
}

}  // namespace Brisa
