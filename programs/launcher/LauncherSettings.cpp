#include "LauncherSettings.h"

#include <windows.h>

#include <shlwapi.h>

#include "CoreModule.h"
#include "HostOptions.h"

#include <utility>

namespace {

constexpr wchar_t kSettingsFileName[] = L"launcher.ini";
constexpr unsigned long long kMaxSpeedLimitKiB = 4 * 1024 * 1024 - 1;  // bytes per second stay 32-bit

// path made absolute against folder (when relative) and normalised; empty
// when it cannot be.
std::wstring FullPathFrom(const std::wstring& folder, const std::wstring& path) {
  if (path.empty()) return path;
  const std::wstring joined = PathIsRelativeW(path.c_str()) && !folder.empty() ? folder + L"\\" + path : path;
  wchar_t full[MAX_PATH];
  const DWORD length = GetFullPathNameW(joined.c_str(), MAX_PATH, full, nullptr);
  if (length == 0 || length >= MAX_PATH) return std::wstring();
  std::wstring result(full);
  while (result.size() > 3 && result.back() == L'\\') result.pop_back();
  return result;
}

std::wstring CurrentFolder() {
  wchar_t folder[MAX_PATH] = {};
  const DWORD length = GetCurrentDirectoryW(MAX_PATH, folder);
  return length > 0 && length < MAX_PATH ? std::wstring(folder) : std::wstring();
}

std::wstring ReadIni(const std::wstring& file, const wchar_t* section, const wchar_t* key) {
  wchar_t value[1024] = {};
  GetPrivateProfileStringW(section, key, L"", value, 1024, file.c_str());
  return value;
}

// Values as read, before paths are resolved and everything is checked.
struct RawSettings {
  std::wstring name, game, server, exe, args, afterPlay, speedLimit, list, md5, base;
  std::wstring gameBase, exeBase;  // the folders relative paths are taken from ("" for exe: the game folder)
};

void ReadSettingsFile(const std::wstring& file, RawSettings* raw) {
  const std::wstring folder = file.substr(0, file.find_last_of(L'\\'));
  raw->name = ReadIni(file, L"game", L"name");
  raw->game = ReadIni(file, L"game", L"folder");
  raw->gameBase = folder;
  raw->exe = ReadIni(file, L"game", L"executable");
  raw->args = ReadIni(file, L"game", L"arguments");
  raw->afterPlay = ReadIni(file, L"game", L"afterplay");
  raw->server = ReadIni(file, L"server", L"version");
  raw->speedLimit = ReadIni(file, L"server", L"speedlimit");
  raw->list = ReadIni(file, L"check", L"list");
  raw->md5 = ReadIni(file, L"check", L"md5");
  raw->base = ReadIni(file, L"check", L"base");
}

// The command line's values; false when it is refused.
bool ReadCommandLine(const HostArgs& args, RawSettings* raw, std::wstring* settingsFile, std::wstring* error) {
  std::wstring game, exe;
  const std::pair<const wchar_t*, std::wstring*> options[] = {
      {L"--settings", settingsFile}, {L"--name", &raw->name},        {L"--game", &game},
      {L"--server", &raw->server},   {L"--exe", &exe},               {L"--args", &raw->args},
      {L"--after-play", &raw->afterPlay}, {L"--speed-limit", &raw->speedLimit}, {L"--list", &raw->list},
      {L"--md5", &raw->md5},         {L"--base", &raw->base}};
  for (size_t i = 0; i < args.size(); ++i) {
    std::wstring* value = nullptr;
    for (const auto& option : options)
      if (args[i] == option.first) value = option.second;
    if (value == nullptr) {
      *error = L"unknown option \"" + args[i] + L"\"";
      return false;
    }
    if (i + 1 >= args.size()) {
      *error = L"option " + args[i] + L" needs a value";
      return false;
    }
    *value = args[++i];
  }
  if (!game.empty()) {
    raw->game = game;
    raw->gameBase = CurrentFolder();
  }
  if (!exe.empty()) raw->exe = FullPathFrom(CurrentFolder(), exe);
  return true;
}

bool ParseAfterPlay(const std::wstring& text, AfterPlay* afterPlay) {
  if (text.empty() || _wcsicmp(text.c_str(), L"minimize") == 0) *afterPlay = AfterPlay::kMinimize;
  else if (_wcsicmp(text.c_str(), L"close") == 0) *afterPlay = AfterPlay::kClose;
  else if (_wcsicmp(text.c_str(), L"stay") == 0) *afterPlay = AfterPlay::kStay;
  else return false;
  return true;
}

bool Resolve(const RawSettings& raw, LauncherSettings* settings, std::wstring* error) {
  if (!raw.name.empty()) settings->gameName = raw.name;
  settings->gameDir = FullPathFrom(raw.gameBase, raw.game);
  if (raw.game.empty() || !FolderExists(settings->gameDir)) {
    *error = raw.game.empty() ? L"no game folder is set ([game] folder, or --game)"
                              : L"the game folder \"" + raw.game + L"\" does not exist";
    return false;
  }
  settings->serverAddress = raw.server;
  if (!ParseVersionServer(raw.server, &settings->server, error)) {
    if (raw.server.empty()) *error = L"no version server is set ([server] version, or --server)";
    return false;
  }
  settings->executable = FullPathFrom(settings->gameDir, raw.exe);
  settings->arguments = raw.args;
  if (!ParseAfterPlay(raw.afterPlay, &settings->afterPlay)) {
    *error = L"afterplay \"" + raw.afterPlay + L"\" is not minimize, close or stay";
    return false;
  }
  unsigned long long speed = 0;
  if (!raw.speedLimit.empty() && !ParseUnsigned(raw.speedLimit, kMaxSpeedLimitKiB, &speed)) {
    *error = L"speedlimit \"" + raw.speedLimit + L"\" is not a number of KiB per second";
    return false;
  }
  settings->speedLimitKiB = static_cast<DWORD>(speed);
  settings->listUrl = raw.list;
  settings->listMd5 = raw.md5;
  settings->baseUrl = raw.base;
  if (!raw.list.empty() && (!IsMd5Hex(raw.md5) || raw.base.empty())) {
    *error = L"a check list needs its MD5 digest (32 hex digits) and the address its files are fixed from";
    return false;
  }
  return true;
}

}  // namespace

