/*
 * Finds processes by executable path in two stages: the file name from the snapshot picks
 * candidates, then the full path decides. FindProcessByPath asks for the native image path, turns
 * it into a drive path and hands out an open handle. CheckProcessIsRuningByName_AddShell asks for
 * the main module path, falls back on the installer record and answers only yes or no. A process
 * that cannot be opened is no error in either search.
 */
#include "util/ProcessHelp.h"

#include <psapi.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>

#include "util/DebugTrace.h"
#include "util/FileOperator.h"
#include "util/PathFunctions.h"
#include "util/ScopedHandle.h"
#include "util/TextConvert.h"

namespace Brisa {
namespace detail {
namespace {

// SYNCHRONIZE lets the receiver of the handle wait for the process to end; the check below keeps
// its handle to itself and does without.
constexpr DWORD kFindAccess = SYNCHRONIZE | PROCESS_QUERY_INFORMATION | PROCESS_VM_READ | PROCESS_TERMINATE;
constexpr DWORD kCheckAccess = PROCESS_QUERY_INFORMATION | PROCESS_VM_READ | PROCESS_TERMINATE;
constexpr size_t kCheckPathChars = 520;

// Calls visit(entry) for each process of a fresh snapshot until it answers true.
template <typename Visitor>
void ForEachProcess(Visitor visit) {
  ScopedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot.valid()) return;
  PROCESSENTRY32W entry;
  // Process32FirstW fails unless the size is set beforehand.
  entry.dwSize = sizeof(entry);
  for (BOOL more = Process32FirstW(snapshot.get(), &entry); more; more = Process32NextW(snapshot.get(), &entry)) {
    if (visit(entry)) return;
  }
}

// The path with forward slashes as backslashes, and its file name; false
// when either does not fit.
bool SplitExecutablePath(const wchar_t* path, size_t capacity, std::wstring* full, wchar_t* fileName) {
  // fileName must have room for capacity characters. Replacing separators keeps the length, so
  // testing the original path is enough.
  if (path == nullptr || wcslen(path) >= capacity) return false;
  *full = ReplaceSeparators(path, L'\\');
  return GetFileName(full->c_str(), fileName, capacity) != FALSE;
}

}  // namespace

BOOL DevicePathToDosPath(const wchar_t* devicePath, wchar_t* output, size_t capacity) {
  if (output == nullptr || capacity == 0) return FALSE;
  output[0] = L'\0';
  if (devicePath == nullptr) return FALSE;
  wchar_t drives[512];
  const DWORD length = GetLogicalDriveStringsW(512, drives);
  if (length == 0 || length >= 512) return FALSE;
  // The list is a run of zero-terminated strings closed by an empty one, such as "C:\", "D:\", "",
  // so each step skips the text and its zero.
  for (const wchar_t* drive = drives; *drive; drive += wcslen(drive) + 1) {
    // QueryDosDeviceW takes the drive without a trailing backslash.
    const wchar_t letter[3] = {drive[0], L':', L'\0'};
    wchar_t device[kPathChars];
    if (QueryDosDeviceW(letter, device, kPathChars) == 0) continue;
    // The answer may hold several strings; wcslen stops after the first, which is the current
    // mapping.
    const size_t deviceLength = wcslen(device);
    if (deviceLength == 0 || _wcsnicmp(devicePath, device, deviceLength) != 0) continue;
    // "\Device\HarddiskVolume1" is also the start of "\Device\HarddiskVolume10".
    const wchar_t next = devicePath[deviceLength];
    if (next != L'\0' && next != L'\\') continue;
    const wchar_t* rest = devicePath + deviceLength;
    // Equal does not fit, because of the zero: "C:" and "\x" make 4 characters and need a capacity
    // of 5.
    if (wcslen(letter) + wcslen(rest) >= capacity) return FALSE;
    wcscpy(output, letter);
    wcscat(output, rest);
    return TRUE;
  }
  return FALSE;
}

// Null can also mean that the matching process could not be opened with the access asked for.
HANDLE FindProcessByPath(const wchar_t* path) {
  std::wstring wanted;
  wchar_t fileName[kCheckPathChars];
  if (!SplitExecutablePath(path, kCheckPathChars, &wanted, fileName)) return nullptr;
  HANDLE found = nullptr;
  ForEachProcess([&](const PROCESSENTRY32W& entry) {
    // Comparing names first spares opening every process.
    if (_wcsicmp(entry.szExeFile, fileName) != 0) return false;
    ScopedHandle process(OpenProcess(kFindAccess, FALSE, entry.th32ProcessID));
    if (!process.valid()) return false;
    wchar_t devicePath[kCheckPathChars];
    DWORD size = kCheckPathChars;
    if (!QueryFullProcessImageNameW(process.get(), PROCESS_NAME_NATIVE, devicePath, &size)) return false;
    wchar_t dosPath[kCheckPathChars];
    if (!DevicePathToDosPath(devicePath, dosPath, kCheckPathChars)) return false;
    if (_wcsicmp(dosPath, wanted.c_str()) != 0) return false;
    // Released so that the handle outlives this scope and passes to the caller.
    found = process.release();
    return true;
  });
  return found;
}

BOOL ReadInstallerTip(DWORD processId, void* output, DWORD size) {
  if (output == nullptr || size == 0) return FALSE;
  // Large enough for any process id, so the name is never cut into the name
  // of some other process's record.
  char name[64];
  // Process id 4660 gives "Global\CORVINSTIP_1234_4660".
  snprintf(name, sizeof(name), "Global\\%s_%X_%lu", kInstallerTipPrefix, static_cast<unsigned>(processId),
           static_cast<unsigned long>(processId));
  ScopedHandle mapping(OpenFileMappingA(FILE_MAP_READ, FALSE, name));
  if (!mapping.valid()) return FALSE;
  // The view is asked to cover size bytes, the same number that memcpy reads.
  ScopedMappedView view(MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, size));
  if (view.get() == nullptr) return FALSE;
  memcpy(output, view.get(), size);
  return TRUE;
}

