/*
 * Encrypts and decrypts the bytes of a configuration file with keys derived from a key text.
 * Sealing fills the header with a fresh salt and nonce, derives the keys, stores the check half
 * and encrypts last, because the finished header goes into the tag. Unsealing tests the header
 * fields first, then the key check, then the tag. The two calls share no state: each opens its own
 * BCrypt handles, which small owner classes release on every return path. The caller's output
 * vector is replaced only on success.
 */
#include "xmlconfig/CfgCipher.h"

#include <bcrypt.h>

#include <cstring>

namespace BrisaFactory {
namespace {

constexpr BYTE kMagic[4] = {'V', 'X', 'C', 'F'};
constexpr WORD kFormatVersion = 1;
// Written into each header and read back from there, so this number can change while older files
// still open, as long as it stays within kMaxIterations.
constexpr DWORD kIterations = 10000;
// A hostile file must not make the reader spin: more rounds than this are
// refused as damage.
constexpr DWORD kMaxIterations = 1000000;
constexpr size_t kSaltSize = 16;
constexpr size_t kCheckSize = 16;
constexpr size_t kNonceSize = 12;
constexpr size_t kTagSize = 16;
constexpr size_t kAesKeySize = 16;
// The leading 12 are magic 4, version 2, zero field 2 and iteration count 4; 12 + 16 + 16 + 12 =
// 56.
constexpr size_t kHeaderSize = 12 + kSaltSize + kCheckSize + kNonceSize;  // 56

bool Succeeded(NTSTATUS status) { return status >= 0; }

// Owns one algorithm provider. A failed open leaves it null, so the handle must be tested before
// get() is used; copying is barred because two owners would close it twice.
class AlgorithmHandle {
 public:
  AlgorithmHandle(const wchar_t* algorithm, DWORD flags) {
    if (!Succeeded(BCryptOpenAlgorithmProvider(&m_handle, algorithm, nullptr, flags))) m_handle = nullptr;
  }
  ~AlgorithmHandle() {
    if (m_handle != nullptr) BCryptCloseAlgorithmProvider(m_handle, 0);
  }
  AlgorithmHandle(const AlgorithmHandle&) = delete;
  AlgorithmHandle& operator=(const AlgorithmHandle&) = delete;
  BCRYPT_ALG_HANDLE get() const { return m_handle; }
  explicit operator bool() const { return m_handle != nullptr; }

 private:
  BCRYPT_ALG_HANDLE m_handle = nullptr;
};

class KeyHandle {
 public:
  KeyHandle() = default;
  ~KeyHandle() {
    if (m_handle != nullptr) BCryptDestroyKey(m_handle);
  }
  KeyHandle(const KeyHandle&) = delete;
  KeyHandle& operator=(const KeyHandle&) = delete;
  BCRYPT_KEY_HANDLE* put() { return &m_handle; }
  BCRYPT_KEY_HANDLE get() const { return m_handle; }

