#pragma once
// Whole files as bytes, for small files read or written in one go (lists,
// settings, logs, sample files).
#include <string>

namespace Brisa {

// The whole file. Files that others hold open for writing (logs) are read
// too. False when the file cannot be opened or read; *bytes is then empty.
bool ReadWholeFile(const std::wstring& path, std::string* bytes);
// The same, empty when the file cannot be read.
std::string ReadWholeFile(const std::wstring& path);
// Writes bytes as the whole file (replacing one that exists), creating its
// missing parent folders first. False when any of that fails.
bool WriteWholeFile(const std::wstring& path, const std::string& bytes);

}  // namespace Brisa
