#pragma once
// A fresh folder under the system's temporary folder per test, removed with
// everything in it (read-only files included) at the end.
#include <windows.h>

#include <string>

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::wstring& path() const { return m_path; }
  std::wstring operator/(const std::wstring& relative) const { return m_path + L"\\" + relative; }

 private:
  std::wstring m_path;
};

// Writes bytes to a file, creating its folders; false on failure.
bool WriteBytes(const std::wstring& path, const std::string& bytes);
// The file's bytes; empty when it cannot be read.
std::string ReadBytes(const std::wstring& path);
bool FileExistsAt(const std::wstring& path);
// Every file below a folder, as paths relative to it.
std::wstring ListTree(const std::wstring& folder);
