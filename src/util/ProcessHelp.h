#pragma once
// Finding running processes by the full path of their executable, and reading
// the record that an installer publishes for its process.
//
// ProcessHelp<C> is an empty mix-in base for the classes that use it.
#include <windows.h>

#include <cstddef>

namespace Brisa {

// Prefix of the mapping "Global\CORVINSTIP_<pid hex>_<pid decimal>" in which an
// installer publishes its executable path (ANSI) for others to read.
constexpr char kInstallerTipPrefix[] = "CORVINSTIP";

namespace detail {
HANDLE FindProcessByPath(const wchar_t* path);
BOOL CheckProcessIsRuningByName_AddShell(const wchar_t* path);
BOOL DevicePathToDosPath(const wchar_t* devicePath, wchar_t* output, size_t capacity);
BOOL ReadInstallerTip(DWORD processId, void* output, DWORD size);
}  // namespace detail

template <typename C>
class ProcessHelp {
 public:
  // The first running process whose image is the file at path (compared
  // ignoring case, forward slashes taken as backslashes), opened with
  // synchronise, query-information, read-memory and terminate access; null
  // when none. The caller closes the handle.
  static HANDLE FindProcessByPath(const wchar_t* path) { return detail::FindProcessByPath(path); }
  // 1 when a running process has the executable file at path: its main module
  // path, or for a process whose module path cannot be read the path that it
  // published through ReadInstallerTip. Traces to the debugger output.
  static BOOL CheckProcessIsRuningByName_AddShell(const wchar_t* path) {
    return detail::CheckProcessIsRuningByName_AddShell(path);
  }
  // "\Device\HarddiskVolume1\x" -> "C:\x" through the logical drives' device
  // names. 0 with an empty output when no drive matches or the result does
  // not fit.
  static BOOL DevicePathToDosPath(const wchar_t* devicePath, wchar_t* output, size_t capacity) {
    return detail::DevicePathToDosPath(devicePath, output, capacity);
  }
  // Copies size bytes of the installer record published for processId
  // (read-only); 1 when copied, else 0.
  static BOOL ReadInstallerTip(DWORD processId, void* output, DWORD size) {
    return detail::ReadInstallerTip(processId, output, size);
  }
};

}  // namespace Brisa
