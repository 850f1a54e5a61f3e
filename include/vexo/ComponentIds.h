#pragma once
#include "Abi.h"

namespace Brisa {

// Components of this module.
enum : DWORD {
  kDownloadWrapperId = 33554457,
  kGameFixerId = 65537,
  kVexoMessageBoxId = 1378,
  kUpdateId = 1374,
};

// Sibling components reached through the factory.
enum : DWORD {
  kFactoryId = 361,
  kTextFileId = 183,
  kMD5HashId = 65,
  kXMLConfigId = 33554449,
  kLogId = 33554448,
  kProcessRegisterId = 991,
  kPimLoginStorageId = 4,
  kFreshUiProxyId = 33554455,
  kCheckClientProxyId = 33554456,
  kDownloadConfigId = 140,
  kDownloadEngineId = 148,
  kQuickDLEngineId = 1552,
  kUILibId = 186,
  kBrisaDLManagerId = 1435,
  kCommonVersionUpdaterId = 1014,
  kIntervalId = 50,
};

}  // namespace Brisa
