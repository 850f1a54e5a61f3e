// launcher-driver.exe: acts on a running launcher window from a script (the
// screenshot script) through LauncherDriver, and prints what it reads, in
// UTF-8. Exit code 0: done; 1: the window, the box or the awaited state did
// not come within the time; 2: a bad command line.
//   launcher-driver attach                  waits for the window, prints its title
//   launcher-driver click update|play|check|repair|cancel
//   launcher-driver wait-status TEXT        waits until the status line contains TEXT
//   launcher-driver wait-progress MIN MAX   waits for the progress bar between MIN and MAX
//   launcher-driver box BUTTON|none         waits for the module's message box; presses the button
//                                           shown with that text ("OK", "Cancel")
//   launcher-driver show                    prints the window's texts and which buttons are enabled
//   launcher-driver close                   closes the window and waits until it has gone
// Every command takes --timeout S (default 60).
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "LauncherDriver.h"

namespace {

using namespace launcher;

void Print(const std::wstring& text) {
  const std::wstring line = text + L"\n";
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, line.c_str(), static_cast<int>(line.size()), nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, line.c_str(), static_cast<int>(line.size()), &utf8[0], bytes, nullptr, nullptr);
  fwrite(utf8.data(), 1, utf8.size(), stdout);
  fflush(stdout);
}

int Usage() {
  fwprintf(stderr, L"usage: launcher-driver attach|click BUTTON|wait-status TEXT|wait-progress MIN MAX|box BUTTON|none|"
                   L"show|close [--timeout S]\n");
  return 2;
}

int ButtonId(const std::wstring& name) {
  if (name == L"update") return kUpdateButtonId;
  if (name == L"play") return kPlayButtonId;
  if (name == L"check") return kCheckButtonId;
  if (name == L"repair") return kRepairButtonId;
  if (name == L"cancel") return kCancelButtonId;
  return 0;
}

void Show(const LauncherDriver& driver) {
  Print(L"title: " + driver.Title());
  Print(L"version: " + driver.Text(kVersionId));
  Print(L"status: " + driver.Status());
  Print(L"progress: " + std::to_wstring(driver.Progress()) + L"  " + driver.Text(kDetailId));
  if (driver.Visible(kTipId)) Print(L"tip: " + driver.Text(kTipId));
  if (driver.Visible(kLinkId)) Print(L"link: " + driver.Text(kLinkId));
  if (driver.Visible(kBrokenListId))
    for (const std::wstring& item : driver.ListItems(kBrokenListId)) Print(L"broken: " + item);
  std::wstring enabled;
  for (const wchar_t* name : {L"update", L"play", L"check", L"repair", L"cancel"})
    if (driver.Enabled(ButtonId(name))) enabled += (enabled.empty() ? L"" : L" ") + std::wstring(name);
  Print(L"enabled: " + enabled);
}

int Run(int argc, wchar_t** argv) {
  if (argc < 2) return Usage();
  DWORD timeoutMs = 60000;
  if (argc >= 4 && std::wstring(argv[argc - 2]) == L"--timeout") {
    timeoutMs = static_cast<DWORD>(wcstoul(argv[argc - 1], nullptr, 10) * 1000);
    argc -= 2;
  }
  const std::wstring command = argv[1];
  LauncherDriver driver;
  if (!driver.Attach(0, timeoutMs)) {
    fwprintf(stderr, L"launcher-driver: no launcher window came\n");
    return 1;
  }
  if (command == L"attach" && argc == 2) {
    Print(L"window: " + driver.Title());
  } else if (command == L"show" && argc == 2) {
    Show(driver);
  } else if (command == L"click" && argc == 3 && ButtonId(argv[2]) != 0) {
    if (!driver.Enabled(ButtonId(argv[2]))) {
      fwprintf(stderr, L"launcher-driver: the button %ls is not enabled\n", argv[2]);
      return 1;
    }
    driver.Click(ButtonId(argv[2]));
  } else if (command == L"wait-status" && argc == 3) {
    if (!driver.WaitForStatus(argv[2], timeoutMs)) {
      Print(L"launcher-driver: the status did not become \"" + std::wstring(argv[2]) + L"\"; it is: " + driver.Status());
      return 1;
    }
  } else if (command == L"wait-progress" && argc == 4) {
    const int low = _wtoi(argv[2]), high = _wtoi(argv[3]);
    if (!driver.WaitFor([&] { return driver.Progress() >= low && driver.Progress() <= high; }, timeoutMs)) {
      Print(L"launcher-driver: the progress did not come between " + std::wstring(argv[2]) + L" and " + argv[3]);
      return 1;
    }
    Print(L"progress: " + std::to_wstring(driver.Progress()));
  } else if (command == L"close" && argc == 2) {
    driver.Close();
    if (!driver.WaitFor([&] { return !driver.Alive(); }, timeoutMs)) return 1;
  } else if (command == L"box" && argc == 3) {
    HWND box = driver.WaitForMessageBox(timeoutMs);
    if (box == nullptr) {
      fwprintf(stderr, L"launcher-driver: no message box came\n");
      return 1;
    }
    Print(L"box: " + WindowText(box));
    const std::wstring button = argv[2];
    if (button != L"none" && !LauncherDriver::PressBoxButton(box, button)) {
      fwprintf(stderr, L"launcher-driver: the box has no button \"%ls\"\n", argv[2]);
      return 1;
    }
  } else {
    return Usage();
  }
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) { return Run(argc, argv); }
