/*
 * Reads and writes whole files as raw bytes, so line endings pass through unchanged; a file that
 * cannot be opened reads as an empty string.
 */
#include "TextFiles.h"

#include <windows.h>

#include <fstream>
#include <sstream>

bool WriteTextFile(const std::wstring& path, const std::string& text) {
  std::ofstream out(path.c_str(), std::ios::binary);
  out << text;
  return static_cast<bool>(out);
}

std::string ReadTextFile(const std::wstring& path) {
  std::ifstream in(path.c_str(), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A folder has attributes too, so it counts as existing.
bool FileExists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }
