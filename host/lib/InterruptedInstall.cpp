/*
 * Passes a game folder to the install journal's recovery and turns the outcome into a printed line
 * and a go-on-or-stop answer.
 */
#include "InterruptedInstall.h"

#include <cstdio>

#include "TerminalText.h"

namespace VexoHost {

VexoManifest::InstallRecovery RecoverInterruptedInstall(const std::wstring& gameDir, std::wstring* line) {
  line->clear();
  return VexoManifest::RecoverInterruptedInstall(gameDir, line);
}

bool RecoverInterruptedInstallFor(const wchar_t* command, const std::wstring& gameDir) {
  std::wstring line;
  const VexoManifest::InstallRecovery recovery = RecoverInterruptedInstall(gameDir, &line);
  // With nothing to recover, nothing is printed. Only kFailed stops the command; any other outcome
  // is reported on stdout.
  if (recovery == VexoManifest::InstallRecovery::kNone) return true;
  const bool failed = recovery == VexoManifest::InstallRecovery::kFailed;
  PrintTerminal(failed ? stderr : stdout, L"%ls: %ls\n", command, line.c_str());
  return !failed;
}

}  // namespace VexoHost
