#pragma once
// Temporary folders and small files for tests, and running a child program
// with its output captured.
#include <windows.h>

#include <string>

// A fresh folder under the temporary directory, removed with its contents.
class TempDirectory {
 public:
  TempDirectory();
  ~TempDirectory();
  TempDirectory(const TempDirectory&) = delete;
  TempDirectory& operator=(const TempDirectory&) = delete;

  const std::wstring& path() const { return m_path; }
  // path() + "\" + relative; parent folders of relative are created.
  std::wstring Child(const std::wstring& relative) const;
  // Writes UTF-8 bytes (or raw bytes) to Child(relative).
  std::wstring WriteFile(const std::wstring& relative, const std::string& bytes) const;

 private:
  std::wstring m_path;
};

// The directory of this test program, with a trailing backslash.
std::wstring TestProgramDirectory();

struct ChildResult {
  DWORD exitCode = 0xFFFFFFFF;
  std::string output;  // stdout and stderr together
};

// Runs commandLine in workingDirectory and waits (at most timeoutMs).
ChildResult RunChild(const std::wstring& commandLine, const std::wstring& workingDirectory,
                     DWORD timeoutMs = 60000);
