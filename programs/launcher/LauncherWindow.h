#pragma once
// The launcher's window: what a player sees of the module. One game, its
// installed version, a status line, a progress bar with the update's
// percentage, step, version, item and speed, a failed update's tip with its
// link, the broken files a check found, and the buttons Update, Play,
// Check files, Repair files and Cancel (LauncherControls.h).
//
// It is a host of the module as launcher-host is, through the host library's
// sessions: an update runs through the update component (UpdateSession),
// a check and a fix through the game file fixer (FixerSession), each on this
// window's own message loop, where the module's records and events arrive.
// A self-update or an accepted repair offer ends that loop (WM_QUIT) and so
// the launcher; the assistant or the repair tool starts it again.
//
// Every action checks that its button is enabled, so a click that arrives
// by message while the button is greyed does nothing, as with the mouse.
#include <windows.h>

#include <memory>
#include <string>

#include "CheckSession.h"
#include "CoreModule.h"
#include "LauncherSettings.h"
#include "NewerVersionCheck.h"
#include "UpdateSession.h"
#include "framework/WorkerThread.h"

class LauncherWindow final : public UpdateRecordSink {
 public:
  LauncherWindow(const CoreModule& module, const LauncherSettings& settings);
  ~LauncherWindow() override;
  LauncherWindow(const LauncherWindow&) = delete;
  LauncherWindow& operator=(const LauncherWindow&) = delete;

  // Creates and shows the window and starts the check for a newer version;
  // false when the window cannot be made.
  bool Create(int showCommand);
  HWND window() const { return m_window; }

  // UpdateRecordSink: the update's records, on this window's thread.
  void OnProgress(const UpdateProgressView& progress) override;
  bool OnRepairOffer(UpdateSession& session, const std::wstring& text) override;
  void OnFinished(UpdateSession& session, const UpdateResult& result) override;

 private:
  enum class State {
    kAsking,           // asking the version server
    kUpdateAvailable,  // a newer version is offered
    kUpToDate,
    kServerUnknown,    // the version server could not be asked
    kUpdating,
    kUpdateStopped,
    kUpdateFailed,
    kChecking,
    kFixing,
    kBrokenFiles,      // a check found broken files
    kFilesIntact,
    kCheckFailed,
  };

  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void CreateControls();
  HWND AddControl(const wchar_t* className, int id, DWORD style, const wchar_t* text = L"");
  void LayoutControls();
  LRESULT OnColorStatic(HDC dc, HWND control);
  void OnCommand(int id);
  void OnDestroy();

  // The flows (LauncherFlows.cpp).
  void StartVersionCheck();
  void OnVersionChecked(const NewerVersionAnswer& answer);
  void StartUpdate();
  void OnUpdateEnded();
  void StartCheck();
  void StartFix();
  void OnFixerEvent();
  void OnCheckFinished(const FixerReport& report);
  void OnFixFinished(const FixerReport& report);
  void Cancel();
  void Play();
  void OpenFailureLink();

  // What the window shows (LauncherWindow.cpp).
  void SetState(State state, const std::wstring& status);
  void ShowVersionLine();
  void ShowProgress(int percent, const std::wstring& detail);
  void ShowFailure(const UpdateFailView& failure);
  void ShowBrokenFiles(const FixerReport& report);
  bool ButtonEnabled(int id) const;
  std::wstring InstalledVersion() const;
  int Scale(int value) const { return MulDiv(value, m_dpi, 96); }

  const CoreModule& m_module;
  LauncherSettings m_settings;
  HWND m_window = nullptr;
  HFONT m_font = nullptr, m_titleFont = nullptr;
  HBRUSH m_background = nullptr;
  int m_dpi = 96;
  State m_state = State::kAsking;
  NewerVersionAnswer m_versions;
  UpdateFailView m_failure;
  std::unique_ptr<UpdateSession> m_update;
  std::unique_ptr<FixerSession> m_fixer;
  Brisa::WorkerThread m_versionCheck;
  Brisa::WorkerThread m_linkOpener;
};
