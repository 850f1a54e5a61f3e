#pragma once
// A process-wide key store shared by every component of the process: trees of
// named keys under numeric root keys, each key holding named values. Keys live
// as long as the process; their handles are numbers that need no closing.
#include "vexo/IComponent.h"

namespace Brisa {

enum : DWORD {
  // CreateKey/OpenKey options: the key lives as long as the process (the only
  // kind the store keeps).
  kRegisterKeyProcessLifetime = 1,
  // Access bits of a key handle.
  kRegisterAccessRead = 1,
  kRegisterAccessWrite = 2,
  kRegisterAccessReadWrite = 3,
  // CreateKey dispositions.
  kRegisterKeyCreated = 1,
  kRegisterKeyOpened = 2,
  // Value types; QueryValue given type 0 accepts any type.
  kRegisterValueText = 1,    // UTF-16 with its terminating zero
  kRegisterValueBinary = 2,  // raw bytes
};

struct IProcessRegister : IComponent {
  static constexpr DWORD kComponentId = 991;

  // Opens the key, creating it when missing. disposition (may be null)
  // receives kRegisterKeyCreated or kRegisterKeyOpened. Non-zero on success.
  virtual BOOL CreateKey(DWORD rootKey, const wchar_t* name, DWORD options, DWORD access, DWORD* key,
                         DWORD* disposition, DWORD reserved) = 0;  // slot 8
  // Opens an existing key; 0 when it does not exist.
  virtual BOOL OpenKey(DWORD rootKey, const wchar_t* name, DWORD options, DWORD access,
                       DWORD* key) = 0;  // slot 9
  // Reads a value. *type: 0 or the expected type on entry, the value's type on
  // return. *size: the capacity of data in bytes on entry, the value's size on
  // return. 0 when the value is missing, of another type, does not fit (then
  // *size tells what is needed) or the key was not opened for reading.
  virtual BOOL QueryValue(DWORD key, const wchar_t* name, DWORD* type, void* data, DWORD* size) = 0;  // slot 10
  // Stores (replacing) a value; 0 when the key was not opened for writing.
  virtual BOOL SetValue(DWORD key, const wchar_t* name, DWORD type, const void* data, DWORD size) = 0;  // slot 11
};

}  // namespace Brisa
