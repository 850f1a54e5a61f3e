/*
 * Converts between UTF-16 and a narrow code page in two calls, one for the size needed and one for
 * the characters. The public functions just choose the code page, and ANSI and UTF-8 reach each
 * other by way of UTF-16.
 */
#include "util/TextConvert.h"

#include <windows.h>

#include <vector>

namespace Brisa {
namespace {

// Both helpers convert the terminating zero too, so the result is cut at the
// first zero character of the input, as a C string would be.
std::wstring NarrowToWide(UINT codePage, const std::string& text) {
  // c_str() guarantees the zero at index size(). Counting it also keeps the length above 0 for an
  // empty text, which the Windows call would reject.
  const int inputChars = static_cast<int>(text.size() + 1);
  int needed = MultiByteToWideChar(codePage, 0, text.c_str(), inputChars, nullptr, 0);
  if (needed <= 0) return std::wstring();
  std::vector<wchar_t> buffer(static_cast<size_t>(needed));
  if (MultiByteToWideChar(codePage, 0, text.c_str(), inputChars, buffer.data(), needed) <= 0) return std::wstring();
  return std::wstring(buffer.data());
}

std::string WideToNarrow(UINT codePage, const std::wstring& text) {
  const int inputChars = static_cast<int>(text.size() + 1);
  // Characters the code page lacks are replaced by its default character and do not make the call
  // fail, so a conversion to ANSI can lose text and still succeed.
  int needed = WideCharToMultiByte(codePage, 0, text.c_str(), inputChars, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return std::string();
  std::vector<char> buffer(static_cast<size_t>(needed));
  if (WideCharToMultiByte(codePage, 0, text.c_str(), inputChars, buffer.data(), needed, nullptr, nullptr) <= 0)
    return std::string();
  return std::string(buffer.data());
}

}  // namespace

std::wstring AnsiToWide(const std::string& text) { return NarrowToWide(CP_ACP, text); }
std::string WideToAnsi(const std::wstring& text) { return WideToNarrow(CP_ACP, text); }
std::wstring Utf8ToWide(const std::string& text) { return NarrowToWide(CP_UTF8, text); }
std::string WideToUtf8(const std::wstring& text) { return WideToNarrow(CP_UTF8, text); }
std::string AnsiToUtf8(const std::string& text) { return WideToUtf8(AnsiToWide(text)); }
std::string Utf8ToAnsi(const std::string& text) { return WideToAnsi(Utf8ToWide(text)); }

}  // namespace Brisa
