#pragma once
// The key of the launcher's encrypted configuration files. It is a
// deployment setting: section [XMLConfig], value Key of the component
// registry file (Brisa.ini, after its redirections). Without that setting
// (or with a blank one) the launcher's long-standing key applies, so existing
// files keep working. The key is never logged.
#include <string>

namespace Brisa {

// The default, also used by devtools/cfgtool.
constexpr char kDefaultConfigKey[] = "5827093641572830";
constexpr wchar_t kConfigKeySection[] = L"XMLConfig";
constexpr wchar_t kConfigKeyName[] = L"Key";

// The key as bytes for the XML configuration service: the setting converted
// to UTF-8 (plain ASCII stays as it is), or the default.
std::string ConfigFileKey();

// The same, read from the given registry file (tests, tools).
std::string ConfigFileKeyFrom(const wchar_t* registryFile);

}  // namespace Brisa
