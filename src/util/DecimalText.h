#pragma once
// Whole numbers written in decimal, as every program's numeric options and
// the manifest's byte counts take them: digits only, no sign, blanks,
// exponent or base prefix, and no value past the caller's maximum (no
// wrapping round: "99999999999999999999" and "-1" are refused, not read).
#include <string>

namespace Brisa {

// False for anything but 1-20 digits of a value up to `max`.
bool ParseUnsigned(const std::wstring& text, unsigned long long max, unsigned long long* value);

// True for a non-empty text of the digits 0-9 only, however long (a user number).
bool IsDigitsOnly(const std::wstring& text);

}  // namespace Brisa
