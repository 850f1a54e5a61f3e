// launcher.exe: the launcher window for one game (LauncherWindow.h), with its
// settings from launcher.ini beside it and the command line (LauncherSettings.h).
// Exit code 0 when the window was closed (or the module handed over to the
// assistant or the repair tool), 1 when it could not start, 2 for bad settings.
#include <windows.h>

#include <shellapi.h>

#include <cstdio>

#include "CoreModule.h"
#include "InterruptedInstall.h"
#include "LauncherSettings.h"
#include "LauncherWindow.h"

namespace {

void ShowStartError(const std::wstring& text) {
  fwprintf(stderr, L"launcher: %ls\n", text.c_str());
  fflush(stderr);
  MessageBoxW(nullptr, text.c_str(), L"Vexo Launcher", MB_OK | MB_ICONERROR);
}

// The window's loop; IsDialogMessage gives it a dialog's keyboard: Tab
// between the controls, access keys, Enter and Escape.
int RunMessageLoop(HWND window) {
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (IsWindow(window) && IsDialogMessageW(window, &message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return 0;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int showCommand) {
  SetProcessDPIAware();
  int count = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
  HostArgs args;
  for (int i = 1; argv != nullptr && i < count; ++i) args.emplace_back(argv[i]);
  if (argv != nullptr) LocalFree(argv);

  LauncherSettings settings;
  std::wstring error;
  if (!LoadLauncherSettings(args, &settings, &error)) {
    ShowStartError(L"the settings cannot be used: " + error);
    return 2;
  }
  // Before the window reads the installed version or anything is checked,
  // downloaded or started: an install cut short last time is made whole.
  std::wstring recovered;
  if (VexoHost::RecoverInterruptedInstall(settings.gameDir, &recovered) == VexoManifest::InstallRecovery::kFailed) {
    ShowStartError(L"the game cannot be used until an interrupted update is undone: " + recovered);
    return 1;
  }
  if (!recovered.empty()) {
    fwprintf(stdout, L"launcher: %ls\n", recovered.c_str());
    fflush(stdout);
  }
  CoreModule module;
  if (!module.loaded()) {
    ShowStartError(L"VexoCore.dll cannot be loaded (error " + std::to_wstring(module.error()) + L")");
    return 1;
  }
  LauncherWindow window(module, settings);
  if (!window.Create(showCommand)) {
    ShowStartError(L"the window cannot be made (error " + std::to_wstring(GetLastError()) + L")");
    return 1;
  }
  return RunMessageLoop(window.window());
}
