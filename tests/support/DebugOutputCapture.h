#pragma once
// Captures this process's debugger output (OutputDebugString) the way a
// debug-output viewer does, through the DBWIN buffer. Captures of parallel
// test processes are serialised by a named mutex, because the buffer and its
// events are machine-wide.
#include <windows.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "util/ScopedHandle.h"

class DebugOutputCapture {
 public:
  DebugOutputCapture();
  ~DebugOutputCapture();
  DebugOutputCapture(const DebugOutputCapture&) = delete;
  DebugOutputCapture& operator=(const DebugOutputCapture&) = delete;

  // Every line written so far by this process (ANSI as the buffer carries it).
  std::vector<std::string> Lines();
  // All lines joined, for substring checks.
  std::string Text();
  bool Contains(const std::string& needle);
  size_t Count(const std::string& needle);

 private:
  void Run();

  Brisa::ScopedHandle m_mutex;
  Brisa::ScopedHandle m_mapping;
  Brisa::ScopedMappedView m_view;
  Brisa::ScopedHandle m_bufferReady;
  Brisa::ScopedHandle m_dataReady;
  Brisa::ScopedHandle m_stop;
  std::thread m_reader;
  std::mutex m_linesLock;
  std::vector<std::string> m_lines;
  std::condition_variable m_synced;
  unsigned m_syncsSent = 0;
  unsigned m_syncsSeen = 0;
};
