#pragma once
// The launcher window's sample, for trying it by hand, the screenshots and
// the tests, written beside the update sample (DemoGame.h):
//   <folder>\update-game\...        the game at version 1.0 (the update sample's)
//   <folder>\versions\...           its version server's folder, now also with
//                                    lists\game.lst (+ .md5): the check list of
//                                    the newest version, and pipe\Game\... its files
//   <folder>\versions-broken\...     the same with the failing version 1.3
//   <folder>\versions-damaged\...    a manifest that cannot be read (a repair code)
//   <folder>\launcher.ini            settings for update-game with its server at
//                                    the port below
//   <folder>\repair-launcher\...     a launcher installed in its game folder
//                                    (launcher.exe and everything it runs), whose
//                                    failed update offers the repair tool
#include <windows.h>

#include <string>

namespace demo {

// The ports the sample's settings name (launcher.ini: versions; the
// repair-launcher's: versions-damaged), for "launcher-host serve DIR --port N".
constexpr unsigned kSampleVersionsPort = 8643;
constexpr unsigned kSampleDamagedPort = 8646;

struct LauncherSampleInfo {
  std::wstring listMd5;  // of versions\lists\game.lst
};

bool WriteLauncherSample(const std::wstring& folder, LauncherSampleInfo* info, std::wstring* error);

// The check list of the newest version served from versionsFolder: its
// lists\game.lst and .md5, and the files below pipe\Game as the fixer asks
// for them. *listMd5 is the list's digest.
bool WriteNewestCheckList(const std::wstring& versionsFolder, std::wstring* listMd5, std::wstring* error);

// The text of a launcher.ini (LauncherSettings.h) for a game folder (relative
// to the file or full), a version server address ("http://127.0.0.1:8643")
// and the check list served there (none when listMd5 is empty).
std::string LauncherSettingsText(const std::wstring& gameFolder, const std::wstring& serverAddress,
                                 const std::wstring& listMd5);

// A launcher's version server for its self-update, in serverRoot: version
// 1.0 (installed) and 2.0, whose files are the launcher's own
// ("launcher-version.txt" with "2.0" and a theme file).
bool PublishLauncherSelfUpdate(const std::wstring& serverRoot, std::wstring* error);

}  // namespace demo
