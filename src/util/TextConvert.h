#pragma once
// Conversions between UTF-16 and the narrow encodings that appear at the
// module's edges: ANSI (the system's active code page) and UTF-8. A failed
// conversion gives an empty string; a result ends at its first zero character.
#include <string>

namespace Brisa {

std::wstring AnsiToWide(const std::string& text);
std::string WideToAnsi(const std::wstring& text);
std::wstring Utf8ToWide(const std::string& text);
std::string WideToUtf8(const std::wstring& text);
std::string AnsiToUtf8(const std::string& text);
std::string Utf8ToAnsi(const std::string& text);

}  // namespace Brisa
