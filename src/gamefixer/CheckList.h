#pragma once
// Records produced by the check-list readers and consumed by the fixer.
#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "util/FixedBuffer.h"

namespace Brisa {

enum : size_t {
  kCheckPathChars = 520,  // CheckFileInfo::szPath, at most 519 characters
  kCheckMd5Chars = 128,   // CheckFileInfo::szMd5, at most 127 characters
};

// One file to check. A record whose path could not be read whole (it did not
// fit its buffer) carries an empty szPath: the fixer refuses such records
// instead of checking a cut path.
struct CheckFileInfo {
  wchar_t szPath[kCheckPathChars];
  wchar_t szMd5[kCheckMd5Chars];
  DWORD dwSize;
  DWORD dwSizeOnly;
};

using CheckFileList = std::vector<CheckFileInfo>;

// Key (one character, or a single space) -> replacement, in code-unit order.
using PathEscapeTable = std::map<std::wstring, std::wstring>;

// Decimal number as the lists write it: leading white space, an optional
// sign, digits up to the first other character; no digits gives 0. Values
// wrap modulo 2^32, so sizes of 2 GB and more read right.
DWORD ParseListNumber(const wchar_t* text);

}  // namespace Brisa
