#pragma once
// A fresh folder under the system temporary folder, removed with everything
// in it (read-only files included) when the object goes away. Each test case
// runs in its own process, so the name carries the process id.
#include <windows.h>

#include <shellapi.h>

#include <cwchar>
#include <string>

namespace vexo_test {

class ScopedTempDir {
 public:
  ScopedTempDir() {
    static unsigned counter;
    wchar_t base[MAX_PATH];
    GetTempPathW(MAX_PATH, base);
    for (;;) {
      wchar_t name[MAX_PATH];
      _snwprintf(name, MAX_PATH - 1, L"%svexo_%lu_%lu_%u", base, GetCurrentProcessId(), GetTickCount(), ++counter);
      name[MAX_PATH - 1] = L'\0';
      if (CreateDirectoryW(name, nullptr)) {
        path_ = name;
        return;
      }
      if (GetLastError() != ERROR_ALREADY_EXISTS) return;
    }
  }
  ~ScopedTempDir() {
    if (path_.empty()) return;
    std::wstring from = path_;
    from.push_back(L'\0');  // SHFileOperationW takes a double-zero-ended list
    SHFILEOPSTRUCTW operation = {};
    operation.wFunc = FO_DELETE;
    operation.pFrom = from.c_str();
    operation.fFlags = FOF_NO_UI;
    SHFileOperationW(&operation);
  }
  ScopedTempDir(const ScopedTempDir&) = delete;
  ScopedTempDir& operator=(const ScopedTempDir&) = delete;

  bool valid() const { return !path_.empty(); }
  const std::wstring& path() const { return path_; }
  // path() + "\" + relative
  std::wstring Child(const std::wstring& relative) const { return path_ + L"\\" + relative; }

 private:
  std::wstring path_;
};

}  // namespace vexo_test
