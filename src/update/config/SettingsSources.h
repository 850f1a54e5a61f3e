#pragma once
// The update component's two settings sources beside the configuration
// readers: the game's version file and the background downloader's common
// settings in the user's roaming application-data folder.
#include <string>

namespace Brisa {

// "VersionUpdateData\ClientConf\VersionData\Version" of the plain XML file
// "mmog_data.xml" in gameDirectory, through an XML configuration service
// obtained for this call only. Empty when the service, the file or the value
// is missing.
std::wstring ReadGameVersion(const wchar_t* gameDirectory);

// section/key of "Corvane\BrisaDL\Common.ini" in the roaming
// application-data folder (created when missing); up to 1,023 characters.
// The default when the folder cannot be determined or the value is absent.
std::wstring ReadDownloaderSetting(const wchar_t* section, const wchar_t* key, const wchar_t* defaultValue);

// The same file under another application-data folder (tests).
std::wstring ReadDownloaderSettingIn(const wchar_t* appDataFolder, const wchar_t* section, const wchar_t* key,
                                     const wchar_t* defaultValue);

}  // namespace Brisa
