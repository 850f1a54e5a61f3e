#pragma once
// The log file of this process: "<executable>_<process id>.log" in the log
// folder, one line per record in UTF-8, rotated once when it would pass its
// size bound. Safe to use from any thread.
#include <windows.h>

#include <mutex>
#include <string>

#include "interfaces/ILog.h"

namespace BrisaFactory {

// Settings from the [Log] section of the registry file.
struct LogSettings {
  std::wstring folder;                       // "Folder": default "log" beside the executable
  DWORD threshold = Brisa::kLogLevelTrace;   // "Level": lines above this level are dropped
  ULONGLONG maxBytes = 10ull * 1024 * 1024;  // "MaxBytes": bound of one file
};

LogSettings ReadLogSettings(const std::wstring& registryFile);

// "ERROR" for 300, "TRACE" for 800; every level has a name.
std::wstring LevelName(DWORD level);
// A level given by name or number; fallback when it is neither.
DWORD ParseLevel(const std::wstring& text, DWORD fallback);

class LogFile {
 public:
  explicit LogFile(const LogSettings& settings);
  ~LogFile();
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;

  void Write(DWORD level, const wchar_t* text);

  const std::wstring& path() const { return m_path; }
  const std::wstring& rotatedPath() const { return m_rotatedPath; }

 private:
  bool EnsureOpen();
  void Close();
  void Rotate();

  const LogSettings m_settings;
  const std::wstring m_path;
  const std::wstring m_rotatedPath;
  std::mutex m_lock;
  HANDLE m_file = INVALID_HANDLE_VALUE;
  ULONGLONG m_size = 0;
};

// The process's log file for these settings; files live as long as the
// library, so components and the factory's writer can share them.
LogFile& SharedLogFile(const LogSettings& settings);

}  // namespace BrisaFactory
