#pragma once
// Waiting for the launcher to end before its files are touched.
#include <windows.h>

#include <string>

#include "util/ScopedHandle.h"

namespace VexoTool {

// Waits until no running process has the executable at path (compared
// ignoring case), up to timeoutMs in all. TRUE when none is left.
BOOL WaitForProcessesByPath(const std::wstring& path, DWORD timeoutMs);

// The process that started this one, opened for waiting and querying, with
// the full path of its executable; null (and an empty path) when it has
// ended already or its id was taken by a later process.
Brisa::ScopedHandle OpenParentProcess(std::wstring* executablePath);

}  // namespace VexoTool
