#pragma once
// Reading one configuration file: the bytes, the decryption when a key is
// given, the XML. Shared by the XML configuration service and the tool.
#include <windows.h>

#include <string>
#include <vector>

#include "xmlconfig/XmlTree.h"

namespace BrisaFactory {

// Larger files are refused; a configuration file is a few kilobytes.
constexpr DWORD kMaxConfigFileBytes = 16 * 1024 * 1024;

enum class LoadError {
  kNone,
  kMissing,     // no such file
  kUnreadable,  // cannot be opened or read, or too large
  kWrongKey,    // encrypted with another key
  kDamaged,     // not an encrypted file where one was expected, truncated or changed
  kBadXml,      // (decrypted) text is not well-formed XML
  kCrypto,      // the platform's crypto provider failed
};

struct LoadOutcome {
  LoadError error = LoadError::kNone;
  std::wstring message;  // why, for a log line or the tool's error
};

// Whole file into bytes; kMissing / kUnreadable on failure.
LoadOutcome ReadFileBytes(const std::wstring& path, std::vector<BYTE>& bytes);

// key == nullptr: the file is plain XML; otherwise it must be sealed with key.
LoadOutcome LoadConfigFile(const std::wstring& path, const std::string* key, XmlTree& tree);

// The decrypted (or plain) bytes of a file, without parsing them.
LoadOutcome LoadConfigBytes(const std::wstring& path, const std::string* key, std::vector<BYTE>& plain);

}  // namespace BrisaFactory
