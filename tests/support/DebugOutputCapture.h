#pragma once
// Captures this process's debugger output (OutputDebugString) with a vectored
// exception handler: OutputDebugString first raises DBG_PRINTEXCEPTION_C (or
// its wide form) carrying the text, and a handler that continues execution
// ends the call there. Nothing leaves the process: the session-wide DBWIN
// buffer and its events are never created, so a capture that ends (or a test
// process that dies mid-capture) cannot leave every other process's
// OutputDebugString waiting on a buffer nobody reads.
//
//   DebugOutputCapture trace;
//   CallSomethingThatTraces();
//   EXPECT_TRUE(trace.Contains("Brisa[Error]:"));
#include <windows.h>

#include <mutex>
#include <string>
#include <vector>

class DebugOutputCapture {
 public:
  DebugOutputCapture();
  ~DebugOutputCapture();
  DebugOutputCapture(const DebugOutputCapture&) = delete;
  DebugOutputCapture& operator=(const DebugOutputCapture&) = delete;

  // Every line written so far by this process (wide texts converted to the
  // ANSI code page, as a debug-output viewer shows them).
  std::vector<std::string> Lines();
  // All lines joined, for substring checks.
  std::string Text();
  bool Contains(const std::string& needle);
  size_t Count(const std::string& needle);

 private:
  static LONG CALLBACK OnException(EXCEPTION_POINTERS* pointers);
  void Add(std::string line);

  PVOID m_handler = nullptr;
  std::mutex m_linesLock;
  std::vector<std::string> m_lines;
};
