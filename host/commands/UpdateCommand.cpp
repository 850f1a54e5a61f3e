// "update": updates a game from a version server as a launcher does, drawing
// the component's progress records as a bar on the terminal.
//   update --game DIR --server URL [--predownload] [--speed-limit KIB] [--stats] [--timeout S]
// Exit code 0: updated, or already current; 1: the update failed (its tip
// is printed) or did not end; 2: a bad command line; 130 (129): Ctrl+C or
// Ctrl+Break (a closed console) stopped it.
#include <windows.h>

#include <cstdio>

#include "Signing.h"
#include "Command.h"
#include "ConsoleBreak.h"
#include "HostOptions.h"
#include "InterruptedInstall.h"
#include "TerminalText.h"
#include "UpdateCommand.h"
#include "UpdateFailureText.h"
#include "RepairPrompt.h"
#include "UpdateSession.h"

namespace {

// Runs one update of a game folder and shows it on the terminal. ParseUpdateOptions turns the
// arguments into UpdateOptions, RunUpdate prepares the folder and the module, and UpdateSession
// does the work while TerminalUpdateSink redraws one progress line from its records.
// RunAndPrintUpdate then closes that line before PrintUpdateResult writes the outcome, since text
// printed while the line is open would land on the same row. The sink keeps the last record and
// line width between calls for redrawing.
constexpr wchar_t kName[] = L"update";
constexpr unsigned long long kDefaultTimeoutSeconds = 600;
constexpr unsigned long long kMaxSpeedLimitKiB = 4 * 1024 * 1024 - 1;  // bytes per second stay 32-bit

// The last `width` characters of a long item name, marked with "...".
std::wstring Fit(const std::wstring& text, size_t width) {
  // The marker counts towards the width: with width 32, a 40-character name becomes "..." and its
  // last 29 characters. width must be at least 3, or the subtraction wraps around.
  if (text.size() <= width) return text;
  return L"..." + text.substr(text.size() - (width - 3));
}

}  // namespace

void TerminalUpdateSink::OnProgress(const UpdateProgressView& progress) {
  constexpr int kBarWidth = 24;
  // Without this cap a value such as 125 would give 30 marks and a negative number of dots, which
  // turns into a huge string length. Division rounds down: 50 gives 12 marks and 12 dots, 99 gives
  // 23, so the bar is full only at 100.
  const int percent = progress.shownPercent > 100 ? 100 : progress.shownPercent;
  const std::wstring bar = std::wstring(percent * kBarWidth / 100, L'#') + std::wstring(kBarWidth - percent * kBarWidth / 100, L'.');
  std::wstring percentText =
      progress.percentText.empty() ? std::to_wstring(progress.shownPercent) : progress.percentText;
  // back() needs a non-empty string; the fallback to the number guarantees one.
  if (percentText.back() != L'%') percentText += L'%';
  std::wstring line = L"\r  [" + bar + L"] " + percentText + L"  " + UpdateStepName(progress.step);
  // The key is the record's own version; the label (client\uitype 1) stays
  // the run's first one.
  if (!progress.versionKey.empty())
    line += L"  version " + progress.versionKey;
  else if (!progress.versionLabel.empty())
    line += L"  " + progress.versionLabel;
  if (!progress.itemName.empty()) line += L"  " + Fit(progress.itemName, 32);
  if (progress.step == 1 && progress.speed != 0) line += L"  " + UpdateSpeedText(progress.speed);
  // Blank out what a longer previous line left behind.
  const size_t shown = line.size();
  if (shown < m_lastLineChars) line += std::wstring(m_lastLineChars - shown, L' ');
  m_lastLineChars = shown;
  WriteTerminal(stdout, line);
  m_lineOpen = true;
  // Kept so that Complete() can redraw this record at 100%.
  m_last = progress;
}

// Ends the line and leaves the failure's details to PrintUpdateResult, which takes them from the
// run's result.
void TerminalUpdateSink::OnFailure(const UpdateFailView&) { EndLine(); }

void TerminalUpdateSink::Complete() {
  // With no line open, or one already at 100%, there is nothing to redraw.
  if (!m_lineOpen || m_last.shownPercent >= 100) return EndLine();
  UpdateProgressView done = m_last;
  done.shownPercent = 100;
  done.percentText = L"100";
  // The item name belongs to a file in progress, so the finished line drops it; OnProgress blanks
  // out the characters it leaves.
  done.itemName.clear();
  OnProgress(done);
  EndLine();
}

// May be called repeatedly: OnFailure, Complete and RunAndPrintUpdate each call it, and only the
// call that finds a line open writes the line break. The width goes back to 0 because the next
// progress line starts on an empty row.
void TerminalUpdateSink::EndLine() {
  if (!m_lineOpen) return;
  WriteTerminal(stdout, L"\n");
  m_lineOpen = false;
  m_lastLineChars = 0;
}

