#pragma once
#include "vexo/IComponent.h"

namespace Brisa {

enum : DWORD { kMD5DigestSize = 16 };

// The framework's MD5 component. Both operations answer 0 on success and a
// Win32 error code otherwise; `digest` receives the 16 bytes of the digest.
struct IMD5Hash : IComponent {
  static constexpr DWORD kComponentId = 65;
  virtual DWORD HashData(const void* data, DWORD size, BYTE* digest) = 0;  // slot 8
  virtual DWORD HashFile(BYTE* digest, const wchar_t* path) = 0;           // slot 9
};

}  // namespace Brisa
