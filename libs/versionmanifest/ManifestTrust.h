#pragma once
// What a launcher checks of a downloaded version list before it uses any of
// it, shared by the version updater and the background downloader.
//
// With trusted keys configured (<game>\config\trustedkeys.txt, Signing.h):
//   1. "manifest.xml.sig" must be a valid signature over the exact bytes of
//      "manifest.xml" by one of the keys (checked before the XML is parsed);
//   2. the manifest must carry its signing date and expiry, and every file a
//      SHA-256 (checked with the size and MD5 before a file is staged);
//   3. it must not be older than the last one accepted (a replayed old list
//      would hold the player on an old version: rollback) nor past its expiry
//      (a list withheld and replayed forever: freeze).
// The signing date of each accepted list is kept in
// <game>\config\trust-state.ini and never moves back.
// Without trustedkeys.txt the list is only parsed, as before signatures.
#include <string>
#include <vector>

#include "Signing.h"
#include "VersionManifest.h"

namespace VexoManifest {

constexpr wchar_t kTrustStateFileName[] = L"trust-state.ini";

struct TrustSettings {
  bool configured = false;           // trustedkeys.txt exists
  std::vector<TrustedKey> keys;
  std::wstring lastAcceptedSignedAt;  // UTC text, "" when none yet
};

enum class ManifestVerdict {
  kAccepted,
  kMalformed,   // not a manifest we can use (the parser's reason)
  kNotSigned,   // no valid signature by a trusted key, or a signed list without its hashes
  kRollback,    // older than the last accepted one
  kExpired,     // past its expiry
};

// Reads the keys and the accepted state of the game folder; false (with the
// file named) when trustedkeys.txt exists but cannot be used.
bool LoadTrustSettings(const std::wstring& gameDir, TrustSettings& settings, std::wstring& error);

// The checks above, in that order; `manifest` is filled only when accepted.
ManifestVerdict AcceptManifest(const std::string& manifestBytes, const std::string& signatureText,
                               const TrustSettings& settings, const std::wstring& nowUtc, Manifest& manifest,
                               std::wstring& reason);

// Keeps the accepted list's signing date (only ever forward).
bool RecordAcceptedManifest(const std::wstring& gameDir, const Manifest& manifest);

// The current time as IsUtcTimeText writes it, and `days` later.
std::wstring UtcTimeText(unsigned days = 0);

}  // namespace VexoManifest
