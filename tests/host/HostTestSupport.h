#pragma once
// Runs launcher-host.exe as its own process.
#include <windows.h>

#include <string>

#include "TestFiles.h"

// launcher-host.exe with `arguments`, in `directory` (empty: this process's),
// without standard input.
ChildResult RunHost(const std::wstring& arguments, const std::wstring& directory = std::wstring());
// The same with the caller's options (its output file is replaced by one of
// its own; the time limit, creation flags and whileRunning are kept).
ChildResult RunHost(const std::wstring& arguments, ChildOptions options);

// Sends Ctrl+C to the console of `processId`, a process started with a console
// of its own (CREATE_NO_WINDOW), as a user pressing it there (through
// console_break.exe). False when the console could not be reached.
bool SendCtrlC(DWORD processId);
