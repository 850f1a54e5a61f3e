#include "update/RepairHelper.h"

#include <string>

#include "util/CommandLineBuilder.h"
#include "util/FixedBuffer.h"
#include "util/ProcessLaunch.h"
#include "util/ScopedHandle.h"

namespace Brisa {

namespace {

constexpr size_t kPathChars = 520;

// A configured tool name stays inside the executable folder: no drive, no
// root, no step up.
bool StaysInFolder(const wchar_t* fileName) {
  // An empty name or a leading separator is refused first; the colon test then covers drives such
  // as C:tool.exe.
  if (fileName == nullptr || fileName[0] == L'\0' || fileName[0] == L'\\' || fileName[0] == L'/') return false;
  if (wcschr(fileName, L':') != nullptr) return false;
  const std::wstring name = fileName;
  size_t start = 0;
  for (;;) {
    size_t end = name.find_first_of(L"\\/", start);
    const std::wstring part = name.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
    // Whole parts are compared, so "bin\..\tool.exe" is refused while "my..tool.exe" passes.
    if (part == L"..") return false;
    if (end == std::wstring::npos) return true;
    start = end + 1;
  }
}

}  // namespace

void RepairMutexName(const wchar_t* executableFolder, wchar_t* name, size_t capacity) {
  if (name == nullptr || capacity == 0) return;
  name[0] = L'\0';
  if (executableFolder == nullptr) return;
  std::wstring text = executableFolder;
  for (wchar_t& c : text)
    if (c == L'\\' || c == L'/') c = L'$';
  text += L"$repair";
  if (text.size() >= kPathChars || !CopyIfFitsElseUntouched(name, capacity, text)) return;
  detail::ToLowerAscii(name);
}

namespace CRepairLaunch {

BOOL CRepairHelper::CheckRepairProcessRuning() {
  wchar_t executable[kPathChars] = {};
  GetModuleFileNameW(nullptr, executable, kPathChars - 1);
  wchar_t name[kPathChars] = {};
  RepairMutexName(GetExeDir(), name, kPathChars);
  ToLowerAscii(executable);
  // Cleared right before the call, so that an older error code cannot be taken for an existing
  // mutex.
  SetLastError(ERROR_SUCCESS);
  // The handle closes when the function returns, so the launcher does not keep the name occupied
  // and block the tool it is about to start.
  ScopedHandle mutex(CreateMutexW(nullptr, FALSE, name));
  if (!mutex || GetLastError() == ERROR_ALREADY_EXISTS) {
    LogError(L"[CRepairHelper::CheckRepairProcessRuning]Process %s is exist!", executable);
    return FALSE;
  }
  return TRUE;
}

HANDLE CRepairHelper::RunRepairEXE(const wchar_t* commandLine, const wchar_t* fileName) {
  RepairStart outcome;
  return RunRepairEXE(commandLine, fileName, &outcome);
}

HANDLE CRepairHelper::RunRepairEXE(const wchar_t* commandLine, const wchar_t* fileName, RepairStart* outcome) {
  LogTrace(L"[CRepairHelper::RunRepairEXE] Start");
  HANDLE process = nullptr;
  *outcome = RepairStart::kAlreadyRunning;
  if (CheckRepairProcessRuning()) {
    *outcome = RepairStart::kNotStarted;
    LogError(L"[CRepairHelper::RunRepairEXE]repair.exe is running");
    wchar_t path[kPathChars] = {};
    if (!StaysInFolder(fileName) || !FormatText(path, kPathChars, FALSE, L"%s\\%s", GetExeDir(), fileName)) {
      LogError(L"[CRepairHelper::RunRepairEXE]Process %s not exist", fileName != nullptr ? fileName : L"");
    } else if (!FileExists(path, TRUE)) {
      LogError(L"[CRepairHelper::RunRepairEXE]Process %s not exist", path);
    } else {
      LogTrace(L"[CRepairHelper::RunRepairEXE] Start to Create Process %s", path);
      std::wstring folder = path;
      folder.resize(folder.find_last_of(L"\\/"));
      CommandLineBuilder line;
      line.AppendQuoted(path);
      if (commandLine != nullptr && commandLine[0] != L'\0') line.AppendRaw(commandLine);
      ProcessLaunchOptions options;
      options.workingDirectory = folder.c_str();
      LaunchedProcess launched;
      if (LaunchProcess(path, line.c_str(), options, &launched)) {
        process = launched.ReleaseProcessHandle();
        *outcome = RepairStart::kStarted;
      } else {
        LogError(L"[CRepairHelper::RunRepairEXE]fails %d", static_cast<int>(GetLastError()));
      }
    }
  }
  LogTrace(L"[CRepairHelper::RunRepairEXE] Out");
  return process;
}

}  // namespace CRepairLaunch
}  // namespace Brisa
