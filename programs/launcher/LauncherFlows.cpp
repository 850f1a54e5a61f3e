// The launcher window's flows: the start-up version check, the update, the
// check and fix of the game files, Play and the failure tip's link.
#include <windows.h>

#include "FixerResults.h"
#include "LauncherControls.h"
#include "LauncherMessages.h"
#include "LauncherWindow.h"
#include "RepairPrompt.h"
#include "framework/PostedPayload.h"
#include "util/CommandLineBuilder.h"
#include "util/ProcessLaunch.h"
#include "util/WebAddress.h"

namespace {

using namespace launcher;

// "42.57%   downloading   Version 1.1   data\world.pak   12 KiB/s"
std::wstring ProgressDetail(const UpdateProgressView& progress) {
  std::wstring percent = progress.percentText.empty() ? std::to_wstring(progress.shownPercent) : progress.percentText;
  if (percent.back() != L'%') percent += L'%';
  std::wstring detail = percent + L"     " + UpdateStepName(progress.step);
  const std::wstring& version = !progress.versionLabel.empty() ? progress.versionLabel : progress.versionKey;
  if (!version.empty()) detail += L"     " + version;
  if (!progress.itemName.empty()) detail += L"     " + progress.itemName;
  if (progress.step == 1 && progress.speed != 0) detail += L"     " + UpdateSpeedText(progress.speed);
  return detail;
}

}  // namespace

void LauncherWindow::StartVersionCheck() {
  const HWND window = m_window;
  const VersionServer server = m_settings.server;
  const std::wstring gameDir = m_settings.gameDir;
  const BOOL started = m_versionCheck.Start([window, server, gameDir] {
    auto answer = std::make_unique<NewerVersionAnswer>(CheckForNewerVersion(server, gameDir));
    // Fails only when the window has gone; the answer goes with it.
    (void)Brisa::PostOwnedPayload(window, kVersionCheckedMessage, std::move(answer));
  });
  if (!started) {
    NewerVersionAnswer failed;
    failed.error = L"the check could not be started (error " + std::to_wstring(GetLastError()) + L")";
    OnVersionChecked(failed);
  }
}

void LauncherWindow::OnVersionChecked(const NewerVersionAnswer& answer) {
  m_versions = answer;
  if (m_state != State::kAsking) return;
  if (!answer.answered)
    SetState(State::kServerUnknown, L"Cannot check for a new version: " + answer.error + L". Press Update to try again.");
  else if (answer.updateAvailable())
    SetState(State::kUpdateAvailable, answer.newestLabel + L" is available. Press Update to install it.");
  else
    SetState(State::kUpToDate, m_settings.gameName + L" is up to date. Have fun!");
}

void LauncherWindow::StartUpdate() {
  UpdateOptions options;
  options.gameDir = m_settings.gameDir;
  options.server = m_settings.server;
  options.speedLimitBytesPerSecond = m_settings.speedLimitKiB * 1024;
  m_update = std::make_unique<UpdateSession>(m_module, options, this);
  m_failure = UpdateFailView();
  SetState(State::kUpdating, L"Updating " + m_settings.gameName + L"...");
  ShowProgress(0, L"");
  if (!m_update->Start() && !m_update->finished()) {
    m_update.reset();
    SetState(State::kUpdateFailed, L"The update cannot start: the module has no update component.");
  }
}

void LauncherWindow::OnProgress(const UpdateProgressView& progress) {
  if (m_state != State::kUpdating) return;
  const std::wstring& version = !progress.versionLabel.empty() ? progress.versionLabel : progress.versionKey;
  const std::wstring status = L"Updating " + m_settings.gameName + (version.empty() ? L"" : L" to " + version) + L": " +
                              UpdateStepName(progress.step) + L"...";
  SetDlgItemTextW(m_window, kStatusId, status.c_str());
  ShowProgress(progress.shownPercent, ProgressDetail(progress));
}

bool LauncherWindow::OnRepairOffer(UpdateSession& session, const std::wstring& text) {
  SetDlgItemTextW(m_window, kStatusId, L"The update cannot succeed; the repair tool is offered.");
  const bool yes = AskRepairWithMessageBox(m_window, text, m_settings.gameName, MB_YESNO | MB_ICONQUESTION);
  // A yes starts the tool, and the component ends this launcher's message loop.
  if (yes) SetDlgItemTextW(m_window, kStatusId, L"Starting the repair tool; the launcher closes and starts again.");
  session.AnswerRepairOffer(yes);
  return true;
}

void LauncherWindow::OnFinished(UpdateSession&, const UpdateResult& result) {
  // Called from inside the session: it is let go once the call has returned.
  PostMessageW(m_window, kUpdateEndedMessage, 0, 0);
  if (m_state != State::kUpdating) return;
  if (result.outcome == UpdateOutcome::kSucceeded) {
    m_versions.versionsToInstall = 0;
    m_versions.answered = true;
    const bool changed = !result.versionBefore.empty() && result.versionBefore != result.versionAfter;
    SetState(State::kUpToDate, changed ? L"Updated to version " + result.versionAfter + L". Have fun!"
                                       : m_settings.gameName + L" is up to date. Have fun!");
  } else if (result.outcome == UpdateOutcome::kFailed) {
    ShowFailure(result.failure);
    SetState(State::kUpdateFailed,
             L"The update failed (error " + std::to_wstring(result.failure.errorCode) + L"). The game stays at version " +
                 (result.versionAfter.empty() ? L"unknown" : result.versionAfter) + L".");
  }
}

