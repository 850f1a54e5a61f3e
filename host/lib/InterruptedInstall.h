#pragma once
// The first thing a launcher does for its game folder, before it checks,
// updates, downloads into or starts the game: an install cut short last time
// (the launcher or the updater ended mid-install, the machine went off) is
// completed or rolled back through the install journal the updater keeps
// (VexoManifest::RecoverInterruptedInstall), so the game is one version whole.
#include <string>

#include "InstallJournal.h"

namespace VexoHost {

// What was done, with `line` saying so in one line ("an install of 1.1 was cut
// short; rolled back (2 moves undone), the game is at 1.0"); `line` stays empty
// for kNone. kFailed: a move could not be undone, the journal stays for the
// next start, and the game is not to be touched until then.
VexoManifest::InstallRecovery RecoverInterruptedInstall(const std::wstring& gameDir, std::wstring* line);

// The same for a launcher-host command: prints "<command>: <line>" (on
// stderr when it failed); false when the command must not go on.
bool RecoverInterruptedInstallFor(const wchar_t* command, const std::wstring& gameDir);

}  // namespace VexoHost
