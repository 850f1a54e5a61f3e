#include "LauncherWait.h"

#include <tlhelp32.h>

#include "util/ProcessHelp.h"

namespace VexoTool {

using Brisa::ScopedHandle;

BOOL WaitForProcessesByPath(const std::wstring& path, DWORD timeoutMs) {
  const ULONGLONG deadline = GetTickCount64() + timeoutMs;
  for (;;) {
    ScopedHandle process(Brisa::detail::FindProcessByPath(path.c_str()));
    if (!process) return TRUE;
    const ULONGLONG now = GetTickCount64();
    if (now >= deadline) return FALSE;
    if (WaitForSingleObject(process.get(), static_cast<DWORD>(deadline - now)) != WAIT_OBJECT_0) return FALSE;
  }
}

namespace {

ULONGLONG CreationTime(HANDLE process) {
  FILETIME created, exited, kernel, user;
  if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) return 0;
  return (static_cast<ULONGLONG>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

DWORD ParentProcessId() {
  ScopedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return 0;
  PROCESSENTRY32W entry = {};
  entry.dwSize = sizeof(entry);
  const DWORD self = GetCurrentProcessId();
  for (BOOL more = Process32FirstW(snapshot.get(), &entry); more; more = Process32NextW(snapshot.get(), &entry))
    if (entry.th32ProcessID == self) return entry.th32ParentProcessID;
  return 0;
}

}  // namespace

ScopedHandle OpenParentProcess(std::wstring* executablePath) {
  executablePath->clear();
  const DWORD parentId = ParentProcessId();
  if (parentId == 0) return ScopedHandle();
  ScopedHandle parent(OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, parentId));
  if (!parent) return ScopedHandle();
  // A parent that started after this process is another program that got
  // the ended parent's id.
  const ULONGLONG parentCreated = CreationTime(parent.get());
  const ULONGLONG selfCreated = CreationTime(GetCurrentProcess());
  if (parentCreated == 0 || selfCreated == 0 || parentCreated > selfCreated) return ScopedHandle();
  wchar_t path[MAX_PATH * 2];
  DWORD length = MAX_PATH * 2;
  if (QueryFullProcessImageNameW(parent.get(), 0, path, &length)) executablePath->assign(path, length);
  return parent;
}

}  // namespace VexoTool
