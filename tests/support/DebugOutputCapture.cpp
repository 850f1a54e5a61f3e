#include "DebugOutputCapture.h"

#include <chrono>
#include <cstdio>
#include <cstring>

namespace {
const char kSyncMarker[] = "\x01vexo-capture-sync";
struct DbWinBuffer {
  DWORD processId;
  char data[4096 - sizeof(DWORD)];
};
}  // namespace

DebugOutputCapture::DebugOutputCapture() {
  m_mutex.reset(CreateMutexW(nullptr, FALSE, L"VexoTests.DebugOutputCapture"));
  // Captures last seconds; a holder that never lets go is a hung test process
  // (left over from an earlier run): say so instead of hanging.
  if (WaitForSingleObject(m_mutex.get(), 60000) == WAIT_TIMEOUT) {
    fprintf(stderr, "debug output capture: another process has held it for 60 s (a hung test process?)\n");
    ExitProcess(3);
  }
  m_mapping.reset(
      CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(DbWinBuffer), L"DBWIN_BUFFER"));
  m_view.reset(MapViewOfFile(m_mapping.get(), FILE_MAP_READ, 0, 0, sizeof(DbWinBuffer)));
  m_bufferReady.reset(CreateEventW(nullptr, FALSE, FALSE, L"DBWIN_BUFFER_READY"));
  m_dataReady.reset(CreateEventW(nullptr, FALSE, FALSE, L"DBWIN_DATA_READY"));
  m_stop.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  // Wait until the reader runs: a thread that is still starting needs the
  // loader lock, which a module's DllMain holds while it writes its lines.
  Brisa::ScopedHandle started(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  m_reader = std::thread([this, ready = started.get()] {
    SetEvent(ready);
    Run();
  });
  WaitForSingleObject(started.get(), INFINITE);
}

DebugOutputCapture::~DebugOutputCapture() {
  SetEvent(m_stop.get());
  m_reader.join();
  // The buffer and its events go before the turn passes to another capture.
  m_view.reset();
  for (Brisa::ScopedHandle* handle : {&m_mapping, &m_bufferReady, &m_dataReady, &m_stop}) handle->reset();
  ReleaseMutex(m_mutex.get());
}

void DebugOutputCapture::Run() {
  const auto* buffer = static_cast<const DbWinBuffer*>(m_view.get());
  HANDLE waits[] = {m_stop.get(), m_dataReady.get()};
  for (;;) {
    SetEvent(m_bufferReady.get());
    if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0 + 1) return;
    if (buffer->processId != GetCurrentProcessId()) continue;
    std::string line(buffer->data, strnlen(buffer->data, sizeof(buffer->data)));
    std::lock_guard<std::mutex> lock(m_linesLock);
    if (line.rfind(kSyncMarker, 0) == 0) {
      ++m_syncsSeen;
      m_synced.notify_all();
    } else {
      m_lines.push_back(line);
    }
  }
}

std::vector<std::string> DebugOutputCapture::Lines() {
  // A marker written now arrives after every earlier line of this process.
  std::unique_lock<std::mutex> lock(m_linesLock);
  const unsigned target = ++m_syncsSent;
  lock.unlock();
  OutputDebugStringA(kSyncMarker);
  lock.lock();
  m_synced.wait_for(lock, std::chrono::seconds(10), [&] { return m_syncsSeen >= target; });
  return m_lines;
}

std::string DebugOutputCapture::Text() {
  std::string text;
  for (const std::string& line : Lines()) text += line;
  return text;
}

bool DebugOutputCapture::Contains(const std::string& needle) { return Text().find(needle) != std::string::npos; }

size_t DebugOutputCapture::Count(const std::string& needle) {
  const std::string text = Text();
  size_t count = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) ++count;
  return count;
}
