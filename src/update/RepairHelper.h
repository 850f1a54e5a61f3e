#pragma once
// Starting the repair tool, one instance per installation.
//
// The tool and the launcher share the mutex "<executable folder with every
// '\' and '/' as '$'>$repair" (lower case, A-Z only): the tool holds it while
// it runs; the launcher only opens and closes it to see whether a tool runs.
#include <windows.h>

#include "framework/Log.h"
#include "util/FileOperator.h"
#include "util/StringManipulate.h"

namespace Brisa {

namespace CRepairLaunch {

// Why RunRepairEXE started nothing, for a caller that acts on the difference.
enum class RepairStart {
  kStarted,
  kAlreadyRunning,  // another tool holds the installation's mutex
  kNotStarted,      // the tool is missing, outside the folder, or would not start
};

class CRepairHelper : public StringManipulate<CRepairHelper>,
                      public FileOperator<CRepairHelper>,
                      public TLogHelp<CRepairHelper, 1> {
 public:
  // Starts "<executable folder>\<fileName>" with commandLine after the quoted
  // program path (the tool's C runtime takes its first argument for its own
  // name), from the tool's folder, inheriting nothing. The process handle,
  // which the caller closes, or null when a tool already runs, the file is
  // missing, the name leaves the executable folder, or the start failed.
  HANDLE RunRepairEXE(const wchar_t* commandLine, const wchar_t* fileName);
  // The same, also saying why no handle came back.
  HANDLE RunRepairEXE(const wchar_t* commandLine, const wchar_t* fileName, RepairStart* outcome);
  // 1 when no repair tool holds the installation's mutex.
  BOOL CheckRepairProcessRuning();
};

}  // namespace CRepairLaunch

// The mutex name for an executable folder ("C:\Games\Launcher" ->
// "c:$games$launcher$repair"); empty when it does not fit 520 characters.
void RepairMutexName(const wchar_t* executableFolder, wchar_t* name, size_t capacity);

}  // namespace Brisa
