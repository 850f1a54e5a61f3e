// Reading the key setting from a registry file; kept apart from the module's
// registry lookup so that tools can link it alone.
#include <windows.h>

#include "update/config/ConfigKey.h"

namespace Brisa {
namespace {

bool IsBlankSetting(const wchar_t* text) {
  for (; *text != L'\0'; ++text)
    if (*text != L' ' && *text != L'\t') return false;
  return true;
}

}  // namespace

std::string ConfigFileKeyFrom(const wchar_t* registryFile) {
  wchar_t setting[256] = {};
  if (registryFile != nullptr && registryFile[0] != L'\0')
    GetPrivateProfileStringW(kConfigKeySection, kConfigKeyName, L"", setting, 256, registryFile);
  std::string key;
  if (!IsBlankSetting(setting)) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, setting, -1, nullptr, 0, nullptr, nullptr);
    if (size > 1) {
      key.resize(static_cast<size_t>(size));
      WideCharToMultiByte(CP_UTF8, 0, setting, -1, &key[0], size, nullptr, nullptr);
      key.resize(static_cast<size_t>(size - 1));
    }
  }
  SecureZeroMemory(setting, sizeof(setting));
  return key.empty() ? std::string(kDefaultConfigKey) : key;
}

}  // namespace Brisa
