/*
 * Makes key pairs, signs a server folder's manifest, checks it as a launcher would, and gives a
 * launcher the public key to trust. Signing reads the manifest back from disk, adds a SHA-256 for
 * each listed file and the dates, and signs the very text it then writes, so the version files
 * must be in place first. Checking runs AcceptManifest on the pair and then hashes the files
 * again. Files that may be replaced go through ReplaceFileWith, while a private key is only
 * created where none exists. SignSampleSet strings key, signature and trust together for demos.
 */
#include "PublishSigning.h"

#include <windows.h>

#include "ManifestTrust.h"
#include "Staging.h"
#include "util/ScopedHandle.h"
#include "util/WholeFile.h"

namespace VexoManifest {
namespace {

constexpr size_t kMaxKeyFileBytes = 4096;

std::wstring Join(const std::wstring& a, const std::wstring& b) {
  if (a.empty()) return b;
  return (a.back() == L'\\' || a.back() == L'/') ? a + b : a + L"\\" + b;
}

// Writes beside the target, then moves over it.
bool ReplaceFileWith(const std::wstring& path, const std::string& bytes, std::wstring& error) {
  // The temporary name lies in the target's own folder, so the move is a rename within one volume
  // and readers find either the old file or the complete new one.
  const std::wstring fresh = path + L".new";
  const size_t cut = fresh.find_last_of(L'\\');
  if (!WriteFileAt(fresh.substr(0, cut), fresh.substr(cut + 1), bytes, error)) return false;
  if (!MoveFileExW(fresh.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    // The message is built before DeleteFileW, which could change the last error.
    error = path + L" cannot be replaced (error " + std::to_wstring(GetLastError()) + L")";
    DeleteFileW(fresh.c_str());
    return false;
  }
  return true;
}

// Overwrites whatever SHA-256 an entry had, while size and MD5 stay as the manifest gave them. The
// lists are visited by pointer so that the entries change in place, and all four kinds are looked
// up below the version's own folder.
bool FillSha256(const std::wstring& serverRoot, Manifest& manifest, std::wstring& error) {
  for (Version& version : manifest.versions) {
    for (std::vector<FileEntry>* list :
         {&version.files, &version.launcherFiles, &version.plugins, &version.backgroundFiles}) {
      for (FileEntry& file : *list) {
        const std::wstring path = Join(Join(serverRoot, version.key), file.path);
        if (!FileDigests(path, nullptr, &file.sha256)) {
          error = path + L" cannot be read to sign it (error " + std::to_wstring(GetLastError()) + L")";
          return false;
        }
      }
    }
  }
  return true;
}

}  // namespace

// Text above the limit is refused after reading. On failure `text` is left empty.
bool ReadKeyFile(const std::wstring& path, std::string& text, std::wstring& error) {
  if (!Brisa::ReadWholeFile(path, &text) || text.size() > kMaxKeyFileBytes) {
    error = path + L" cannot be read as a key file";
    text.clear();
    return false;
  }
  return true;
}

// The private half is saved first because PublicKeyOf can derive the public half from it again,
// and not the other way round.
bool WriteNewKeyPair(const std::wstring& privatePath, const std::wstring& publicPath, std::string* publicKeyText,
                     std::wstring& error) {
  std::string privateText, publicText;
  if (!GenerateSigningKey(privateText, publicText, error)) return false;
  // CREATE_NEW: an existing private key is never replaced by accident.
  Brisa::ScopedHandle file(CreateFileW(privatePath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
  DWORD written = 0;
  // The result is kept in a flag so that the wipe below runs whether or not the save worked.
  const bool saved = file.valid() && WriteFile(file.get(), privateText.data(), static_cast<DWORD>(privateText.size()),
                                               &written, nullptr) &&
                     written == privateText.size();
  // SecureZeroMemory is used because an ordinary clear of a buffer that is not read again may be
  // optimized away.
  SecureZeroMemory(&privateText[0], privateText.size());
  if (!saved) {
    error = privatePath + L" cannot be written (error " + std::to_wstring(GetLastError()) +
            (GetLastError() == ERROR_FILE_EXISTS ? L": a key is there already" : L"") + L")";
    return false;
  }
  file.reset();
  // An empty publicPath writes no public file; the caller can still take the text through
  // publicKeyText.
  if (!publicPath.empty() && !ReplaceFileWith(publicPath, publicText + "\n", error)) return false;
  if (publicKeyText != nullptr) *publicKeyText = publicText;
  return true;
}

bool SignServerManifest(const std::wstring& serverRoot, const std::string& privateKeyText, unsigned validDays,
                        std::wstring& error) {
  std::string bytes;
  const std::wstring manifestPath = Join(serverRoot, kManifestFileName);
  if (!Brisa::ReadWholeFile(manifestPath, &bytes)) {
    error = manifestPath + L" cannot be read";
    return false;
  }
  Manifest manifest;
  if (!ParseManifest(std::vector<BYTE>(bytes.begin(), bytes.end()), manifest, error) || !FillSha256(serverRoot, manifest, error)) return false;
  // Both dates are set before the text is made, so the signature covers them. With validDays 90
  // the list expires 90 days after this moment.
  manifest.signedAt = UtcTimeText();
  manifest.expires = UtcTimeText(validDays);
  const std::string text = WriteManifest(manifest);
  std::string signature;
  // Signing happens before either file is touched, so an unusable key leaves the old pair as it
  // was.
  if (!SignBytes(privateKeyText, text, signature, error)) return false;
  // The list first: until the signature follows, a launcher refuses the pair.
  return ReplaceFileWith(manifestPath, text, error) &&
         ReplaceFileWith(Join(serverRoot, kSignatureFileName), signature, error);
}

bool VerifyServerSignature(const std::wstring& serverRoot, const std::string& keyText,
                           std::vector<std::wstring>& problems) {
  std::string publicText = keyText;
  std::wstring error;
  // A private key file is recognised by its marker and turned into its public half; other text is
  // taken as public keys directly.
  if (keyText.find("vexo-private-key") != std::string::npos && !PublicKeyOf(keyText, publicText, error)) {
    problems.push_back(L"the key: " + error);
    return false;
  }
  // Filled by hand instead of from a game folder, with no last accepted date, so the verdict does
  // not depend on what some launcher installed before.
  TrustSettings trust;
  trust.configured = true;
  if (!ParseTrustedKeys(publicText, trust.keys, error)) {
    problems.push_back(L"the key: " + error);
    return false;
  }
  std::string bytes, signature;
  if (!Brisa::ReadWholeFile(Join(serverRoot, kManifestFileName), &bytes)) {
    problems.push_back(L"manifest.xml cannot be read");
    return false;
  }
  // A missing signature is not reported here: AcceptManifest judges the text, and its reason
  // becomes the problem line.
  Brisa::ReadWholeFile(Join(serverRoot, kSignatureFileName), &signature);
  Manifest manifest;
  if (AcceptManifest(bytes, signature, trust, UtcTimeText(), manifest, error) != ManifestVerdict::kAccepted) {
    problems.push_back(L"manifest.xml.sig: " + error);
    return false;
  }
  // `problems` may already hold the caller's lines, so success means that none were added:
  // starting with 2 and ending with 3 is a failure.
  const size_t before = problems.size();
  for (const Version& version : manifest.versions) {
    for (const std::vector<FileEntry>* list :
         {&version.files, &version.launcherFiles, &version.plugins, &version.backgroundFiles}) {
      for (const FileEntry& file : *list) {
        std::wstring sha256;
        const std::wstring path = Join(Join(serverRoot, version.key), file.path);
        // An unreadable file and a changed one give the same line, and the loop goes on so that
        // one run names every bad file.
        if (!FileDigests(path, nullptr, &sha256) || sha256 != file.sha256)
          problems.push_back(version.key + L"\\" + file.path + L": does not match its signed SHA-256");
      }
    }
  }
  return problems.size() == before;
}

// Replaces the whole file, so keys trusted there before are dropped.
bool WriteTrustedKeys(const std::wstring& gameDir, const std::string& publicKeyText, std::wstring& error) {
  const std::wstring path = Join(Join(gameDir, L"config"), kTrustedKeysFileName);
  return CreateParentFolders(path) &&
         ReplaceFileWith(path, "# Public keys of the publisher whose version lists this launcher installs.\n" +
                                   publicKeyText + "\n",
                         error);
}

bool SignSampleSet(const std::wstring& serverRoot, const std::wstring& gameDir, const std::wstring& keyFolder,
                   std::wstring& error) {
  const std::wstring keyPath = Join(keyFolder, kSampleKeyFileName);
  std::string privateText, publicText;
  // An existing key is used again, so a game folder that trusts it still accepts lists signed by
  // later runs.
  if (GetFileAttributesW(keyPath.c_str()) == INVALID_FILE_ATTRIBUTES) {
    if (!CreateParentFolders(keyPath) || !WriteNewKeyPair(keyPath, keyPath + L".pub", nullptr, error)) return false;
  }
  // The key is read from its file even when it was just made, which gives both cases one path.
  if (!ReadKeyFile(keyPath, privateText, error) || !PublicKeyOf(privateText, publicText, error) ||
      !SignServerManifest(serverRoot, privateText, kDefaultValidDays, error))
    return false;
  SecureZeroMemory(&privateText[0], privateText.size());
  return gameDir.empty() || WriteTrustedKeys(gameDir, publicText, error);
}

}  // namespace VexoManifest
