#pragma once
// The publisher's half of signed versions (Signing.h): key files, and signing
// a server folder's "manifest.xml" after its versions are in place.
#include <string>

#include "Publish.h"
#include "Signing.h"

namespace VexoManifest {

// How long a signed list stays valid unless the publisher says otherwise: a
// launcher refuses a list past its expiry, so a publisher signs again (a new
// version, or `publish --resign`) within this time.
constexpr unsigned kDefaultValidDays = 90;
constexpr wchar_t kSampleKeyFileName[] = L"publisher.key";

bool ReadKeyFile(const std::wstring& path, std::string& text, std::wstring& error);
// Writes a new key pair: the private key at `privatePath` (refusing to
// replace an existing file) and its public key text at `publicPath`.
bool WriteNewKeyPair(const std::wstring& privatePath, const std::wstring& publicPath, std::string* publicKeyText,
                     std::wstring& error);

// Signs <serverRoot>\manifest.xml in place: every file entry gets the SHA-256
// of its bytes on the server (<serverRoot>\<version key>\<path>), the list its
// signing date (now) and expiry (now + validDays), and "manifest.xml.sig" is
// written beside it. Both files are written beside themselves and moved into
// place, so a failure leaves the old ones.
bool SignServerManifest(const std::wstring& serverRoot, const std::string& privateKeyText, unsigned validDays,
                        std::wstring& error);

// Checks <serverRoot>\manifest.xml.sig as a launcher trusting `keyText` would
// (a public key line, a .pub file's text or a private key file's text): the
// signature, the dates, and every file's SHA-256 against its bytes on the
// server. Each problem is one line of `problems`.
bool VerifyServerSignature(const std::wstring& serverRoot, const std::string& keyText,
                           std::vector<std::wstring>& problems);

// The launcher side: <gameDir>\config\trustedkeys.txt holding `publicKeyText`.
bool WriteTrustedKeys(const std::wstring& gameDir, const std::string& publicKeyText, std::wstring& error);

// For samples and demos: signs serverRoot with <keyFolder>\publisher.key (made
// when missing) and makes gameDir's launcher trust it (gameDir may be empty).
bool SignSampleSet(const std::wstring& serverRoot, const std::wstring& gameDir, const std::wstring& keyFolder,
                   std::wstring& error);

}  // namespace VexoManifest
