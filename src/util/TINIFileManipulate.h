#pragma once
// INI reading for the classes that derive from it (empty mix-in base).
#include <windows.h>

#include <cstddef>

namespace Brisa {
namespace detail {
BOOL ReadIniString(const wchar_t* iniPath, const wchar_t* section, const wchar_t* key, wchar_t* output,
                   size_t capacity);
}  // namespace detail

template <typename C>
class TINIFileManipulate {
 public:
  virtual ~TINIFileManipulate() = default;

  // Reads section/key of the INI file (a relative path is taken from the
  // executable directory). 1 when a non-empty value was read; 0 for a null
  // argument, a capacity below 1, a missing or empty value, or a value that
  // does not fit capacity (the output is then empty, never a cut value).
  static BOOL ReadIniString(const wchar_t* iniPath, const wchar_t* section, const wchar_t* key, wchar_t* output,
                            size_t capacity) {
    return detail::ReadIniString(iniPath, section, key, output, capacity);
  }
};

}  // namespace Brisa
