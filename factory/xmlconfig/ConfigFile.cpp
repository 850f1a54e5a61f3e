/*
 * Turns a path and an optional key into file bytes, plain bytes or a parsed tree. Each loader
 * builds on the one below: LoadConfigFile calls LoadConfigBytes, which calls ReadFileBytes, and
 * the first failure is passed up unchanged. The two byte loaders empty their output at the start,
 * so a failure leaves no old content behind.
 */
#include "xmlconfig/ConfigFile.h"

#include "util/ScopedHandle.h"
#include "xmlconfig/CfgCipher.h"

namespace BrisaFactory {
namespace {

using Brisa::ScopedHandle;

LoadOutcome Failure(LoadError error, std::wstring message) {
  LoadOutcome outcome;
  outcome.error = error;
  outcome.message = std::move(message);
  return outcome;
}

std::wstring WithSystemError(const wchar_t* what, DWORD error) {
  return std::wstring(what) + L" (system error " + std::to_wstring(error) + L")";
}

LoadError FromCfgStatus(CfgStatus status) {
  switch (status) {
    case CfgStatus::kOk:
      return LoadError::kNone;
    case CfgStatus::kWrongKey:
      return LoadError::kWrongKey;
    case CfgStatus::kCryptoUnavailable:
      return LoadError::kCrypto;
    // With a key given, a plain file or an unknown version counts as damaged; only the message
    // tells them apart.
    case CfgStatus::kNotSealed:
    case CfgStatus::kUnknownVersion:
    case CfgStatus::kDamaged:
      break;
  }
  return LoadError::kDamaged;
}

}  // namespace

LoadOutcome ReadFileBytes(const std::wstring& path, std::vector<BYTE>& bytes) {
  bytes.clear();
  // Full sharing lets the file be read while another process holds it open for writing.
  ScopedHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
      return Failure(LoadError::kMissing, L"no such file");
    return Failure(LoadError::kUnreadable, WithSystemError(L"cannot be opened", error));
  }
  LARGE_INTEGER size;
  if (!GetFileSizeEx(file.get(), &size))
    return Failure(LoadError::kUnreadable, WithSystemError(L"no size", GetLastError()));
  // Checked before the casts below, so the size fits a DWORD.
  if (size.QuadPart > kMaxConfigFileBytes)
    return Failure(LoadError::kUnreadable, L"larger than " + std::to_wstring(kMaxConfigFileBytes) + L" bytes");
  bytes.resize(static_cast<size_t>(size.QuadPart));
  DWORD read = 0;
  // An empty file is a success with no bytes; a read shorter than the size taken above is a
  // failure.
  if (!bytes.empty() &&
      (!ReadFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) || read != bytes.size())) {
    bytes.clear();
    return Failure(LoadError::kUnreadable, WithSystemError(L"cannot be read", GetLastError()));
  }
  return LoadOutcome{};
}

LoadOutcome LoadConfigBytes(const std::wstring& path, const std::string* key, std::vector<BYTE>& plain) {
  plain.clear();
  std::vector<BYTE> bytes;
  LoadOutcome outcome = ReadFileBytes(path, bytes);
  if (outcome.error != LoadError::kNone) return outcome;
  // The pointer decides, not the text: a null key means plain XML, and a sealed file is then
  // refused rather than handed to the parser.
  if (key == nullptr) {
    if (LooksSealed(bytes)) return Failure(LoadError::kDamaged, L"is encrypted, but was opened without a key");
    plain.swap(bytes);
    return outcome;
  }
  const CfgStatus status = UnsealConfig(*key, bytes, plain);
  if (status != CfgStatus::kOk) return Failure(FromCfgStatus(status), DescribeCfgStatus(status));
  return outcome;
}

LoadOutcome LoadConfigFile(const std::wstring& path, const std::string* key, XmlTree& tree) {
  std::vector<BYTE> plain;
  LoadOutcome outcome = LoadConfigBytes(path, key, plain);
  if (outcome.error != LoadError::kNone) return outcome;
  std::wstring error;
  const bool parsed = tree.Parse(plain, error);
  // Wiped whether or not parsing worked; the tree keeps its own copies.
  SecureZeroMemory(plain.data(), plain.size());
  if (!parsed) return Failure(LoadError::kBadXml, error);
  return outcome;
}

}  // namespace BrisaFactory