BOOL CheckProcessIsRuningByName_AddShell(const wchar_t* path) {
  BOOL running = FALSE;
  // Empty means there is nothing to search for: path is null or too long, or its file name does
  // not fit. fileName is read only when this is not empty.
  std::wstring wanted;
  wchar_t fileName[kPathChars];
  if (path != nullptr) {
    ModuleTrace(L"CheckProcessIsRuningByName_AddShell %s", path);
    if (wcslen(path) < kCheckPathChars) {
      wanted = ReplaceSeparators(path, L'\\');
      if (!wanted.empty()) CharLowerBuffW(&wanted[0], static_cast<DWORD>(wanted.size()));
      if (!GetFileName(wanted.c_str(), fileName, kPathChars)) wanted.clear();
    }
  }
  if (!wanted.empty()) {
    // The module path and the installer record are both ANSI, so the wanted path is converted
    // once, before the walk.
    const std::string wantedAnsi = WideToAnsi(wanted);
    ForEachProcess([&](const PROCESSENTRY32W& entry) {
      if (_wcsicmp(entry.szExeFile, fileName) != 0) return false;
      // Zero-filled, so that a failed open or query leaves an empty string, the sign to try the
      // installer record.
      char modulePath[kCheckPathChars] = {};
      {
        ScopedHandle process(OpenProcess(kCheckAccess, FALSE, entry.th32ProcessID));
        if (process.valid()) GetModuleFileNameExA(process.get(), nullptr, modulePath, kCheckPathChars);
      }
      // A process that hides its module (an installer shell) may publish its path.
      if (modulePath[0] == '\0') ReadInstallerTip(entry.th32ProcessID, modulePath, kCheckPathChars);
      // The record is copied as raw bytes and may come without a terminating zero.
      modulePath[kCheckPathChars - 1] = '\0';
      running = _stricmp(wantedAnsi.c_str(), modulePath) == 0;
      // The walk has to stop at the first match, since the next candidate would overwrite running.
      return running != FALSE;
    });
  }
  ModuleTrace(L"CheckProcessIsRuningByName_AddShell %s, return %d", path != nullptr ? path : L"(null)", running);
  return running;
}

}  // namespace detail
}  // namespace Brisa