void LauncherWindow::OnUpdateEnded() {
  if (m_update != nullptr && (m_update->finished() || m_state != State::kUpdating)) m_update.reset();
}

void LauncherWindow::Cancel() {
  if (m_state == State::kUpdating && m_update != nullptr) {
    if (m_update->Close() == 1) {
      // The component stopped the updater: no record follows.
      SetState(State::kUpdateStopped, L"The update was stopped. The game stays at version " + InstalledVersion() +
                                          L"; press Update to go on.");
      PostMessageW(m_window, kUpdateEndedMessage, 0, 0);
    } else {
      SetDlgItemTextW(m_window, kStatusId, L"Files are being installed; the update cannot be stopped now.");
    }
  } else if ((m_state == State::kChecking || m_state == State::kFixing) && m_fixer != nullptr) {
    m_fixer->fixer()->Stop();
    SetState(State::kCheckFailed, m_state == State::kChecking ? L"The check was stopped." : L"The repair was stopped.");
  }
}

void LauncherWindow::StartCheck() {
  m_fixer = std::make_unique<FixerSession>(m_module, false);
  const HWND window = m_window;
  m_fixer->sink().onEvent = [window] { PostMessageW(window, kFixerEventMessage, 0, 0); };
  CheckRequest request;
  request.gameFolder = m_settings.gameDir;
  request.listUrl = m_settings.listUrl;
  request.listMd5 = m_settings.listMd5;
  request.baseUrl = m_settings.baseUrl;
  SetState(State::kChecking, L"Checking the game files...");
  if (!m_fixer->StartCheck(request)) {
    m_fixer.reset();
    SetState(State::kCheckFailed, L"The files cannot be checked: the module has no game file fixer.");
  }
}

void LauncherWindow::StartFix() {
  if (m_fixer == nullptr) return;
  SetState(State::kFixing, L"Repairing " + std::to_wstring(m_fixer->report().brokenCount) + L" file(s)...");
  m_fixer->StartFix();
}

void LauncherWindow::OnFixerEvent() {
  if (m_fixer == nullptr) return;
  const FixerReport& report = m_fixer->report();
  if (m_state == State::kChecking) {
    if (report.checkFinished) return OnCheckFinished(report);
    if (!report.checkProgress.empty()) {
      const auto& last = report.checkProgress.back();
      ShowProgress(last.second, last.first == 1 ? L"Downloading the check list" : L"Checking files");
    }
  } else if (m_state == State::kFixing) {
    if (report.fixFinished) return OnFixFinished(report);
    if (!report.fixProgress.empty()) ShowProgress(report.fixProgress.back(), L"Downloading and replacing files");
  }
}

void LauncherWindow::OnCheckFinished(const FixerReport& report) {
  if (report.checkResult != 0) {
    SetState(State::kCheckFailed, L"The check failed: " + FixerResultInWords(report.checkResult) + L".");
  } else if (report.brokenCount == 0) {
    SetState(State::kFilesIntact, L"The game files are intact.");
  } else {
    ShowBrokenFiles(report);
    SetState(State::kBrokenFiles, std::to_wstring(report.brokenCount) +
                                      L" broken file(s) found. Press Repair files to repair them.");
  }
}

void LauncherWindow::OnFixFinished(const FixerReport& report) {
  if (report.fixResult != 0)
    SetState(State::kCheckFailed, L"The repair failed: " + FixerResultInWords(report.fixResult) + L".");
  else
    SetState(State::kFilesIntact, std::to_wstring(report.brokenCount) + L" file(s) repaired. The game files are intact.");
}

void LauncherWindow::Play() {
  Brisa::CommandLineBuilder line;
  line.AppendQuoted(m_settings.executable);
  if (!m_settings.arguments.empty()) line.AppendRaw(m_settings.arguments);
  Brisa::ProcessLaunchOptions options;
  options.workingDirectory = m_settings.gameDir.c_str();
  Brisa::LaunchedProcess game;
  if (!Brisa::LaunchProcess(m_settings.executable.c_str(), line.c_str(), options, &game)) {
    SetDlgItemTextW(m_window, kStatusId, (L"The game cannot be started (error " + std::to_wstring(GetLastError()) +
                                          L"): " + m_settings.executable).c_str());
    return;
  }
  SetDlgItemTextW(m_window, kStatusId, (m_settings.gameName + L" is running.").c_str());
  if (m_settings.afterPlay == AfterPlay::kMinimize) ShowWindow(m_window, SW_MINIMIZE);
  else if (m_settings.afterPlay == AfterPlay::kClose) PostMessageW(m_window, WM_CLOSE, 0, 0);
}

void LauncherWindow::OpenFailureLink() {
  std::wstring address;
  if (!Brisa::MakeSafeWebAddress(m_failure.link.c_str(), &address) || address.size() > Brisa::kMaxWebAddressChars) {
    SetDlgItemTextW(m_window, kStatusId, L"The help link is not a web address; it is not opened.");
    return;
  }
  SetDlgItemTextW(m_window, kStatusId, (L"Opening " + address + L" in the browser...").c_str());
  // The shell may take its time to start a browser: not on this thread.
  const BOOL started = m_linkOpener.Start([address] { Brisa::OpenWebAddress(address, nullptr); });
  if (!started) SetDlgItemTextW(m_window, kStatusId, L"The help link cannot be opened.");
}
