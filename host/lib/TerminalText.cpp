/*
 * Writes wide text straight to the standard handles, choosing the encoding by what the handle is,
 * and decodes fixed-size character fields into wide text. Formatted output is built in a buffer
 * first and then takes the same path.
 */
#include "TerminalText.h"

#include <windows.h>

#include <cstdarg>
#include <cstring>
#include <vector>

void WriteTerminal(FILE* stream, const std::wstring& text) {
  // The text below bypasses the C runtime's buffer, so earlier output still held there would
  // otherwise appear after it.
  fflush(stream);
  HANDLE handle = GetStdHandle(stream == stderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE || text.empty()) return;
  DWORD mode = 0;
  DWORD written = 0;
  // GetConsoleMode succeeds only on a console handle, which makes it the test for console against
  // pipe or file.
  if (GetConsoleMode(handle, &mode)) {
    WriteConsoleW(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    return;
  }
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                        nullptr);
  if (bytes <= 0) return;
  std::string utf8(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &utf8[0], bytes, nullptr, nullptr);
  WriteFile(handle, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
}

void PrintTerminal(FILE* stream, const wchar_t* format, ...) {
  // Holds 4095 characters and a terminator; longer output is cut there, and the last element is
  // zeroed because _vsnwprintf adds no terminator when it fills its count.
  std::vector<wchar_t> buffer(4096);
  va_list arguments;
  va_start(arguments, format);
  _vsnwprintf(buffer.data(), buffer.size() - 1, format, arguments);
  va_end(arguments);
  buffer.back() = L'\0';
  WriteTerminal(stream, buffer.data());
}

std::wstring DecodeField(const char* field, size_t fieldBytes, unsigned codePage) {
  const size_t length = strnlen(field, fieldBytes);
  if (length == 0) return std::wstring();
  const int chars = MultiByteToWideChar(codePage, 0, field, static_cast<int>(length), nullptr, 0);
  if (chars <= 0) return std::wstring();
  std::wstring text(static_cast<size_t>(chars), L'\0');
  MultiByteToWideChar(codePage, 0, field, static_cast<int>(length), &text[0], chars);
  return text;
}
