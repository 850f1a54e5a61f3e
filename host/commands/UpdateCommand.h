#pragma once
// The pieces of "launcher-host update" that other commands and demo steps
// reuse: the option parser, the terminal progress bar and the result lines.
#include <cstddef>

#include "Command.h"
#include "UpdateSession.h"

// Draws "VERSIONUPDATEINFO" records as one progress line that is redrawn in place.
class TerminalUpdateSink : public UpdateRecordSink {
 public:
  void OnProgress(const UpdateProgressView& progress) override;
  void OnFailure(const UpdateFailView& failure) override;
  void EndLine();  // ends the progress line, if one is shown
  // The run succeeded: the line ends at 100% on what it showed last (the
  // newest version's own record), then ends.
  void Complete();

 private:
  bool m_lineOpen = false;
  size_t m_lastLineChars = 0;
  UpdateProgressView m_last;
};

// --game, --server, --predownload, --speed-limit, --stats, --timeout; 0, or 2 after saying why.
int ParseUpdateOptions(const HostArgs& args, UpdateOptions* options, bool* stats, DWORD* timeoutMs);

// Prints the run's end ("updated 1.0 -> 1.2", the failure's tip and link, ...)
// and answers the command's exit code.
// A failure is given in words beside its code, with the component's
// diagnosis from `report`.
int PrintUpdateResult(const UpdateResult& result, const HostReportRecord& report);

// Runs the session with the sink drawing its progress, ends the line (at
// 100% after a success) and prints the result; answers the exit code, and
// the result when asked.
int RunAndPrintUpdate(UpdateSession& session, TerminalUpdateSink& sink, DWORD timeoutMs,
                      UpdateResult* result = nullptr);
