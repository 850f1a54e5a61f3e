/*
 * Makes and checks ECDSA P-256 signatures over a block of bytes with Windows CNG, and computes
 * file digests. Keys and signatures travel as text: a prefix or label followed by hex digits.
 * Signing hashes the bytes with SHA-256, signs the hash and writes a short text that names the key
 * by an id derived from its public point. Verifying parses that text, picks the trusted key with
 * the same id and checks the signature over the same bytes. The trusted keys are read from a file
 * in the game's config folder first and handed in by the caller. Calls share no state; each opens
 * its own provider.
 */
#include "Signing.h"

#include <bcrypt.h>

#include <memory>

#include "util/ScopedHandle.h"

namespace VexoManifest {
namespace {

constexpr size_t kCoordinateBytes = 32;                 // P-256
constexpr size_t kPointBytes = 2 * kCoordinateBytes;    // X || Y
// The public point comes first, so the first 64 of these 96 bytes are the public key. CNG's key
// blobs use the same order after their header, which lets the bytes be copied without rearranging.
constexpr size_t kPrivateBytes = 3 * kCoordinateBytes;  // X || Y || d
constexpr size_t kSignatureBytes = 2 * kCoordinateBytes;
// 16 hex digits are the first 8 bytes of the point's SHA-256.
constexpr size_t kKeyIdDigits = 16;
constexpr char kPublicPrefix[] = "p256:";
constexpr char kPrivatePrefix[] = "vexo-private-key p256:";
constexpr char kSignatureHeader[] = "vexo-manifest-signature 1";
constexpr DWORD kDigestBlockBytes = 1 << 20;

// The three closers let unique_ptr own CNG handles, which are plain void pointers; unique_ptr does
// not call them for null. The functions below declare the provider before its keys and hashes, so
// those are destroyed first and the provider is closed last.
struct AlgorithmCloser {
  void operator()(void* handle) const { BCryptCloseAlgorithmProvider(static_cast<BCRYPT_ALG_HANDLE>(handle), 0); }
};
struct KeyCloser {
  void operator()(void* handle) const { BCryptDestroyKey(static_cast<BCRYPT_KEY_HANDLE>(handle)); }
};
struct HashCloser {
  void operator()(void* handle) const { BCryptDestroyHash(static_cast<BCRYPT_HASH_HANDLE>(handle)); }
};
using ScopedAlgorithm = std::unique_ptr<void, AlgorithmCloser>;
using ScopedKey = std::unique_ptr<void, KeyCloser>;
using ScopedHash = std::unique_ptr<void, HashCloser>;

// Empty when the system does not offer the algorithm; callers test for that before using it.
ScopedAlgorithm OpenAlgorithm(const wchar_t* name) {
  BCRYPT_ALG_HANDLE handle = nullptr;
  if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&handle, name, nullptr, 0))) return ScopedAlgorithm();
  return ScopedAlgorithm(handle);
}

// Two lowercase digits per byte, high half first: 0xA7 gives "a7". Key ids are compared as text,
// so the case must stay the same everywhere.
std::string Hex(const BYTE* data, size_t size) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(size * 2);
  for (size_t i = 0; i < size; ++i) {
    text += kDigits[data[i] >> 4];
    text += kDigits[data[i] & 15];
  }
  return text;
}

