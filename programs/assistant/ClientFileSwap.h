#pragma once
// Moving the new client files from the backup folder into the game folder as
// one step: every file is first copied beside its target, then the targets
// are swapped in one by one, each by a rename, so a file is always either the
// old or the new one whole. When any step fails, the files already swapped
// are put back and the new copies are removed: the game folder is left as it
// was, and the backup folder is kept for another try.
#include <windows.h>

#include <string>
#include <vector>

#include "ToolLog.h"

namespace VexoTool {

struct SwapResult {
  bool ok = false;
  int replaced = 0;           // files swapped in (existing targets replaced or new ones added)
  std::wstring failedPath;    // the target that failed, on failure
  DWORD error = ERROR_SUCCESS;
  bool restoreFailed = false;  // some old file could not be put back
};

// Moves every file under backupDirectory (recursively) to the same relative
// path under gameDirectory; links are left out. A file whose target is skipPath (compared
// ignoring case; the running program itself) is left out.
SwapResult SwapInClientFiles(const std::wstring& backupDirectory, const std::wstring& gameDirectory,
                             const std::wstring& skipPath, ToolLog& log);

}  // namespace VexoTool
