#include "TestFiles.h"

#include <shellapi.h>

#include <atomic>
#include <thread>

#include "util/ScopedHandle.h"

namespace {

using Brisa::ScopedHandle;

void CreateParents(const std::wstring& file) {
  for (size_t at = file.find(L'\\', 3); at != std::wstring::npos; at = file.find(L'\\', at + 1))
    CreateDirectoryW(file.substr(0, at).c_str(), nullptr);
}

}  // namespace

TempDirectory::TempDirectory() {
  static std::atomic<unsigned> counter{0};
  wchar_t base[MAX_PATH];
  GetTempPathW(MAX_PATH, base);
  wchar_t name[MAX_PATH];
  _snwprintf(name, MAX_PATH - 1, L"%svexo-test-%lu-%lu-%u", base, GetCurrentProcessId(), GetTickCount(),
             counter++);
  name[MAX_PATH - 1] = L'\0';
  m_path = name;
  CreateDirectoryW(m_path.c_str(), nullptr);
}

TempDirectory::~TempDirectory() {
  // Double-NUL-terminated list of one path; read-only files go too.
  std::wstring from = m_path + L'\0';
  SHFILEOPSTRUCTW op = {};
  op.wFunc = FO_DELETE;
  op.pFrom = from.c_str();
  op.fFlags = FOF_NO_UI;
  SHFileOperationW(&op);
}

std::wstring TempDirectory::Child(const std::wstring& relative) const {
  std::wstring path = m_path + L"\\" + relative;
  CreateParents(path);
  return path;
}

std::wstring TempDirectory::WriteFile(const std::wstring& relative, const std::string& bytes) const {
  const std::wstring path = Child(relative);
  ScopedHandle file(
      CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  DWORD written = 0;
  if (file.valid() && !bytes.empty())
    ::WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  return path;
}

std::wstring TestProgramDirectory() {
  wchar_t path[MAX_PATH];
  DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring directory(path, length < MAX_PATH ? length : 0);
  return directory.substr(0, directory.find_last_of(L'\\') + 1);
}

ChildResult RunChild(const std::wstring& commandLine, const std::wstring& workingDirectory, DWORD timeoutMs) {
  ChildResult result;
  SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
  ScopedHandle readEnd, writeEnd;
  if (!CreatePipe(readEnd.put(), writeEnd.put(), &inherit, 0)) return result;
  SetHandleInformation(readEnd.get(), HANDLE_FLAG_INHERIT, 0);

  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = writeEnd.get();
  startup.hStdError = writeEnd.get();
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  PROCESS_INFORMATION process = {};
  std::wstring mutableLine = commandLine;
  if (!CreateProcessW(nullptr, &mutableLine[0], nullptr, nullptr, TRUE, 0, nullptr,
                      workingDirectory.empty() ? nullptr : workingDirectory.c_str(), &startup, &process))
    return result;
  ScopedHandle processHandle(process.hProcess), threadHandle(process.hThread);
  writeEnd.reset();

  std::thread reader([&] {
    char chunk[4096];
    DWORD got = 0;
    while (ReadFile(readEnd.get(), chunk, sizeof(chunk), &got, nullptr) && got > 0) result.output.append(chunk, got);
  });
  if (WaitForSingleObject(process.hProcess, timeoutMs) != WAIT_OBJECT_0) TerminateProcess(process.hProcess, 0xDEAD);
  GetExitCodeProcess(process.hProcess, &result.exitCode);
  reader.join();
  return result;
}
