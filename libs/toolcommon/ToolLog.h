#pragma once
// The log of a helper program: every line goes to a UTF-8 file beside the
// program ("<program name>.log", appended) and to its standard output.
#include <windows.h>

#include <string>

namespace VexoTool {

class ToolLog {
 public:
  // Opens "<program folder>\<fileName>" for appending; without a file the
  // lines still reach standard output.
  explicit ToolLog(const wchar_t* fileName);
  ~ToolLog();
  ToolLog(const ToolLog&) = delete;
  ToolLog& operator=(const ToolLog&) = delete;

  // One line, "[<pid>] <text>" (msvcrt wide format rules: %s is wide).
  void Line(const wchar_t* format, ...);

 private:
  HANDLE m_file = INVALID_HANDLE_VALUE;
};

// The line of a log (or of a program's output) that contains needle, without
// the "[<pid>] " prefix Line writes; empty when no line does.
std::string LogLineWith(const std::string& text, const char* needle);

// The folder of this program, without a trailing backslash.
std::wstring ProgramDirectory();
// The full path of this program.
std::wstring ProgramPath();

}  // namespace VexoTool