// Accepts both cases and answers -1 for anything else, so ParseHex can tell a bad digit from the
// value 0.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Exactly `bytes` bytes of hex digits, nothing else.
bool ParseHex(const std::string& text, size_t bytes, std::vector<BYTE>& out) {
  // The exact length is settled first, so the indexes in the loop stay inside the text, and short,
  // long or odd input is refused.
  if (text.size() != bytes * 2) return false;
  out.assign(bytes, 0);
  for (size_t i = 0; i < bytes; ++i) {
    const int high = HexValue(text[2 * i]);
    const int low = HexValue(text[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    // "a7" gives 10 << 4 | 7 = 167. A bad digit further on leaves `out` partly filled, so its
    // content counts only when true is returned.
    out[i] = static_cast<BYTE>(high << 4 | low);
  }
  return true;
}

// Carriage returns are stripped too, so files with Windows line ends read the same as those
// without.
std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return std::string();
  const size_t last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

// Splits at newlines and trims each piece, keeping blank lines so that line numbers stay right.
// "a\r\nb\n" gives "a", "b" and "", and an empty text gives one empty line.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  // `<=` lets the loop run once more when the text ends in a newline; start then equals the size,
  // which find and substr both accept.
  while (start <= text.size()) {
    const size_t end = text.find('\n', start);
    lines.push_back(Trimmed(text.substr(start, end == std::string::npos ? std::string::npos : end - start)));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

// Hashes a buffer in one go. The length is handed over as a 32-bit ULONG, so this is for data
// already in memory; FileDigests reads files block by block.
bool Sha256(const void* data, size_t size, BYTE digest[32]) {
  ScopedAlgorithm algorithm = OpenAlgorithm(BCRYPT_SHA256_ALGORITHM);
  BCRYPT_HASH_HANDLE raw = nullptr;
  if (!algorithm ||
      !BCRYPT_SUCCESS(BCryptCreateHash(static_cast<BCRYPT_ALG_HANDLE>(algorithm.get()), &raw, nullptr, 0, nullptr, 0, 0)))
    return false;
  ScopedHash hash(raw);
  return BCRYPT_SUCCESS(BCryptHashData(raw, static_cast<PUCHAR>(const_cast<void*>(data)), static_cast<ULONG>(size), 0)) &&
         BCRYPT_SUCCESS(BCryptFinishHash(raw, digest, 32, 0));
}

// A short name for finding a key, not proof of one: VerifySignedBytes still checks the signature
// with the full point. Empty when hashing fails.
std::string KeyId(const std::vector<BYTE>& point) {
  BYTE digest[32] = {};
  if (!Sha256(point.data(), point.size(), digest)) return std::string();
  return Hex(digest, 32).substr(0, kKeyIdDigits);
}

// A BCrypt key from X || Y (public) or X || Y || d (private).
ScopedKey ImportKey(BCRYPT_ALG_HANDLE algorithm, const std::vector<BYTE>& material, bool isPrivate) {
  // The blob is an 8-byte header followed by the coordinates: 72 bytes for a public key, 104 for a
  // private one.
  std::vector<BYTE> blob(sizeof(BCRYPT_ECCKEY_BLOB) + material.size());
  auto* header = reinterpret_cast<BCRYPT_ECCKEY_BLOB*>(blob.data());
  // The magic here and the blob type passed to the import must both follow isPrivate, and
  // `material` must have the matching length of 64 or 96 bytes.
  header->dwMagic = isPrivate ? BCRYPT_ECDSA_PRIVATE_P256_MAGIC : BCRYPT_ECDSA_PUBLIC_P256_MAGIC;
  header->cbKey = kCoordinateBytes;
  memcpy(blob.data() + sizeof(BCRYPT_ECCKEY_BLOB), material.data(), material.size());
  BCRYPT_KEY_HANDLE key = nullptr;
  if (!BCRYPT_SUCCESS(BCryptImportKeyPair(algorithm, nullptr,
                                          isPrivate ? BCRYPT_ECCPRIVATE_BLOB : BCRYPT_ECCPUBLIC_BLOB, &key,
                                          blob.data(), static_cast<ULONG>(blob.size()), 0)))
    return ScopedKey();
  return ScopedKey(key);
}

// The first line that is neither blank nor a '#' comment decides: it must be the key, and nothing
// after it is read. Callers wipe `material` when they are done with it.
bool ParsePrivateKey(const std::string& privateKeyText, std::vector<BYTE>& material, std::wstring& error) {
  for (const std::string& line : Lines(privateKeyText)) {
    if (line.empty() || line[0] == '#') continue;
    // sizeof counts the terminating zero of the prefix, hence the - 1 here and in the substr
    // below.
    if (line.compare(0, sizeof(kPrivatePrefix) - 1, kPrivatePrefix) != 0 ||
        !ParseHex(line.substr(sizeof(kPrivatePrefix) - 1), kPrivateBytes, material)) {
      error = L"not a P-256 private key of ours (\"vexo-private-key p256:\" and 192 hex digits)";
      return false;
    }
    return true;
  }
  error = L"the key file holds no private key";
  return false;
}

std::string PublicText(const std::vector<BYTE>& point) { return kPublicPrefix + Hex(point.data(), point.size()); }

}  // namespace

std::string Sha256Hex(const void* data, size_t size) {
  BYTE digest[32] = {};
  if (!Sha256(data, size, digest)) return std::string();
  return Hex(digest, 32);
}

// Makes a key pair and returns both halves as text. The two output texts are set only on success.
bool GenerateSigningKey(std::string& privateKeyText, std::string& publicKeyText, std::wstring& error) {
  ScopedAlgorithm algorithm = OpenAlgorithm(BCRYPT_ECDSA_P256_ALGORITHM);
  BCRYPT_KEY_HANDLE raw = nullptr;
  if (!algorithm ||
      !BCRYPT_SUCCESS(BCryptGenerateKeyPair(static_cast<BCRYPT_ALG_HANDLE>(algorithm.get()), &raw, 256, 0))) {
    error = L"the system cannot make a P-256 key pair";
    return false;
  }
  // Owned from here on, so each failure below still destroys the key.
  ScopedKey key(raw);
  std::vector<BYTE> blob(sizeof(BCRYPT_ECCKEY_BLOB) + kPrivateBytes);
  ULONG written = 0;
  // CNG does not let a generated pair be used or exported before it is finalized. The written size
  // must be exactly header plus 96 bytes, or the offsets below would not point at X, Y and d.
  if (!BCRYPT_SUCCESS(BCryptFinalizeKeyPair(raw, 0)) ||
      !BCRYPT_SUCCESS(BCryptExportKey(raw, nullptr, BCRYPT_ECCPRIVATE_BLOB, blob.data(),
                                      static_cast<ULONG>(blob.size()), &written, 0)) ||
      written != blob.size()) {
    error = L"the system cannot export the new key";
    return false;
  }
  const BYTE* material = blob.data() + sizeof(BCRYPT_ECCKEY_BLOB);
  // The warning lines start with '#', which ParsePrivateKey skips, so this text can be passed back
  // to SignBytes or PublicKeyOf unchanged.
  privateKeyText = std::string("# Keep this file secret and outside the server folder: whoever holds it can\n"
                               "# publish versions the launcher installs and runs.\n") +
                   kPrivatePrefix + Hex(material, kPrivateBytes) + "\n";
  publicKeyText = PublicText(std::vector<BYTE>(material, material + kPointBytes));
  // Clears the exported binary copy once both texts are made; the caller's privateKeyText still
  // holds the key.
  SecureZeroMemory(blob.data(), blob.size());
  return true;
}

// Takes the public half from the first 64 bytes of the private text; nothing is computed from d.
bool PublicKeyOf(const std::string& privateKeyText, std::string& publicKeyText, std::wstring& error) {
  std::vector<BYTE> material;
  if (!ParsePrivateKey(privateKeyText, material, error)) return false;
  publicKeyText = PublicText(std::vector<BYTE>(material.begin(), material.begin() + kPointBytes));
  SecureZeroMemory(material.data(), material.size());
  return true;
}

bool SignBytes(const std::string& privateKeyText, const std::string& bytes, std::string& signatureText,
               std::wstring& error) {
  std::vector<BYTE> material;
  if (!ParsePrivateKey(privateKeyText, material, error)) return false;
  // Copied before `material` is wiped, because the signature text names the key by the id of this
  // point.
  const std::vector<BYTE> point(material.begin(), material.begin() + kPointBytes);
  ScopedAlgorithm algorithm = OpenAlgorithm(BCRYPT_ECDSA_P256_ALGORITHM);
  ScopedKey key = algorithm ? ImportKey(static_cast<BCRYPT_ALG_HANDLE>(algorithm.get()), material, true) : ScopedKey();
  // The imported key no longer needs these bytes. Wiping before the test below covers the failed
  // import as well.
  SecureZeroMemory(material.data(), material.size());
  if (!key) {
    error = L"the private key is not a valid P-256 key";
    return false;
  }
  BYTE digest[32] = {};
  BYTE signature[kSignatureBytes] = {};
  // The buffer is the curve's fixed size: asking BCrypt for the size first
  // answers a wrong figure on some systems.
  ULONG written = 0;
  // ECDSA signs the 32-byte digest, not the bytes themselves, and takes no padding information,
  // hence the nullptr. The result is two raw 32-byte numbers, so anything but 64 bytes written
  // counts as a failure.
  if (!Sha256(bytes.data(), bytes.size(), digest) ||
      !BCRYPT_SUCCESS(BCryptSignHash(static_cast<BCRYPT_KEY_HANDLE>(key.get()), nullptr, digest, sizeof(digest),
                                     signature, sizeof(signature), &written, 0)) ||
      written != sizeof(signature)) {
    error = L"the system cannot sign with the key";
    return false;
  }
  // Three lines: the header, the key id and 128 hex digits. VerifySignedBytes expects the header
  // first and each label at the start of its line.
  signatureText = std::string(kSignatureHeader) + "\nkey=" + KeyId(point) + "\nsig=" + Hex(signature, written) + "\n";
  return true;
}

// Tells apart a missing signature, a malformed one, an unknown key and a mismatch, in that order
// of testing except that a failing system is answered as kBadSignature. `reason` is set for every
// result but kValid.
SignatureCheck VerifySignedBytes(const std::string& bytes, const std::string& signatureText,
                                 const std::vector<TrustedKey>& keys, std::wstring& reason) {
  if (Trimmed(signatureText).empty()) {
    reason = L"the version list is not signed";
    return SignatureCheck::kMissing;
  }
  const std::vector<std::string> lines = Lines(signatureText);
  std::string keyId;
  std::vector<BYTE> signature;
  bool haveSignature = false;
  // After the header, key= and sig= may come in either order, and other lines are ignored. If a
  // label is repeated, the last one counts, so a malformed second sig= undoes a good first one.
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (i == 0) {
      if (line != kSignatureHeader) break;
    } else if (line.compare(0, 4, "key=") == 0) {
      keyId = line.substr(4);
    } else if (line.compare(0, 4, "sig=") == 0) {
      haveSignature = ParseHex(line.substr(4), kSignatureBytes, signature);
    }
  }
  // A wrong header ended the loop before any field was read, and is refused here along with
  // missing fields.
  if (lines.empty() || lines[0] != kSignatureHeader || keyId.empty() || !haveSignature) {
    reason = L"the version list's signature file is malformed (a header, key= and a P-256 sig= are needed)";
    return SignatureCheck::kMalformed;
  }
  BYTE digest[32] = {};
  ScopedAlgorithm algorithm = OpenAlgorithm(BCRYPT_ECDSA_P256_ALGORITHM);
  if (!algorithm || !Sha256(bytes.data(), bytes.size(), digest)) {
    reason = L"the system cannot check signatures";
    return SignatureCheck::kBadSignature;
  }
  // The first key with the named id decides: its result is returned without trying others. Only
  // when no id matches does the loop end and the key count as unknown.
  for (const TrustedKey& trusted : keys) {
    if (trusted.id != keyId) continue;
    ScopedKey key = ImportKey(static_cast<BCRYPT_ALG_HANDLE>(algorithm.get()), trusted.point, false);
    if (key && BCRYPT_SUCCESS(BCryptVerifySignature(static_cast<BCRYPT_KEY_HANDLE>(key.get()), nullptr, digest,
                                                    sizeof(digest), signature.data(),
                                                    static_cast<ULONG>(signature.size()), 0)))
      return SignatureCheck::kValid;
    reason = L"the version list does not match its signature (changed after signing?)";
    return SignatureCheck::kBadSignature;
  }
  reason = L"the version list is not signed by a trusted key (key " + std::wstring(keyId.begin(), keyId.end()) + L")";
  return SignatureCheck::kUnknownKey;
}

// All or nothing: one bad line empties the list and fails, so no caller works with part of the
// keys. Ids are computed from the points, not read from the file.
bool ParseTrustedKeys(const std::string& text, std::vector<TrustedKey>& keys, std::wstring& error) {
  keys.clear();
  int lineNumber = 0;
  for (const std::string& line : Lines(text)) {
    // Counted before blank and comment lines are skipped, so the number in the error is the one an
    // editor shows, starting at 1.
    ++lineNumber;
    if (line.empty() || line[0] == '#') continue;
    TrustedKey key;
    if (line.compare(0, sizeof(kPublicPrefix) - 1, kPublicPrefix) != 0 ||
        !ParseHex(line.substr(sizeof(kPublicPrefix) - 1), kPointBytes, key.point)) {
      error = L"line " + std::to_wstring(lineNumber) +
              L" is not a P-256 public key (\"p256:\" and 128 hex digits)";
      keys.clear();
      return false;
    }
    key.id = KeyId(key.point);
    keys.push_back(std::move(key));
  }
  // A text of comments alone is an error, so success means at least one key.
  if (keys.empty()) {
    error = L"it holds no key";
    return false;
  }
  return true;
}

// `configured` tells two kinds of success apart: no key file gives true with `configured` false
// and no keys, a good file gives true with `configured` true. A file that exists but cannot be
// read or parsed gives false with `configured` true.
bool LoadTrustedKeys(const std::wstring& gameDir, std::vector<TrustedKey>& keys, bool& configured,
                     std::wstring& error) {
  keys.clear();
  configured = false;
  const std::wstring path = gameDir + L"\\config\\" + kTrustedKeysFileName;
  Brisa::ScopedHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) {
    // Read before the string building below can change the thread's last error.
    const DWORD why = GetLastError();
    // The second code covers a missing config folder, which counts as no key file too.
    if (why == ERROR_FILE_NOT_FOUND || why == ERROR_PATH_NOT_FOUND) return true;
    configured = true;
    error = path + L" cannot be read (error " + std::to_wstring(why) + L")";
    return false;
  }
  configured = true;
  std::string text(kMaxSignatureFileBytes * 16, '\0');
  DWORD read = 0;
  // A full buffer may mean that more follows, so a file of exactly the buffer's size is refused
  // rather than cut short.
  if (!ReadFile(file.get(), &text[0], static_cast<DWORD>(text.size()), &read, nullptr) || read == text.size()) {
    error = path + L" cannot be read or is too large";
    return false;
  }
  text.resize(read);
  std::wstring why;
  if (!ParseTrustedKeys(text, keys, why)) {
    error = path + L": " + why;
    return false;
  }
  return true;
}

