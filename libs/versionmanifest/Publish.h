#pragma once
// The server side of the manifest: publishing versions into a folder that the
// local HTTP server (devtools/httpserver) serves as it is, and the sample game
// that demos and tests update.
//
// A published folder holds "manifest.xml" and one folder per version key with
// that version's files at their relative paths, which is where the updater
// asks for them (FileAddressPath with base path "").
#include <string>

#include "VersionManifest.h"

namespace VexoManifest {

constexpr wchar_t kManifestFileName[] = L"manifest.xml";

// Adds every file below <serverRoot>\<version.key> to version.files (sorted by
// path, with size and MD5). False, with the reason, when the folder cannot be
// read or a name could not appear in a manifest.
bool ScanVersionFolder(const std::wstring& serverRoot, Version& version, std::wstring& error);

// Writes <serverRoot>\manifest.xml.
bool WriteManifestFile(const std::wstring& serverRoot, const Manifest& manifest, std::wstring& error);

// Writes `bytes` as <root>\<relativePath>, creating its folders.
bool WriteFileAt(const std::wstring& root, const std::wstring& relativePath, const std::string& bytes,
                 std::wstring& error);

// The sample game "Sample Game": version 1.0 changes nothing (it is what is
// installed), 1.1 changes two files and adds one, 1.2 changes two more; the
// optional failing version 1.3 lists one file whose bytes on the server do
// not match its MD5, so every attempt to download it fails verification.
struct SampleSetSummary {
  std::wstring firstKey;      // "1.0", the installed version
  std::wstring lastGoodKey;   // "1.2"
  std::wstring failingKey;    // "1.3" when written, else ""
  size_t updateVersions = 0;  // versions after the first that install (2)
  size_t updateFiles = 0;     // files those versions install (5)
};

// The installed game at version 1.0 in gameDir: its files and mmog_data.xml.
bool WriteSampleGame(const std::wstring& gameDir, std::wstring& error);

// manifest.xml and the version folders of the sample set in serverRoot.
// Writing again with failingVersion changed replaces the manifest; the files
// of the good versions stay byte for byte the same.
bool WriteSampleVersionSet(const std::wstring& serverRoot, bool failingVersion, SampleSetSummary* summary,
                           std::wstring& error);

}  // namespace VexoManifest
