// samplegame.exe: a stand-in for a game that the launcher's Play starts. It
// shows a window "Sample Game <version>" with the version installed in its
// working folder (mmog_data.xml, as the update component writes it), so a
// person or a test sees which version was started. Escape or closing ends it.
#include <windows.h>

#include <string>

#include "InstalledVersion.h"

namespace {

constexpr wchar_t kClass[] = L"VexoSampleGame";

std::wstring g_text;

LRESULT CALLBACK GameProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(window, &paint);
      RECT client;
      GetClientRect(window, &client);
      FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
      SetTextColor(dc, RGB(0xF0, 0xD0, 0x60));
      SetBkMode(dc, TRANSPARENT);
      DrawTextW(dc, g_text.c_str(), -1, &client, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
      EndPaint(window, &paint);
      return 0;
    }
    case WM_KEYDOWN:
      if (wParam == VK_ESCAPE) DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
  wchar_t folder[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, folder);
  std::wstring version, error;
  if (!VexoManifest::ReadInstalledVersion(folder, version, error)) version = L"(version unknown)";
  g_text = L"Sample Game " + version;

  WNDCLASSW windowClass = {};
  windowClass.lpfnWndProc = GameProc;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.lpszClassName = kClass;
  if (RegisterClassW(&windowClass) == 0) return 1;
  HWND window = CreateWindowExW(0, kClass, g_text.c_str(), WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, 480, 270,
                                nullptr, nullptr, instance, nullptr);
  if (window == nullptr) return 1;
  ShowWindow(window, showCommand);
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return 0;
}
