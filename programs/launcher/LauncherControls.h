#pragma once
// What outside programs may rely on in the launcher's window: its class, its
// title and the ids of its controls. The tests and the screenshot driver
// find the window and its controls by these, and act through messages.
namespace launcher {

constexpr wchar_t kWindowClass[] = L"VexoLauncherWindow";
// The window's title is "<game name> - Vexo Launcher".
constexpr wchar_t kTitleSuffix[] = L" - Vexo Launcher";

enum ControlId : int {
  kGameNameId = 100,  // the game's name
  kVersionId,         // "Installed version 1.0 · Version 1.2 is available"
  kStatusId,          // the status line
  kProgressId,        // progress bar, 0 to 100
  kDetailId,          // the update's percentage, step, version, item and speed
  kTipId,             // a failed update's tip
  kLinkId,            // its link (SysLink)
  kBrokenListId,      // the broken files a check found (list box)
  kUpdateButtonId = 200,
  kPlayButtonId,
  kCheckButtonId,
  kRepairButtonId,
  kCancelButtonId = 2,  // IDCANCEL: Escape presses it
};

}  // namespace launcher
