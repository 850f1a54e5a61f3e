#pragma once
#include "vexo/IComponent.h"

namespace Brisa {

// The framework's XML configuration service. Reads the files of one folder;
// a value is named by its element path, steps separated by backslashes
// ("safe\minappid", "UpdateConfig\ErrorTips[ErrorCode=259]\Notice").
struct ITXMLConfig : IComponent {
  static constexpr DWORD kComponentId = 33554449;
  // slot 8: later reads refer to files of `folder`. With a key (8-bit text of
  // keyLength bytes) the files are encrypted; without one (null, 0) they are
  // plain XML.
  virtual void Open(const wchar_t* folder, const char* key, DWORD keyLength) = 0;
  // slot 9: the value as a number, or defaultValue when it is absent.
  virtual int GetInt(const wchar_t* fileName, const wchar_t* valuePath, int defaultValue) = 0;
  // slot 10: not used by this module.
  virtual void XMLConfigReserved10() = 0;
  // slot 11: the value text, or defaultValue when it is absent (may be null).
  // The text stays valid until the next Open or the release of the service;
  // callers copy it at once.
  virtual const wchar_t* GetString(const wchar_t* fileName, const wchar_t* valuePath, const wchar_t* defaultValue) = 0;
};

}  // namespace Brisa
