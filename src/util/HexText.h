#pragma once
// Bytes written as hexadecimal digits, high nibble first (MD5 digests,
// percent escapes).
#include <cstddef>
#include <string>

namespace Brisa {

enum class HexCase { kLower, kUpper };

std::string BytesToHex(const void* bytes, size_t size, HexCase letters = HexCase::kLower);
std::wstring BytesToHexWide(const void* bytes, size_t size, HexCase letters = HexCase::kLower);

}  // namespace Brisa
