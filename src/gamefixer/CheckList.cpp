#include "gamefixer/CheckList.h"

#include <cwctype>

namespace Brisa {

DWORD ParseListNumber(const wchar_t* text) {
  if (text == nullptr) return 0;
  while (iswspace(*text)) ++text;
  bool negative = false;
  if (*text == L'+' || *text == L'-') negative = *text++ == L'-';
  DWORD value = 0;
  for (; *text >= L'0' && *text <= L'9'; ++text) value = value * 10 + static_cast<DWORD>(*text - L'0');
  return negative ? 0u - value : value;
}

}  // namespace Brisa