// Answers 0 for a succeeded run, pre-download included, and 1 for every other outcome. RunUpdate
// replaces the 1 of a stopped run with the console break's code.
int PrintUpdateResult(const UpdateResult& result, const HostReportRecord& report) {
  const wchar_t* installed = result.versionAfter.empty() ? L"unknown" : result.versionAfter.c_str();
  // Printed ahead of the outcome, whatever it is, because a refused limit doesn't decide how the
  // run ended.
  if (result.speedLimitRefused) PrintTerminal(stdout, L"update: the updater refused the speed limit (--speed-limit)\n");
  switch (result.outcome) {
    case UpdateOutcome::kSucceeded:
      if (result.preDownload) {
        PrintTerminal(stdout, L"update: the next versions are downloaded; the game stays at version %ls until it is "
                              L"updated\n", result.versionAfter.empty() ? L"unknown" : result.versionAfter.c_str());
        return 0;
      }
      if (!result.versionBefore.empty() && result.versionBefore != result.versionAfter)
        PrintTerminal(stdout, L"update: updated %ls -> %ls\n", result.versionBefore.c_str(),
                      result.versionAfter.c_str());
      else
        PrintTerminal(stdout, L"update: the game is up to date (version %ls)\n",
                      result.versionAfter.empty() ? L"unknown" : result.versionAfter.c_str());
      return 0;
    case UpdateOutcome::kFailed: {
      PrintTerminal(stdout, L"update: failed with error %lu (%ls)\n", result.failure.errorCode,
                    UpdateFailureInWords(result.failure.errorCode, result.failure.file, report).c_str());
      PrintTerminal(stdout, L"  tip: %ls\n", result.failure.tip.empty() ? L"(none configured)" : result.failure.tip.c_str());
      if (!result.failure.link.empty()) PrintTerminal(stdout, L"  link: %ls\n", result.failure.link.c_str());
      const std::wstring diagnosis = UpdateFailureDiagnosis(report);
      if (!diagnosis.empty()) PrintTerminal(stdout, L"  diagnosis: %ls\n", diagnosis.c_str());
      PrintTerminal(stdout, L"  the game stays at version %ls\n", installed);
      return 1;
    }
    case UpdateOutcome::kStopped:
      PrintTerminal(stdout, L"update: stopped; the game stays at version %ls\n", installed);
      return 1;
    case UpdateOutcome::kLoopEnded:
      PrintTerminal(stdout, L"update: the launcher handed over to another program (self-update or repair); "
                            L"the game is at version %ls\n", installed);
      return 1;
    case UpdateOutcome::kTimedOut:
      PrintTerminal(stdout, L"update: the update did not end within the time given (--timeout)\n");
      return 1;
    case UpdateOutcome::kNotStarted:
    default:
      PrintTerminal(stderr, L"update: the module has no update component (or no message window could be made)\n");
      return 1;
  }
}

// The order matters: Complete() redraws the line at 100% while it is still open, EndLine() closes
// it for the other outcomes, and only then is the result printed. The report is read from the
// session's host, so the session must still exist here.
int RunAndPrintUpdate(UpdateSession& session, TerminalUpdateSink& sink, DWORD timeoutMs, UpdateResult* result) {
  const UpdateResult run = session.Run(timeoutMs);
  if (run.outcome == UpdateOutcome::kSucceeded) sink.Complete();
  sink.EndLine();
  if (result != nullptr) *result = run;
  return PrintUpdateResult(run, session.host().report);
}

