#pragma once
// Whole files and folder listings for the fixer tests (folders of their own
// come from TempDirectory, tests/support/TestFiles.h).
#include <windows.h>

#include <string>

// Writes bytes to a file, creating its folders; false on failure.
bool WriteBytes(const std::wstring& path, const std::string& bytes);
// The file's bytes; empty when it cannot be read.
std::string ReadBytes(const std::wstring& path);
bool FileExistsAt(const std::wstring& path);
// Every file below a folder, as paths relative to it.
std::wstring ListTree(const std::wstring& folder);
