/*
 * Looks up single settings on demand: a version text through an XML service obtained inside the
 * call, other values through the Windows profile API. ReadDownloaderSetting only finds the folder
 * and leaves path building, lookup and fallback to ReadDownloaderSettingIn. Nothing is cached
 * between calls.
 */
#include "update/config/SettingsSources.h"

#include <shlobj.h>
#include <windows.h>

#include "framework/BrisaPtr.h"
#include "interfaces/ITXMLConfig.h"
#include "util/EmptyClass.h"

namespace Brisa {
namespace {

constexpr wchar_t kGameVersionFile[] = L"mmog_data.xml";
constexpr wchar_t kGameVersionPath[] = L"VersionUpdateData\\ClientConf\\VersionData\\Version";
constexpr wchar_t kDownloaderSettingsFile[] = L"Corvane\\BrisaDL\\Common.ini";
constexpr size_t kIniPathChars = 260;
constexpr DWORD kSettingChars = 1024;

}  // namespace

std::wstring ReadGameVersion(const wchar_t* gameDirectory) {
  TBrisaPtr<ITXMLConfig, 1> service(nullptr, ITXMLConfig::kComponentId);
  if (!service) return std::wstring();
  service->Open(gameDirectory, nullptr, 0);
  const wchar_t* version = service->GetString(kGameVersionFile, kGameVersionPath, L"");
  return version != nullptr ? std::wstring(version) : std::wstring();
}

std::wstring ReadDownloaderSettingIn(const wchar_t* appDataFolder, const wchar_t* section, const wchar_t* key,
                                     const wchar_t* defaultValue) {
  // Built first because each early return needs it; a null default becomes an empty text, since
  // std::wstring cannot be constructed from a null pointer.
  const std::wstring fallback = defaultValue != nullptr ? defaultValue : L"";
  // A null section or key would make the profile call list names instead.
  if (section == nullptr || key == nullptr) return fallback;
  wchar_t file[kIniPathChars] = {};
  // An empty folder is refused because the joined path would start with a backslash and name the
  // current drive's root.
  if (appDataFolder == nullptr || appDataFolder[0] == L'\0' ||
      !EmptyClass::FormatText(file, kIniPathChars, FALSE, L"%s\\%s", appDataFolder, kDownloaderSettingsFile))
    return fallback;
  wchar_t value[kSettingChars] = {};
  GetPrivateProfileStringW(section, key, fallback.c_str(), value, kSettingChars, file);
  return value;
}

std::wstring ReadDownloaderSetting(const wchar_t* section, const wchar_t* key, const wchar_t* defaultValue) {
  wchar_t appData[MAX_PATH] = {};
  // The emptied buffer passes the failure on: ReadDownloaderSettingIn answers an empty folder with
  // the default.
  if (!SHGetSpecialFolderPathW(nullptr, appData, CSIDL_APPDATA, TRUE)) appData[0] = L'\0';
  return ReadDownloaderSettingIn(appData, section, key, defaultValue);
}

}  // namespace Brisa
