#pragma once
// Folder listings and damaged files for the fixer tests (folders of their own
// and whole files come from tests/support/TestFiles.h).
#include <windows.h>

#include <string>

#include "TestFiles.h"

// Every file below a folder, as paths relative to it.
std::wstring ListTree(const std::wstring& folder);

// Flips one bit in the middle of the file (its size stays).
void Damage(const std::wstring& path);