// Checks run from cheap to specific, and the first that fails prints its message and answers 2. By
// then *options may be partly filled, so callers use it only after a 0.
int ParseUpdateOptions(const HostArgs& args, UpdateOptions* options, bool* stats, DWORD* timeoutMs) {
  std::wstring game, server, speedLimit, timeout;
  HostOptions reader(kName, args);
  while (reader.More()) {
    // The chain stops at the first reader call that accepts the current argument; when none does,
    // the argument is rejected as unknown.
    if (reader.Value(L"--game", &game) || reader.Value(L"--server", &server) ||
        reader.Flag(L"--predownload", &options->preDownload) || reader.Value(L"--speed-limit", &speedLimit) ||
        reader.Flag(L"--stats", stats) || reader.Value(L"--timeout", &timeout) ||
        ReadRepairPromptOption(reader))  // --yes / --no: the answer to a repair offer
      continue;
    return reader.RejectUnknown();
  }
  if (!reader.ok()) return 2;
  if (game.empty() || server.empty()) return UsageError(kName, L"--game and --server are required");
  if (!FolderExists(game)) return UsageError(kName, L"the game folder \"%ls\" does not exist", game.c_str());
  wchar_t full[MAX_PATH];
  // GetFullPathNameW answers 0 on failure and the needed size when the buffer is too small, so
  // both must be ruled out before full is used.
  const DWORD length = GetFullPathNameW(game.c_str(), MAX_PATH, full, nullptr);
  if (length == 0 || length >= MAX_PATH) return UsageError(kName, L"the game folder \"%ls\" cannot be used", game.c_str());
  // Trailing backslashes go because later code appends "\\config\\" and the like. The limit of 3
  // characters keeps a drive root: "D:\Game\" becomes "D:\Game", but "D:\" stays.
  options->gameDir = full;
  while (options->gameDir.size() > 3 && options->gameDir.back() == L'\\') options->gameDir.pop_back();
  std::wstring reason;
  if (!ParseVersionServer(server, &options->server, &reason))
    return UsageError(kName, L"--server \"%ls\": %ls", server.c_str(), reason.c_str());
  if (!speedLimit.empty()) {
    unsigned long long kib = 0;
    if (!ParseUnsigned(speedLimit, kMaxSpeedLimitKiB, &kib))
      return UsageError(kName, L"--speed-limit \"%ls\" is not a number of KiB per second (0 to %llu)",
                        speedLimit.c_str(), kMaxSpeedLimitKiB);
    // The largest accepted value, 4194303 KiB, gives 4294966272 bytes, just under the DWORD limit
    // of 4294967296.
    options->speedLimitBytesPerSecond = static_cast<DWORD>(kib * 1024);
  }
  unsigned long long seconds = kDefaultTimeoutSeconds;
  // Without --timeout the default stays in place. An explicit 0 is refused here, unlike for
  // --speed-limit. The maximum of 86400 seconds is 86400000 ms, which fits a DWORD.
  if (!timeout.empty() && (!ParseUnsigned(timeout, 86400, &seconds) || seconds == 0))
    return UsageError(kName, L"--timeout \"%ls\" is not a number of seconds (1 to 86400)", timeout.c_str());
  *timeoutMs = static_cast<DWORD>(seconds * 1000);
  return 0;
}

namespace {

int RunUpdate(const HostArgs& args) {
  UpdateOptions options;
  bool stats = false;
  DWORD timeoutMs = 0;
  if (ParseUpdateOptions(args, &options, &stats, &timeoutMs) != 0) return 2;
  // Comes before the module is loaded and the update starts; if it answers false, the command ends
  // with 1 and no update is tried.
  if (!VexoHost::RecoverInterruptedInstallFor(kName, options.gameDir)) return 1;
  CoreModule module;
  if (!module.loaded()) {
    fwprintf(stderr, L"update: cannot load VexoCore.dll (error %lu)\n", module.error());
    return 1;
  }
  PrintTerminal(stdout, L"update: %ls from %ls:%u%ls\n", options.gameDir.c_str(), options.server.hostName.c_str(),
                options.server.port, options.preDownload ? L" (download only)" : L"");
  // Tests only whether the key file exists. Its absence is a warning, and the update goes on.
  if (GetFileAttributesW((options.gameDir + L"\\config\\" + VexoManifest::kTrustedKeysFileName).c_str()) ==
      INVALID_FILE_ATTRIBUTES)
    PrintTerminal(stdout, L"update: warning: no trusted key is configured (config\\%ls): the version list and its "
                  L"files are not checked for the publisher's signature\n", VexoManifest::kTrustedKeysFileName);
  // Declared before the session, as are the module and the sink: locals are destroyed in reverse
  // order, so the session goes first and can't outlive the event, sink or module it was given.
  ConsoleBreak consoleBreak;
  TerminalUpdateSink sink;
  UpdateSession session(module, options, &sink);
  session.SetStopEvent(consoleBreak.event());
  UpdateResult result;
  int exitCode = RunAndPrintUpdate(session, sink, timeoutMs, &result);
  if (stats) WriteTerminal(stdout, session.host().report.Describe());
  if (result.outcome == UpdateOutcome::kStopped) exitCode = consoleBreak.exitCode();
  fflush(stdout);
  consoleBreak.Done();
  return exitCode;
}

const HostCommand g_update(kName,
                           L"update --game DIR --server URL [--predownload] [--speed-limit KIB] [--stats] [--timeout S]\n"
                           L"       [--yes|--no]\n"
                           L"      updates the game in DIR from the version server at URL (http://host:port);\n"
                           L"      --predownload only downloads, --stats prints the statistics record,\n"
                           L"      --timeout gives up after S seconds (default 600), Ctrl+C stops it (exit 130),\n"
                           L"      --yes/--no answer a repair offer without asking",
                           &RunUpdate);

}  // namespace
