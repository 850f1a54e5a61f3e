#pragma once
// The launcher's settings: one game, its version server, its check list and
// what Play starts. They come from "launcher.ini" beside launcher.exe (or
// --settings FILE), and options on the command line replace single values:
//
//   [game]
//   name=Sample Game
//   folder=update-game          ; relative paths: to the settings file's folder
//   executable=game.exe         ; relative paths: to the game folder
//   arguments=
//   afterplay=minimize          ; minimize | close | stay
//   [server]
//   version=http://127.0.0.1:8643
//   speedlimit=0                ; KiB per second, 0: no limit
//   [check]
//   list=http://127.0.0.1:8643/lists/game.lst
//   md5=<32 hex digits of the list>
//   base=http://127.0.0.1:8643/pipe
//
// Command line: --settings FILE, --name TEXT, --game DIR, --server URL,
// --exe PATH, --args TEXT, --after-play WHAT, --speed-limit KIB, --list URL,
// --md5 HEX, --base URL (relative paths: to the current folder).
#include <string>

#include "CheckSession.h"
#include "Command.h"
#include "LauncherModuleHost.h"

enum class AfterPlay { kMinimize, kClose, kStay };

struct LauncherSettings {
  std::wstring gameName = L"Sample Game";
  std::wstring gameDir;     // full path, no trailing backslash
  std::wstring serverAddress;
  VersionServer server;
  std::wstring executable;  // full path
  std::wstring arguments;
  AfterPlay afterPlay = AfterPlay::kMinimize;
  DWORD speedLimitKiB = 0;
  std::wstring listUrl, listMd5, baseUrl;  // all empty: no check list

  bool hasCheckList() const { return !listUrl.empty(); }
};

// The settings file beside the running program ("launcher.ini").
std::wstring DefaultSettingsPath();

// Reads the settings file (when it exists), then the command line over it,
// and checks the result: false with the reason in *error.
bool LoadLauncherSettings(const HostArgs& args, LauncherSettings* settings, std::wstring* error);
