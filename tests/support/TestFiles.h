#pragma once
// Temporary folders and small files for tests, and running a child program
// with its output captured.
#include <windows.h>

#include <functional>
#include <string>

// A fresh folder under the temporary directory, removed with everything in it
// (read-only files included) when the object goes away. Each test case runs
// in its own process, so the name carries the process id.
class TempDirectory {
 public:
  TempDirectory();
  ~TempDirectory();
  TempDirectory(const TempDirectory&) = delete;
  TempDirectory& operator=(const TempDirectory&) = delete;

  // False when no folder could be made.
  bool valid() const { return m_created; }
  const std::wstring& path() const { return m_path; }
  // path() + "\" + relative; nothing is created.
  std::wstring Child(const std::wstring& relative) const { return m_path + L"\\" + relative; }
  std::wstring operator/(const std::wstring& relative) const { return Child(relative); }
  // Child(relative) with the parent folders of relative created.
  std::wstring ChildWithParents(const std::wstring& relative) const;
  // Writes bytes to ChildWithParents(relative) and answers its path.
  std::wstring Write(const std::wstring& relative, const std::string& bytes) const;
  // Names of the entries directly in Child(relative), sorted, joined by spaces.
  std::wstring ListNames(const std::wstring& relative = std::wstring()) const;

 private:
  std::wstring m_path;
  bool m_created = false;
};

// The directory of this test program, with a trailing backslash.
std::wstring TestProgramDirectory();

// The whole file; empty when it cannot be read. Files that others hold open
// for writing (logs) are read too.
std::string ReadFileBytes(const std::wstring& path);

// The stand-in log component's file for this process:
// "<program folder>\log\<program>_<process id>.log". Wine reuses process ids, so a file of that name
// may hold an earlier process's lines: a test that reads its log removes the
// stale file before its first line.
std::wstring ThisProcessLogPath();
void RemoveStaleProcessLog();
std::string ThisProcessLogText();
// Writes bytes as the whole file, creating its folders; false on failure.
bool WriteFileBytes(const std::wstring& path, const std::string& bytes);
bool FileExistsAt(const std::wstring& path);
// Every file below folder with its bytes, and every folder, as one text: what
// a test compares before and after to show that nothing there changed.
std::string FolderSnapshot(const std::wstring& folder);
std::string ToUtf8(const std::wstring& text);

struct ChildResult {
  DWORD exitCode = 0xFFFFFFFF;
  DWORD processId = 0;
  std::string output;  // stdout and stderr together
};

struct ChildOptions {
  std::wstring workingDirectory;  // empty: this process's
  DWORD timeoutMs = 60000;        // then the child is ended
  DWORD creationFlags = 0;
  bool inheritInput = true;  // false: the child has no standard input
  // When set, the output goes to this file instead of a pipe: a pipe can be
  // held open by helper processes that the system starts for the child.
  std::wstring outputFile;
  // Called with the child's process id while it runs (to drive its windows).
  std::function<void(DWORD processId)> whileRunning;
};

// Runs commandLine and waits for it; the output is collected as it comes.
ChildResult RunChild(const std::wstring& commandLine, const ChildOptions& options);
ChildResult RunChild(const std::wstring& commandLine, const std::wstring& workingDirectory,
                     DWORD timeoutMs = 60000);
