#pragma once
// Runs launcher-host.exe as its own process.
#include <string>

#include "TestFiles.h"

// launcher-host.exe with `arguments`, in `directory` (empty: this process's),
// without standard input.
ChildResult RunHost(const std::wstring& arguments, const std::wstring& directory = std::wstring());
