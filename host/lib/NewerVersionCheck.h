#pragma once
// The start-up question of a launcher: does the version server offer a
// newer version than the one installed? Reads the game's mmog_data.xml and
// the server's manifest.xml (the manifest the version updater reads, so the
// answer is what an update would install). Blocking: a window runs it on a
// worker thread.
#include <string>

#include "LauncherModuleHost.h"

struct NewerVersionAnswer {
  bool answered = false;        // both versions could be read
  std::wstring installedKey;    // mmog_data.xml ("" when unreadable)
  std::wstring newestKey;       // the manifest's last version
  std::wstring newestLabel;     // its label ("Version 1.2")
  size_t versionsToInstall = 0; // versions after the installed one
  std::wstring error;           // why there is no answer
  bool updateAvailable() const { return answered && versionsToInstall > 0; }
};

NewerVersionAnswer CheckForNewerVersion(const VersionServer& server, const std::wstring& gameDir);
