// Reading the key setting from a registry file; kept apart from the module's
// registry lookup so that tools can link it alone.
#include <windows.h>

#include <string>

#include "update/config/ConfigKey.h"
#include "util/StringManipulate.h"

namespace Brisa {
namespace {

// Far beyond any sensible key; only a damaged registry file reaches it.
constexpr size_t kMaxKeySettingChars = 64 * 1024;

}  // namespace

std::string ConfigFileKeyFrom(const wchar_t* registryFile) {
  // Read whole, however long: a cut key would still open files sealed with
  // the cut text, but not those sealed with the key as written.
  std::wstring setting(256, L'\0');
  if (registryFile != nullptr && registryFile[0] != L'\0') {
    for (;;) {
      const DWORD read = GetPrivateProfileStringW(kConfigKeySection, kConfigKeyName, L"", &setting[0],
                                                  static_cast<DWORD>(setting.size()), registryFile);
      if (read + 1 < setting.size() || setting.size() >= kMaxKeySettingChars) break;
      SecureZeroMemory(&setting[0], setting.size() * sizeof(wchar_t));
      setting.assign(setting.size() * 2, L'\0');
    }
  }
  std::string key;
  if (!IsEmptyOrSpacesAndTabs(setting.c_str())) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, setting.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (size > 1) {
      key.resize(static_cast<size_t>(size));
      WideCharToMultiByte(CP_UTF8, 0, setting.c_str(), -1, &key[0], size, nullptr, nullptr);
      key.resize(static_cast<size_t>(size - 1));
    }
  }
  SecureZeroMemory(&setting[0], setting.size() * sizeof(wchar_t));
  return key.empty() ? std::string(kDefaultConfigKey) : key;
}

}  // namespace Brisa