 private:
  BCRYPT_KEY_HANDLE m_handle = nullptr;
};

// Key material wiped when it goes out of scope.
struct DerivedKeys {
  // 32 bytes are exactly one SHA-256 output, so PBKDF2 runs a single block for both halves.
  BYTE bytes[kAesKeySize + kCheckSize] = {};
  ~DerivedKeys() { SecureZeroMemory(bytes, sizeof(bytes)); }
  const BYTE* aesKey() const { return bytes; }
  const BYTE* check() const { return bytes + kAesKeySize; }
};

void PutU16(BYTE* at, WORD value) {
  at[0] = static_cast<BYTE>(value);
  at[1] = static_cast<BYTE>(value >> 8);
}
// Lowest byte first: 10000 is 0x2710 and is stored as 10 27 00 00.
void PutU32(BYTE* at, DWORD value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<BYTE>(value >> (8 * i));
}
WORD GetU16(const BYTE* at) { return static_cast<WORD>(at[0] | (at[1] << 8)); }
DWORD GetU32(const BYTE* at) {
  // Each byte is widened before the shift; as a plain int, at[3] << 24 could reach the sign bit.
  return static_cast<DWORD>(at[0]) | (static_cast<DWORD>(at[1]) << 8) | (static_cast<DWORD>(at[2]) << 16) |
         (static_cast<DWORD>(at[3]) << 24);
}

bool DeriveKeys(const std::string& key, const BYTE* salt, DWORD iterations, DerivedKeys& out) {
  AlgorithmHandle hmac(BCRYPT_SHA256_ALGORITHM, BCRYPT_ALG_HANDLE_HMAC_FLAG);
  if (!hmac) return false;
  // BCrypt takes non-const buffers but does not write them.
  auto* password = reinterpret_cast<PUCHAR>(const_cast<char*>(key.data()));
  return Succeeded(BCryptDeriveKeyPBKDF2(hmac.get(), password, static_cast<ULONG>(key.size()), const_cast<PUCHAR>(salt),
                                         kSaltSize, iterations, out.bytes, sizeof(out.bytes), 0));
}

bool OpenGcmKey(const AlgorithmHandle& aes, const DerivedKeys& keys, KeyHandle& key) {
  // The mode is set on the provider before the key is generated, because the key takes its
  // chaining mode from there.
  if (!Succeeded(BCryptSetProperty(aes.get(), BCRYPT_CHAINING_MODE,
                                   reinterpret_cast<PUCHAR>(const_cast<wchar_t*>(BCRYPT_CHAIN_MODE_GCM)),
                                   sizeof(BCRYPT_CHAIN_MODE_GCM), 0)))
    return false;
  return Succeeded(
      BCryptGenerateSymmetricKey(aes.get(), key.put(), nullptr, 0, const_cast<PUCHAR>(keys.aesKey()), kAesKeySize, 0));
}

// The GCM parameters of one call; the header is authenticated, not encrypted.
struct GcmInfo {
  BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO info;
  // Keeps pointers only, so header and tag must outlive the BCrypt call. The nonce is the header's
  // last field, at 56 - 12 = 44. Encryption writes the tag buffer, decryption reads it.
  GcmInfo(const BYTE* header, BYTE* tag) {
    // Clears the structure and sets its size and version, so it must come before the fields are
    // filled.
    BCRYPT_INIT_AUTH_MODE_INFO(info);
    info.pbNonce = const_cast<PUCHAR>(header + kHeaderSize - kNonceSize);
    info.cbNonce = kNonceSize;
    info.pbAuthData = const_cast<PUCHAR>(header);
    info.cbAuthData = kHeaderSize;
    info.pbTag = tag;
    info.cbTag = kTagSize;
  }
};

}  // namespace

const wchar_t* DescribeCfgStatus(CfgStatus status) {
  switch (status) {
    case CfgStatus::kOk:
      return L"ok";
    case CfgStatus::kNotSealed:
      return L"not an encrypted configuration file";
    case CfgStatus::kUnknownVersion:
      return L"encrypted with an unknown format version";
    case CfgStatus::kDamaged:
      return L"the file is damaged (truncated or changed after it was encrypted)";
    case CfgStatus::kWrongKey:
      return L"the key does not match this file";
    case CfgStatus::kCryptoUnavailable:
      return L"the platform's AES-GCM or PBKDF2 provider is not available";
  }
  return L"unknown error";
}

bool LooksSealed(const std::vector<BYTE>& bytes) {
  return bytes.size() >= sizeof(kMagic) && memcmp(bytes.data(), kMagic, sizeof(kMagic)) == 0;
}

CfgStatus SealConfig(const std::string& key, const std::vector<BYTE>& plain, std::vector<BYTE>& sealed) {
  std::vector<BYTE> out(kHeaderSize + plain.size() + kTagSize);
  BYTE* header = out.data();
  memcpy(header, kMagic, sizeof(kMagic));
  PutU16(header + 4, kFormatVersion);
  PutU16(header + 6, 0);
  PutU32(header + 8, kIterations);
  BYTE* salt = header + 12;
  BYTE* check = salt + kSaltSize;
  BYTE* nonce = check + kCheckSize;
  // GCM must not see one nonce twice under the same key; a random salt and nonce per call also
  // make two seals of one text differ.
  if (!Succeeded(BCryptGenRandom(nullptr, salt, kSaltSize, BCRYPT_USE_SYSTEM_PREFERRED_RNG)) ||
      !Succeeded(BCryptGenRandom(nullptr, nonce, kNonceSize, BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
    return CfgStatus::kCryptoUnavailable;

  DerivedKeys keys;
  if (!DeriveKeys(key, salt, kIterations, keys)) return CfgStatus::kCryptoUnavailable;
  memcpy(check, keys.check(), kCheckSize);

  AlgorithmHandle aes(BCRYPT_AES_ALGORITHM, 0);
  KeyHandle aesKey;
  if (!aes || !OpenGcmKey(aes, keys, aesKey)) return CfgStatus::kCryptoUnavailable;
  BYTE* tag = out.data() + kHeaderSize + plain.size();
  GcmInfo gcm(header, tag);
  // A zero-length text is still authenticated; BCrypt wants valid pointers.
  BYTE dummyIn = 0;
  BYTE dummyOut = 0;
  ULONG written = 0;
  PUCHAR text = plain.empty() ? &dummyIn : const_cast<PUCHAR>(plain.data());
  PUCHAR cipher = plain.empty() ? &dummyOut : out.data() + kHeaderSize;
  // No separate IV or padding is passed: the nonce travels in gcm.info, and GCM output is as long
  // as its input, which the written count confirms.
  if (!Succeeded(BCryptEncrypt(aesKey.get(), text, static_cast<ULONG>(plain.size()), &gcm.info, nullptr, 0, cipher,
                               static_cast<ULONG>(plain.size()), &written, 0)) ||
      written != plain.size())
    return CfgStatus::kCryptoUnavailable;
  sealed.swap(out);
  return CfgStatus::kOk;
}

CfgStatus UnsealConfig(const std::string& key, const std::vector<BYTE>& sealed, std::vector<BYTE>& plain) {
  if (!LooksSealed(sealed)) return CfgStatus::kNotSealed;
  // At least 72 bytes from here on, so the cipherSize subtraction cannot wrap below zero.
  if (sealed.size() < kHeaderSize + kTagSize) return CfgStatus::kDamaged;
  const BYTE* header = sealed.data();
  // The version is judged before the other fields, since their layout is known for version 1 only.
  if (GetU16(header + 4) != kFormatVersion) return CfgStatus::kUnknownVersion;
  const DWORD iterations = GetU32(header + 8);
  // The count comes from the file, so it is bounded before any round is run.
  if (GetU16(header + 6) != 0 || iterations == 0 || iterations > kMaxIterations) return CfgStatus::kDamaged;
  const BYTE* salt = header + 12;
  const BYTE* check = salt + kSaltSize;

  DerivedKeys keys;
  // A changed salt or iteration count derives other bytes, so it too ends as kWrongKey below.
  if (!DeriveKeys(key, salt, iterations, keys)) return CfgStatus::kCryptoUnavailable;
  // The check value is stored in the file, so comparing it leaks nothing.
  if (memcmp(check, keys.check(), kCheckSize) != 0) return CfgStatus::kWrongKey;

  AlgorithmHandle aes(BCRYPT_AES_ALGORITHM, 0);
  KeyHandle aesKey;
  if (!aes || !OpenGcmKey(aes, keys, aesKey)) return CfgStatus::kCryptoUnavailable;
  const size_t cipherSize = sealed.size() - kHeaderSize - kTagSize;
  std::vector<BYTE> tag(sealed.end() - kTagSize, sealed.end());
  GcmInfo gcm(header, tag.data());
  std::vector<BYTE> out(cipherSize);
  BYTE dummyIn = 0;
  BYTE dummyOut = 0;
  ULONG written = 0;
  PUCHAR cipher = cipherSize == 0 ? &dummyIn : const_cast<PUCHAR>(sealed.data() + kHeaderSize);
  NTSTATUS status =
      BCryptDecrypt(aesKey.get(), cipher, static_cast<ULONG>(cipherSize), &gcm.info, nullptr, 0,
                    cipherSize == 0 ? &dummyOut : out.data(), static_cast<ULONG>(cipherSize), &written, 0);
  // A tag mismatch makes BCryptDecrypt fail. The buffer may then hold unauthenticated text, so it
  // is wiped and does not reach the caller.
  if (!Succeeded(status) || written != cipherSize) {
    SecureZeroMemory(out.data(), out.size());
    return CfgStatus::kDamaged;
  }
  plain.swap(out);
  return CfgStatus::kOk;
}

}  // namespace BrisaFactory
