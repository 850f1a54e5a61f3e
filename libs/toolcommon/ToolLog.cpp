#include "ToolLog.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "util/TextConvert.h"

namespace VexoTool {

std::wstring ProgramPath() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return std::wstring();
    if (length < buffer.size()) return std::wstring(buffer.data(), length);
    buffer.resize(buffer.size() * 2);
  }
}

std::wstring ProgramDirectory() {
  std::wstring path = ProgramPath();
  size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

ToolLog::ToolLog(const wchar_t* fileName) {
  const std::wstring path = ProgramDirectory() + L"\\" + fileName;
  m_file = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

ToolLog::~ToolLog() {
  if (m_file != INVALID_HANDLE_VALUE) CloseHandle(m_file);
}

void ToolLog::Line(const wchar_t* format, ...) {
  wchar_t text[4096];
  va_list args;
  va_start(args, format);
  int length = _vsnwprintf(text, sizeof(text) / sizeof(text[0]) - 1, format, args);
  va_end(args);
  text[sizeof(text) / sizeof(text[0]) - 1] = L'\0';
  if (length < 0) length = static_cast<int>(wcslen(text));
  wchar_t line[4200];
  _snwprintf(line, sizeof(line) / sizeof(line[0]) - 1, L"[%lu] %s\n", GetCurrentProcessId(), text);
  line[sizeof(line) / sizeof(line[0]) - 1] = L'\0';
  const std::string utf8 = Brisa::WideToUtf8(line);
  if (m_file != INVALID_HANDLE_VALUE) {
    DWORD written = 0;
    WriteFile(m_file, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
  }
  fwrite(utf8.data(), 1, utf8.size(), stdout);
  fflush(stdout);
}

std::string LogLineWith(const std::string& text, const char* needle) {
  const size_t at = text.find(needle);
  if (at == std::string::npos) return std::string();
  const size_t begin = text.rfind('\n', at) == std::string::npos ? 0 : text.rfind('\n', at) + 1;
  std::string line = text.substr(begin, text.find('\n', at) - begin);
  if (!line.empty() && line[0] == '[' && line.find("] ") != std::string::npos) line = line.substr(line.find("] ") + 2);
  return line;
}

}  // namespace VexoTool
