#pragma once
// Drives a running launcher window (launcher.exe) from another process as a
// player would, through messages to its real controls: button clicks
// (BM_CLICK), and the status line, the progress bar's position, the tip, the
// link and the broken-file list read back from the controls. For the tests
// and the screenshot script (launcher-driver.exe).
//
// Waits poll the window's controls until the condition holds or the time is
// up; they never wait a fixed time.
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "LauncherControls.h"

class LauncherDriver {
 public:
  // Waits for a visible launcher window, of processId when it is not 0.
  bool Attach(DWORD processId, DWORD timeoutMs);
  // Waits for a visible launcher window of a process started from program
  // (a full path, compared ignoring case) other than exceptProcessId.
  bool AttachToProgram(const std::wstring& program, DWORD exceptProcessId, DWORD timeoutMs);
  HWND window() const { return m_window; }
  bool Alive() const { return m_window != nullptr && IsWindow(m_window); }

  std::wstring Title() const;
  std::wstring Text(int id) const;
  std::wstring Status() const { return Text(launcher::kStatusId); }
  int Progress() const;
  bool Enabled(int id) const;
  bool Visible(int id) const;
  std::vector<std::wstring> ListItems(int id) const;

  // A click on the button (posted: a modal box it opens does not hold us).
  void Click(int id) const;
  // Closes the window as its close box does.
  void Close() const;

  bool WaitFor(const std::function<bool()>& condition, DWORD timeoutMs) const;
  // Waits until the status line contains part.
  bool WaitForStatus(const std::wstring& part, DWORD timeoutMs) const;

  // The module's message box over the window (a dialog of the launcher's
  // process), waited for up to timeoutMs; null when none came.
  HWND WaitForMessageBox(DWORD timeoutMs) const;
  // Presses the box's button shown with that text; false when it has none.
  // (A Yes/No question shows "OK" for yes and "Cancel" for no.)
  static bool PressBoxButton(HWND box, const std::wstring& text);

 private:
  HWND Control(int id) const { return GetDlgItem(m_window, id); }

  HWND m_window = nullptr;
  DWORD m_processId = 0;
};

// The window text of any window, read with a time bound (the window may
// belong to a busy process).
std::wstring WindowText(HWND window);
