#include "UnixLink.h"

#include <windows.h>

#include <vector>

namespace {

std::wstring Widen(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// The C runtime of ln and rm splits the line; double quotes keep blanks
// together (the paths come from the tests alone).
std::wstring ShellQuoted(const std::string& text) { return L"\"" + Widen(text) + L"\""; }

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
  const DWORD wanted = FILE_ATTRIBUTE_REPARSE_POINT;
  m_made = RunUnixProgram(L"Z:\\bin\\ln", L"ln -s " + ShellQuoted(unixTarget) + L" " + ShellQuoted(m_unixLink), [&] {
    const DWORD attributes = GetFileAttributesW(link.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & wanted) != 0;
  });
  m_windowsLink = link;
}

UnixLink::~UnixLink() {
  if (!m_made) return;
  const std::wstring link = m_windowsLink;
  RunUnixProgram(L"Z:\\bin\\rm", L"rm -f " + ShellQuoted(m_unixLink),
                 [&] { return GetFileAttributesW(link.c_str()) == INVALID_FILE_ATTRIBUTES; });
}
