#pragma once
// Owner of one kernel handle (file, thread, event); closes it when it goes.
// Both INVALID_HANDLE_VALUE and null mean "no handle".
#include <windows.h>

namespace BrisaFactory {

class ScopedHandle {
 public:
  explicit ScopedHandle(HANDLE handle = INVALID_HANDLE_VALUE) : m_handle(handle) {}
  ~ScopedHandle() { reset(); }
  ScopedHandle(const ScopedHandle&) = delete;
  ScopedHandle& operator=(const ScopedHandle&) = delete;

  void reset(HANDLE handle = INVALID_HANDLE_VALUE) {
    if (valid()) CloseHandle(m_handle);
    m_handle = handle;
  }
  HANDLE get() const { return m_handle; }
  bool valid() const { return m_handle != INVALID_HANDLE_VALUE && m_handle != nullptr; }

 private:
  HANDLE m_handle;
};

}  // namespace BrisaFactory
