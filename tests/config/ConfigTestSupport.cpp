#include "ConfigTestSupport.h"

#include <cstdio>
#include <vector>

namespace ConfigTest {
namespace {

class Handle {
 public:
  explicit Handle(HANDLE handle = nullptr) : m_handle(handle) {}
  ~Handle() {
    if (m_handle != nullptr && m_handle != INVALID_HANDLE_VALUE) CloseHandle(m_handle);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE* put() { return &m_handle; }
  HANDLE get() const { return m_handle; }
  void reset() {
    if (m_handle != nullptr && m_handle != INVALID_HANDLE_VALUE) CloseHandle(m_handle);
    m_handle = nullptr;
  }

 private:
  HANDLE m_handle;
};

}  // namespace

std::wstring ProgramDirectory() {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring directory(path, length);
  return directory.substr(0, directory.find_last_of(L'\\'));
}

std::wstring Quote(const std::wstring& path) { return L"\"" + path + L"\""; }

ToolResult RunTool(const std::wstring& arguments) {
  ToolResult result;
  SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
  Handle readEnd;
  Handle writeEnd;
  if (!CreatePipe(readEnd.put(), writeEnd.put(), &inherit, 0)) return result;
  SetHandleInformation(readEnd.get(), HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = writeEnd.get();
  startup.hStdError = writeEnd.get();
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  const std::wstring tool = ProgramDirectory() + L"\\cfgtool.exe";
  std::wstring commandLine = Quote(tool) + L" " + arguments;
  std::vector<wchar_t> mutableLine(commandLine.begin(), commandLine.end());
  mutableLine.push_back(L'\0');
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(tool.c_str(), mutableLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr,
                      &startup, &process))
    return result;
  Handle processHandle(process.hProcess);
  Handle threadHandle(process.hThread);
  writeEnd.reset();
  char buffer[4096];
  DWORD read = 0;
  while (ReadFile(readEnd.get(), buffer, sizeof(buffer), &read, nullptr) && read > 0)
    result.output.append(buffer, read);
  WaitForSingleObject(processHandle.get(), 60000);
  GetExitCodeProcess(processHandle.get(), &result.exitCode);
  return result;
}

std::wstring WriteSealed(const StandInTest::TempFolder& folder, const std::wstring& name, const std::string& xml,
                         const std::wstring& key) {
  const std::wstring plain = folder.Write(L"plain\\" + name + L".xml", xml);
  const std::wstring sealed = folder.Child(L"config\\" + name);
  CreateDirectoryW(folder.Child(L"config").c_str(), nullptr);
  std::wstring arguments = L"encrypt " + Quote(plain) + L" " + Quote(sealed);
  if (!key.empty()) arguments += L" --key " + Quote(key);
  const ToolResult result = RunTool(arguments);
  if (result.exitCode == 0) return sealed;
  fprintf(stderr, "cfgtool failed (%lu): %s\n", static_cast<unsigned long>(result.exitCode), result.output.c_str());
  return std::wstring();
}

std::string LogText() {
  const std::wstring pattern = ProgramDirectory() + L"\\log\\*_" + std::to_wstring(GetCurrentProcessId()) + L".log";
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW(pattern.c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return std::string();
  FindClose(find);
  // The log component keeps the file open for appending.
  Handle file(CreateFileW((ProgramDirectory() + L"\\log\\" + data.cFileName).c_str(), GENERIC_READ,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr));
  std::string text;
  if (file.get() == INVALID_HANDLE_VALUE) return text;
  char block[65536];
  DWORD read = 0;
  while (ReadFile(file.get(), block, sizeof(block), &read, nullptr) && read > 0) text.append(block, read);
  return text;
}

size_t CountOf(const std::string& text, const std::string& needle) {
  size_t count = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) ++count;
  return count;
}

std::wstring WriteRegistryFile(const StandInTest::TempFolder& folder, const std::string& extra) {
  const std::string factory = StandInTest::ToUtf8(ProgramDirectory() + L"\\BrisaFact.dll");
  return folder.Write(L"Brisa.ini", "[361]\r\nDLL=" + factory + "\r\n" + extra);
}

}  // namespace ConfigTest
