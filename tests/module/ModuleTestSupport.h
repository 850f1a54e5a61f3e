#pragma once
// The module loaded as a host loads it, with the recording factory handed
// over through SetFactoryHandle.
#include <windows.h>

#include <string>

#include "CallJournal.h"
#include "CoreModule.h"

class RecordingFactoryLibrary {
 public:
  RecordingFactoryLibrary() : m_module(LoadLibraryW((HostDirectory() + L"FakeFact.dll").c_str())) {}
  ~RecordingFactoryLibrary() {
    if (m_module) FreeLibrary(m_module);
  }
  HMODULE handle() const { return m_module; }

  // The calls recorded since the last Take, one per line.
  std::wstring Take() const { return TakeJournal(m_module, "FakeFactoryJournal"); }
  void SetReleaseAnswer(BOOL answer) const {
    Function<void (*)(BOOL)>("FakeFactorySetReleaseAnswer")(answer);
  }
  void SetExportAnswersNull(BOOL answersNull) const {
    Function<void (*)(BOOL)>("FakeFactorySetExportAnswersNull")(answersNull);
  }

 private:
  template <typename F>
  F Function(const char* name) const {
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(m_module, name)));
  }
  HMODULE m_module;
};

inline size_t CountOf(const std::wstring& text, const std::wstring& needle) {
  size_t count = 0;
  for (size_t at = text.find(needle); at != std::wstring::npos; at = text.find(needle, at + needle.size())) ++count;
  return count;
}
