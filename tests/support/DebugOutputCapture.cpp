/*
 * Records the text of debugger-output exceptions raised in this process. Constructing the object
 * publishes it in g_capture and registers OnException, which Windows calls on the thread that
 * raised the exception. The handler turns the text into a narrow string and hands it to Add, which
 * stores it under m_linesLock. The query methods work on copies, so other threads may go on
 * tracing while a test checks the text.
 */
#include "DebugOutputCapture.h"

#include <atomic>
#include <cstring>

namespace {

// The exception codes of OutputDebugStringA and OutputDebugStringW.
constexpr DWORD kPrintException = 0x40010006;      // DBG_PRINTEXCEPTION_C: length, char*
constexpr DWORD kPrintWideException = 0x4001000A;  // DBG_PRINTEXCEPTION_WIDE_C: length, wchar_t*, length, char*

// One capture at a time in a process: the handler finds it here.
std::atomic<DebugOutputCapture*> g_capture{nullptr};

// The first conversion call measures and the second fills. A zero length leaves early, because
// WideCharToMultiByte treats it as an error.
std::string Narrow(const wchar_t* text, size_t length) {
  if (length == 0) return std::string();
  const int bytes = WideCharToMultiByte(CP_ACP, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
  std::string narrow(bytes > 0 ? bytes : 0, '\0');
  if (bytes > 0) WideCharToMultiByte(CP_ACP, 0, text, static_cast<int>(length), &narrow[0], bytes, nullptr, nullptr);
  return narrow;
}

}  // namespace

DebugOutputCapture::DebugOutputCapture() {
  // Published before the handler is registered, so that the first exception already finds its
  // capture.
  g_capture.store(this);
  m_handler = AddVectoredExceptionHandler(1, &DebugOutputCapture::OnException);
}

DebugOutputCapture::~DebugOutputCapture() {
  if (m_handler != nullptr) RemoveVectoredExceptionHandler(m_handler);
  g_capture.store(nullptr);
}

LONG CALLBACK DebugOutputCapture::OnException(EXCEPTION_POINTERS* pointers) {
  const EXCEPTION_RECORD* record = pointers->ExceptionRecord;
  DebugOutputCapture* capture = g_capture.load();
  if (capture == nullptr || record->NumberParameters < 2) return EXCEPTION_CONTINUE_SEARCH;
  const ULONG_PTR length = record->ExceptionInformation[0];  // characters, with the closing zero
  if (record->ExceptionCode == kPrintException) {
    const char* text = reinterpret_cast<const char*>(record->ExceptionInformation[1]);
    // strnlen drops the closing zero that length counts: "ab" arrives with length 3 and is stored
    // as 2 characters.
    capture->Add(text != nullptr ? std::string(text, strnlen(text, length)) : std::string());
    return EXCEPTION_CONTINUE_EXECUTION;
  }
  if (record->ExceptionCode == kPrintWideException) {
    const wchar_t* text = reinterpret_cast<const wchar_t*>(record->ExceptionInformation[1]);
    capture->Add(text != nullptr ? Narrow(text, wcsnlen(text, length)) : std::string());
    return EXCEPTION_CONTINUE_EXECUTION;
  }
  return EXCEPTION_CONTINUE_SEARCH;
}

void DebugOutputCapture::Add(std::string line) {
  std::lock_guard<std::mutex> lock(m_linesLock);
  m_lines.push_back(std::move(line));
}

std::vector<std::string> DebugOutputCapture::Lines() {
  std::lock_guard<std::mutex> lock(m_linesLock);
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
  // The search resumes behind each match, so overlapping matches count once: "aa" occurs twice in
  // "aaaa".
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) ++count;
  return count;
}
