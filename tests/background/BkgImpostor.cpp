// Another program that publishes the background downloader's mutex and a
// window of its name (for its own folder): the launcher must leave it alone.
// It exits with code 77 if it ever receives the exit request, so a test sees
// from its still running that nobody asked it.
#include <windows.h>

#include <string>

#include "update/BkgDownloaderControl.h"

namespace {

constexpr int kExitAsked = 77;

LRESULT CALLBACK ImpostorWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == Brisa::kBkgDownloaderExitMessage) ExitProcess(kExitAsked);
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

int wmain() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder(path);
  folder.resize(folder.find_last_of(L'\\'));
  wchar_t name[600] = {};
  if (!Brisa::detail::MakeBkgWindowName(folder.c_str(), name, 600)) return 1;
  HANDLE mutex = CreateMutexW(nullptr, FALSE, Brisa::kBkgDownloaderMutex);
  HWND window = CreateWindowExW(0, L"static", name, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  if (mutex == nullptr || window == nullptr) return 1;
  SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ImpostorWindowProc));
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
  return 0;
}
