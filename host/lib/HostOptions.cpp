/*
 * Walks through a command's arguments with one shared position, m_at. Flag and Value move it on
 * only when the current argument is theirs, so a command can try its options in turn and pass what
 * is left to RejectUnknown. Usage errors go to stderr and yield 2.
 */
#include "HostOptions.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>

bool HostOptions::Flag(const wchar_t* name, bool* on) {
  if (!More() || m_args[m_at] != name) return false;
  *on = true;
  ++m_at;
  return true;
}

bool HostOptions::Value(const wchar_t* name, std::wstring* value) {
  if (!More() || m_args[m_at] != name) return false;
  if (m_at + 1 >= m_args.size()) {
    UsageError(m_command, L"option %ls needs a value", name);
    m_ok = false;
    // True means that the option was recognised; the missing value is reported through m_ok, so
    // the caller does not also reject it as unknown.
    return true;
  }
  *value = m_args[m_at + 1];
  m_at += 2;
  return true;
}

int HostOptions::RejectUnknown() {
  m_ok = false;
  // Needs an argument at m_at, so it must not be called after the last one.
  const std::wstring& arg = m_args[m_at];
  if (arg.compare(0, 1, L"-") == 0) return UsageError(m_command, L"unknown option \"%ls\"", arg.c_str());
  return UsageError(m_command, L"unexpected argument \"%ls\"", arg.c_str());
}

int UsageError(const wchar_t* command, const wchar_t* format, ...) {
  wchar_t reason[1024];
  va_list arguments;
  va_start(arguments, format);
  _vsnwprintf(reason, 1023, format, arguments);
  va_end(arguments);
  // _vsnwprintf adds no terminator when the text is cut off.
  reason[1023] = L'\0';
  fwprintf(stderr, L"%ls: %ls\n", command, reason);
  const auto it = HostCommands().find(command);
  if (it != HostCommands().end()) fwprintf(stderr, L"usage: %ls\n", it->second.usage);
  return 2;
}

bool IsMd5Hex(const std::wstring& text) {
  if (text.size() != 32) return false;
  for (wchar_t c : text)
    if (!((c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F'))) return false;
  return true;
}

bool FolderExists(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}
