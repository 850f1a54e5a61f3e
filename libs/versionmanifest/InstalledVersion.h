#pragma once
// The game's installed version: the file "mmog_data.xml" in the game folder,
// value VersionUpdateData\ClientConf\VersionData\Version (the path the update
// component reads).
#include <string>

namespace VexoManifest {

constexpr wchar_t kVersionFileName[] = L"mmog_data.xml";
constexpr wchar_t kVersionValuePath[] = L"VersionUpdateData\\ClientConf\\VersionData\\Version";

std::wstring VersionFilePath(const std::wstring& gameDir);

// False, with the reason, when the file is missing, malformed or names no
// version.
bool ReadInstalledVersion(const std::wstring& gameDir, std::wstring& version, std::wstring& error);

// Names `version` in the file, keeping the rest of an existing UTF-8 file as
// it was; a missing or unreadable file is written fresh. The new file is
// written beside the old one and moved over it, so a failure leaves the old
// one whole. False, with the reason (and GetLastError of the failing call),
// when it cannot be written.
bool WriteInstalledVersion(const std::wstring& gameDir, const std::wstring& version, std::wstring& error);

}  // namespace VexoManifest
