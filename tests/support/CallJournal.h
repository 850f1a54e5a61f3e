#pragma once
// The journal of a recording test factory: the factory library appends one
// line per call it receives, and the test takes the lines back through an
// export of that library shaped DWORD (wchar_t* out, DWORD capacity, BOOL clear).
#include <windows.h>

#include <cstdarg>
#include <cwchar>
#include <mutex>
#include <string>

// In the factory library.
class CallJournal {
 public:
  // Appends one line, formatted with the msvcrt rules (at most 598 characters).
  void Record(const wchar_t* format, ...) {
    wchar_t line[600] = {};
    va_list args;
    va_start(args, format);
    _vsnwprintf(line, 598, format, args);
    va_end(args);
    std::lock_guard<std::mutex> lock(m_lock);
    m_text += line;
    m_text += L'\n';
  }
  // What the export answers: the length of the journal, copied into out with
  // its terminator when it fits; a copy empties it when clear is set.
  DWORD CopyOut(wchar_t* out, DWORD capacity, BOOL clear) {
    std::lock_guard<std::mutex> lock(m_lock);
    const DWORD length = static_cast<DWORD>(m_text.size());
    if (out == nullptr) return length;
    if (capacity > length) wmemcpy(out, m_text.c_str(), length + 1);
    if (clear) m_text.clear();
    return length;
  }

 private:
  std::mutex m_lock;
  std::wstring m_text;
};

// In the test: the recording library, loaded by the test and freed at the
// end, its exports reached by name.
class RecordingLibrary {
 public:
  explicit RecordingLibrary(const std::wstring& path) : m_module(LoadLibraryW(path.c_str())) {}
  ~RecordingLibrary() {
    if (m_module) FreeLibrary(m_module);
  }
  RecordingLibrary(const RecordingLibrary&) = delete;
  RecordingLibrary& operator=(const RecordingLibrary&) = delete;
  HMODULE handle() const { return m_module; }

 protected:
  template <typename F>
  F Function(const char* name) const {
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(m_module, name)));
  }
  // The lines recorded since the last take, through the journal export.
  std::wstring TakeJournal(const char* exportName) const {
    auto journal = Function<DWORD (*)(wchar_t*, DWORD, BOOL)>(exportName);
    if (journal == nullptr) return std::wstring();
    std::wstring text(journal(nullptr, 0, FALSE) + 1, L'\0');
    journal(&text[0], static_cast<DWORD>(text.size()), TRUE);
    text.resize(wcslen(text.c_str()));
    return text;
  }

 private:
  HMODULE m_module;
};
