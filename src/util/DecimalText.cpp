#include "util/DecimalText.h"

namespace Brisa {

bool ParseUnsigned(const std::wstring& text, unsigned long long max, unsigned long long* value) {
  if (text.empty() || text.size() > 20) return false;
  unsigned long long number = 0;
  for (wchar_t c : text) {
    if (c < L'0' || c > L'9') return false;
    const unsigned digit = static_cast<unsigned>(c - L'0');
    if (digit > max || number > (max - digit) / 10) return false;
    number = number * 10 + digit;
  }
  *value = number;
  return true;
}

bool IsDigitsOnly(const std::wstring& text) {
  if (text.empty()) return false;
  for (wchar_t c : text)
    if (c < L'0' || c > L'9') return false;
  return true;
}

}  // namespace Brisa