std::wstring DefaultSettingsPath() { return HostDirectory() + kSettingsFileName; }

bool LoadLauncherSettings(const HostArgs& args, LauncherSettings* settings, std::wstring* error) {
  RawSettings fromLine;
  std::wstring settingsFile;
  if (!ReadCommandLine(args, &fromLine, &settingsFile, error)) return false;
  RawSettings raw;
  const std::wstring file = settingsFile.empty() ? DefaultSettingsPath() : FullPathFrom(CurrentFolder(), settingsFile);
  if (GetFileAttributesW(file.c_str()) != INVALID_FILE_ATTRIBUTES) {
    ReadSettingsFile(file, &raw);
  } else if (!settingsFile.empty()) {
    *error = L"the settings file \"" + settingsFile + L"\" does not exist";
    return false;
  }
  // What the command line gives replaces the file's value.
  auto over = [](std::wstring& value, const std::wstring& given) {
    if (!given.empty()) value = given;
  };
  over(raw.name, fromLine.name);
  if (!fromLine.game.empty()) {
    raw.game = fromLine.game;
    raw.gameBase = fromLine.gameBase;
  }
  over(raw.server, fromLine.server);
  over(raw.exe, fromLine.exe);
  over(raw.args, fromLine.args);
  over(raw.afterPlay, fromLine.afterPlay);
  over(raw.speedLimit, fromLine.speedLimit);
  over(raw.list, fromLine.list);
  over(raw.md5, fromLine.md5);
  over(raw.base, fromLine.base);
  return Resolve(raw, settings, error);
}