// Computes either digest or both in a single pass over the file; a null pointer means that digest
// is not wanted. The outputs count only when true is returned, since the MD5 may already be
// written when the SHA-256 fails.
bool FileDigests(const std::wstring& path, std::wstring* md5Hex, std::wstring* sha256Hex,
                 const std::atomic<bool>* stop) {
  Brisa::ScopedHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file.valid()) return false;
  ScopedAlgorithm md5Algorithm = md5Hex ? OpenAlgorithm(BCRYPT_MD5_ALGORITHM) : ScopedAlgorithm();
  ScopedAlgorithm shaAlgorithm = sha256Hex ? OpenAlgorithm(BCRYPT_SHA256_ALGORITHM) : ScopedAlgorithm();
  BCRYPT_HASH_HANDLE rawMd5 = nullptr;
  BCRYPT_HASH_HANDLE rawSha = nullptr;
  if (md5Hex && (!md5Algorithm || !BCRYPT_SUCCESS(BCryptCreateHash(static_cast<BCRYPT_ALG_HANDLE>(md5Algorithm.get()),
                                                                   &rawMd5, nullptr, 0, nullptr, 0, 0))))
    return false;
  ScopedHash md5(rawMd5);
  if (sha256Hex && (!shaAlgorithm || !BCRYPT_SUCCESS(BCryptCreateHash(
                                         static_cast<BCRYPT_ALG_HANDLE>(shaAlgorithm.get()), &rawSha, nullptr, 0,
                                         nullptr, 0, 0))))
    return false;
  ScopedHash sha(rawSha);
  std::vector<BYTE> block(kDigestBlockBytes);
  for (;;) {
    // Looked at once per block of 1 MiB, so a stop takes effect after the block in progress. It
    // returns false just as a read error does; the caller has to look at its own flag to tell them
    // apart.
    if (stop != nullptr && stop->load()) return false;
    DWORD read = 0;
    if (!ReadFile(file.get(), block.data(), kDigestBlockBytes, &read, nullptr)) return false;
    // A successful read of 0 bytes is the end of the file. An empty file gets here at once and
    // yields the digest of no data.
    if (read == 0) break;
    if (md5 && !BCRYPT_SUCCESS(BCryptHashData(rawMd5, block.data(), read, 0))) return false;
    if (sha && !BCRYPT_SUCCESS(BCryptHashData(rawSha, block.data(), read, 0))) return false;
  }
  BYTE digest[32] = {};
  if (md5Hex) {
    // An MD5 digest fills only the first 16 bytes of the shared buffer, and CNG wants the exact
    // length.
    if (!BCRYPT_SUCCESS(BCryptFinishHash(rawMd5, digest, 16, 0))) return false;
    const std::string hex = Hex(digest, 16);
    // Hex digits are plain ASCII, so widening them one by one is enough.
    md5Hex->assign(hex.begin(), hex.end());
  }
  if (sha256Hex) {
    if (!BCRYPT_SUCCESS(BCryptFinishHash(rawSha, digest, 32, 0))) return false;
    const std::string hex = Hex(digest, 32);
    sha256Hex->assign(hex.begin(), hex.end());
  }
  return true;
}

}  // namespace VexoManifest
