#include "update/config/ConfigKey.h"

#include <windows.h>

#include "framework/ModuleServices.h"
#include "util/DebugTrace.h"  // kPathChars
#include "util/RegistryFile.h"

namespace Brisa {

std::string ConfigFileKey() {
  wchar_t hint[kPathChars] = {};
  CopyDllRegistryPath(hint, kPathChars);
  wchar_t registryFile[kPathChars] = {};
  LocateRegistryFile(hint, registryFile);  // empty when there is none: the default key
  return ConfigFileKeyFrom(registryFile);
}

}  // namespace Brisa
