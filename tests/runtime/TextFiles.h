#pragma once
// Whole-file helpers for the runtime tests.
#include <string>

bool WriteTextFile(const std::wstring& path, const std::string& text);
std::string ReadTextFile(const std::wstring& path);
bool FileExists(const std::wstring& path);
