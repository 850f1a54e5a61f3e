#pragma once
// The sealed form of the launcher's configuration files (".cfg"):
//
//   offset  size  content
//   0       4     magic "VXCF"
//   4       2     format version (1), little-endian
//   6       2     zero
//   8       4     PBKDF2 iteration count, little-endian
//   12      16    salt
//   28      16    key check value
//   44      12    AES-GCM nonce
//   56      n     AES-128-GCM ciphertext of the XML text
//   56+n    16    GCM tag
//
// PBKDF2-HMAC-SHA256 of the key text and the salt gives 32 bytes: the first 16
// are the AES key, the last 16 are stored as the key check value, so a wrong
// key can be told apart from a damaged file. The 56 header bytes are the
// additional authenticated data, so no part of the file can be changed unseen.
// Shared by the XML configuration service and the configuration tool.
#include <windows.h>

#include <string>
#include <vector>

namespace BrisaFactory {

enum class CfgStatus {
  kOk,
  kNotSealed,          // no magic: not a sealed configuration file
  kUnknownVersion,     // a format version this reader does not know
  kDamaged,            // truncated, or the content does not match its tag
  kWrongKey,           // the key check value does not match the key
  kCryptoUnavailable,  // the platform's crypto provider refused
};

// A short sentence for error messages ("the key does not match ...").
const wchar_t* DescribeCfgStatus(CfgStatus status);

// True when the bytes begin with the sealed file's magic.
bool LooksSealed(const std::vector<BYTE>& bytes);

CfgStatus SealConfig(const std::string& key, const std::vector<BYTE>& plain, std::vector<BYTE>& sealed);
CfgStatus UnsealConfig(const std::string& key, const std::vector<BYTE>& sealed, std::vector<BYTE>& plain);

}  // namespace BrisaFactory
