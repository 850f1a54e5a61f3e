#pragma once
// The version manifest: the ordered list of a game's versions as the version
// server publishes it, read with XmlLite (through the XML configuration
// format's reader) and written back for servers, demos and benchmarks.
//
//   <VersionManifest format="1" product="Sample Game" signed="2027-01-02T20:00:00Z" expires="2027-04-02T20:00:00Z">
//     <Version key="1.1" label="Version 1.1">
//       <File path="data\world.pak" size="1048576" md5="0123456789abcdef0123456789abcdef" sha256="..."/>
//       <LauncherFile path="launcher.exe" size="..." md5="..."/>
//       <Plugin path="plugins\voice.dll" size="..." md5="..."/>
//       <BackgroundFile path="data\music.pak" size="..." md5="..."/>
//       <RemovedFile path="data\old.pak"/>
//       <ConfigData text1="..." flags="4" text12="...">
//         <Row key="1.1" text1009="..." text1010="..."/>
//       </ConfigData>
//     </Version>
//   </VersionManifest>
//
// Versions are listed oldest first; an update walks every version after the
// installed one. Each file of a version is served at
// "<base path>/<version key>/<path with forward slashes>" beside the manifest
// (FileAddressPath). A manifest is refused whole, with a readable reason, when
// anything in it could misplace a file or is out of bounds: a path that could
// leave the game folder (SafePath rules), a version key that is not a plain
// folder name, a size or digest that is not a number or 32 hex digits, a
// duplicate key or path, a text longer than the field it fills. Unknown
// elements and attributes are ignored, so a newer server can add to it.
#include <windows.h>

#include <string>
#include <vector>

namespace VexoManifest {

// Bounds of what a manifest may hold.
constexpr size_t kMaxManifestBytes = 16 * 1024 * 1024;
constexpr size_t kMaxVersions = 1000;
constexpr size_t kMaxFilesPerVersion = 100000;
constexpr size_t kMaxVersionKeyChars = 64;
constexpr size_t kMaxRelativePathChars = 200;
constexpr unsigned long long kMaxFileBytes = 1ULL << 40;

struct FileEntry {
  std::wstring path;             // relative to the game folder, backslashes
  unsigned long long size = 0;   // bytes
  std::wstring md5;              // 32 lowercase hex digits
  std::wstring sha256;           // 64 lowercase hex digits; empty in unsigned manifests
};

// One row of the configuration data: the value ids 1001 (version key),
// 1009 and 1010 of the launcher's configuration table.
struct ConfigRow {
  std::wstring key;       // 1001, at most 255 characters
  std::wstring text1009;  // at most 519 characters
  std::wstring text1010;  // at most 255 characters
};

// Configuration data sent with a version: value ids 1 (text), 11 (flags),
// 12 (text) and the rows.
struct ConfigData {
  bool present = false;
  std::wstring text1;   // at most 255 characters
  DWORD flags = 0;      // value 11
  std::wstring text12;  // at most 127 characters
  std::vector<ConfigRow> rows;
};

struct Version {
  std::wstring key;    // folder-safe: letters, digits, '.', '-', '_'
  std::wstring label;  // shown to the user; the key when absent
  std::vector<FileEntry> files;           // game files, installed into the game folder
  std::vector<FileEntry> launcherFiles;   // the launcher's own files, left in "ClientBack"
  std::vector<FileEntry> plugins;         // installed with the version, downloaded first
  std::vector<FileEntry> backgroundFiles; // left to the background downloader
  std::vector<std::wstring> removedFiles; // game files the version deletes at install
  ConfigData config;

  // Bytes of every file the updater itself downloads (all but background files).
  unsigned long long DownloadBytes() const;
  size_t DownloadFileCount() const { return files.size() + launcherFiles.size() + plugins.size(); }
};

struct Manifest {
  std::wstring product;  // the game's name, for texts
  // When the publisher signed it and until when it may be used, UTC as
  // "YYYY-MM-DDTHH:MM:SSZ" (so that they compare as text); empty when absent.
  std::wstring signedAt;
  std::wstring expires;
  std::vector<Version> versions;
};

// True for a UTC time written as "YYYY-MM-DDTHH:MM:SSZ".
bool IsUtcTimeText(const std::wstring& text);

// Parses a manifest (UTF-8 or UTF-16 XML). On failure `manifest` is empty and
// `error` says what and where.
bool ParseManifest(const std::vector<BYTE>& bytes, Manifest& manifest, std::wstring& error);

// The manifest as UTF-8 XML that ParseManifest reads back unchanged.
std::string WriteManifest(const Manifest& manifest);

// The versions after `installedKey`, oldest first (empty when it is the
// newest). False when the manifest does not list `installedKey`.
bool VersionsAfter(const Manifest& manifest, const std::wstring& installedKey, std::vector<const Version*>& chain);

// The chain (oldest first) with each game file only in the last of its
// versions that lists the path again or removes it: what an update through
// the whole chain needs. replacedUpTo[i] is the last version of the chain
// that replaces a game file version i lists (i itself when none does).
std::vector<Version> NewestFilesOfChain(const std::vector<const Version*>& chain, std::vector<size_t>& replacedUpTo);

// True for a version key usable as a folder name (see Version::key).
bool IsValidVersionKey(const std::wstring& key);

// Where things are on the version server, as request paths below the base
// path (the connection settings' path, "" or "/game"): percent-encoded UTF-8,
// forward slashes, always beginning with "/".
std::wstring ManifestAddressPath(const std::wstring& basePath);
std::wstring FileAddressPath(const std::wstring& basePath, const std::wstring& versionKey,
                             const std::wstring& relativePath);

}  // namespace VexoManifest
