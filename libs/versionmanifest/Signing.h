#pragma once
// Signed versions: the publisher signs the exact bytes of "manifest.xml" with
// a private key it keeps outside the server folder; the launcher holds the
// public keys it trusts and refuses a manifest that none of them signed, and
// every file whose SHA-256 (carried by the signed manifest) does not match.
//
// Everything is ECDSA over the NIST P-256 curve with SHA-256, through BCrypt;
// the texts are plain ASCII so that they can be pasted and diffed:
//
//   public key  (trustedkeys.txt)  "p256:<128 hex digits: X || Y>"
//   private key (the publisher's)  "vexo-private-key p256:<192 hex digits: X || Y || d>"
//   signature   (manifest.xml.sig) "vexo-manifest-signature 1\nkey=<key id>\nsig=<128 hex digits: r || s>\n"
//
// A key id is the first 16 hex digits of the SHA-256 of X || Y; it only picks
// the key to try, the signature decides.
//
//   std::string priv, pub; GenerateSigningKey(priv, pub, error);
//   std::string sig; SignBytes(priv, manifestBytes, sig, error);
//   std::vector<TrustedKey> keys; ParseTrustedKeys(pub, keys, error);
//   VerifySignedBytes(manifestBytes, sig, keys, reason) == SignatureCheck::kValid
#include <windows.h>

#include <atomic>
#include <string>
#include <vector>

namespace VexoManifest {

constexpr wchar_t kSignatureFileName[] = L"manifest.xml.sig";
// The launcher's trusted public keys, one a line ('#' starts a comment), in the
// game's (the launcher's) "config" folder. No file: signatures are not checked.
constexpr wchar_t kTrustedKeysFileName[] = L"trustedkeys.txt";
constexpr size_t kMaxSignatureFileBytes = 4096;

struct TrustedKey {
  std::string id;            // 16 lowercase hex digits
  std::vector<BYTE> point;   // X || Y, 64 bytes
};

enum class SignatureCheck {
  kValid,
  kMissing,       // no signature at all
  kMalformed,     // not a signature file of ours, or a field missing
  kUnknownKey,    // signed by a key the launcher does not trust
  kBadSignature,  // the bytes are not what the key signed
};

// A new key pair as the two texts above.
bool GenerateSigningKey(std::string& privateKeyText, std::string& publicKeyText, std::wstring& error);

// The public key text of a private key text (what goes into trustedkeys.txt).
bool PublicKeyOf(const std::string& privateKeyText, std::string& publicKeyText, std::wstring& error);

// The signature file text over `bytes`.
bool SignBytes(const std::string& privateKeyText, const std::string& bytes, std::string& signatureText,
               std::wstring& error);

// Checks `signatureText` over `bytes` against the trusted keys; `reason` says
// what failed in words.
SignatureCheck VerifySignedBytes(const std::string& bytes, const std::string& signatureText,
                                 const std::vector<TrustedKey>& keys, std::wstring& reason);

// Reads public key lines; false with the line named for anything that is not
// a P-256 public key of ours (a key of another type or curve, bad digits).
bool ParseTrustedKeys(const std::string& text, std::vector<TrustedKey>& keys, std::wstring& error);

// <gameDir>\config\trustedkeys.txt. `configured` is false when the file does
// not exist (the launcher then works without signatures); a file that exists
// but holds no valid key is an error, never "no keys".
bool LoadTrustedKeys(const std::wstring& gameDir, std::vector<TrustedKey>& keys, bool& configured,
                     std::wstring& error);

// SHA-256 as 64 lowercase hex digits.
std::string Sha256Hex(const void* data, size_t size);

// The file's MD5 and SHA-256 (either pointer may be null) from one read.
bool FileDigests(const std::wstring& path, std::wstring* md5Hex, std::wstring* sha256Hex,
                 const std::atomic<bool>* stop = nullptr);

}  // namespace VexoManifest
