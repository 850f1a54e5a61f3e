#include "UnixLink.h"

#include <windows.h>

#include <cwchar>
#include <vector>

namespace {

std::wstring Widen(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// The C runtime of ln and rm splits the line; double quotes keep blanks
// together (the paths come from the tests alone).
std::wstring ShellQuoted(const std::string& text) { return L"\"" + Widen(text) + L"\""; }

// The link is there: a link to a folder shows as a reparse point, one to a
// file only by resolving to its target's path (its attributes are the
// target's under Wine).
bool LeadsElsewhere(const std::wstring& link) {
  const DWORD attributes = GetFileAttributesW(link.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return true;
  HANDLE file = CreateFileW(link.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  wchar_t resolved[MAX_PATH * 2] = {};
  const DWORD length = GetFinalPathNameByHandleW(file, resolved, MAX_PATH * 2, 0);
  CloseHandle(file);
  if (length == 0 || length >= MAX_PATH * 2) return false;
  const wchar_t* shown = wcsncmp(resolved, L"\\\\?\\", 4) == 0 ? resolved + 4 : resolved;
  return _wcsicmp(shown, link.c_str()) != 0;
}

}  // namespace

bool RunUnixProgram(const std::wstring& program, const std::wstring& commandLine, const std::function<bool()>& done,
                    DWORD waitMs) {
  std::vector<wchar_t> line(commandLine.begin(), commandLine.end());
  line.push_back(L'\0');
  STARTUPINFOW startup = {sizeof(startup)};
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process))
    return false;
  WaitForSingleObject(process.hProcess, 5000);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  for (DWORD waited = 0; waited < waitMs && !done(); waited += 10) Sleep(10);
  return done();
}

std::string UnixPathOf(const std::wstring& windowsPath) {
  using Converter = char*(CDECL*)(LPCWSTR);
  auto convert = reinterpret_cast<Converter>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (convert == nullptr) return std::string();
  char* unixPath = convert(windowsPath.c_str());
  if (unixPath == nullptr) return std::string();
  std::string result = unixPath;
  HeapFree(GetProcessHeap(), 0, unixPath);
  return result;
}

UnixLink::UnixLink(const std::wstring& target, const std::wstring& link) {
  const std::string unixTarget = UnixPathOf(target);
  m_unixLink = UnixPathOf(link);
  if (unixTarget.empty() || m_unixLink.empty()) return;
  m_made = RunUnixProgram(L"Z:\\bin\\ln", L"ln -s " + ShellQuoted(unixTarget) + L" " + ShellQuoted(m_unixLink),
                          [&] { return LeadsElsewhere(link); });
  m_windowsLink = link;
}

UnixLink::~UnixLink() {
  if (!m_made) return;
  const std::wstring link = m_windowsLink;
  RunUnixProgram(L"Z:\\bin\\rm", L"rm -f " + ShellQuoted(m_unixLink),
                 [&] { return GetFileAttributesW(link.c_str()) == INVALID_FILE_ATTRIBUTES; });
}
