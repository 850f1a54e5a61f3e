#pragma once
// The framework's login storage (component id 4).
#include "vexo/IComponent.h"

namespace Brisa {

#pragma pack(push, 1)
// The login record the storage answers (24 bytes), opaque to the module.
struct PimLoginRecord {
  BYTE data[24];
};
#pragma pack(pop)
static_assert(sizeof(PimLoginRecord) == 24, "login record is 24 bytes");

struct IPimLoginStorage : IComponent {
  static constexpr DWORD kComponentId = 4;
  virtual BOOL SetFolder(const wchar_t* folder) = 0;      // 8: the folder holding the login files
  virtual void StorageReserved9() = 0;                    // 9
  virtual void StorageReserved10() = 0;                   // 10
  virtual void StorageReserved11() = 0;                   // 11
  virtual void StorageReserved12() = 0;                   // 12
  virtual void StorageReserved13() = 0;                   // 13
  virtual void StorageReserved14() = 0;                   // 14
  virtual void StorageReserved15() = 0;                   // 15
  virtual void StorageReserved16() = 0;                   // 16
  virtual BOOL ReadLoginRecord(PimLoginRecord* record) = 0;  // 17
};

}  // namespace Brisa
