/*
 * Both public functions share one template that writes two digits per byte, and differ only in the
 * string type it builds.
 */
#include "util/HexText.h"

namespace Brisa {
namespace {

template <typename Text>
Text ToHex(const void* bytes, size_t size, HexCase letters) {
  const char* digits = letters == HexCase::kUpper ? "0123456789ABCDEF" : "0123456789abcdef";
  // Unsigned, so that the shift gives a table index from 0 to 15: 0xA5 gives 10, then 5.
  const unsigned char* data = static_cast<const unsigned char*>(bytes);
  Text text;
  text.reserve(2 * size);
  for (size_t i = 0; i < size; ++i) {
    text += static_cast<typename Text::value_type>(digits[data[i] >> 4]);
    text += static_cast<typename Text::value_type>(digits[data[i] & 0xF]);
  }
  return text;
}

}  // namespace

std::string BytesToHex(const void* bytes, size_t size, HexCase letters) {
  return ToHex<std::string>(bytes, size, letters);
}

std::wstring BytesToHexWide(const void* bytes, size_t size, HexCase letters) {
  return ToHex<std::wstring>(bytes, size, letters);
}

}  // namespace Brisa
