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

 private:
  bool m_lineOpen = false;
  size_t m_lastLineChars = 0;
};

// --game, --server, --predownload, --speed-limit, --stats, --timeout; 0, or 2 after saying why.
int ParseUpdateOptions(const HostArgs& args, UpdateOptions* options, bool* stats, DWORD* timeoutMs);

// Prints the run's end ("updated 1.0 -> 1.2", the failure's tip and link, ...)
// and answers the command's exit code.
int PrintUpdateResult(const UpdateResult& result);
