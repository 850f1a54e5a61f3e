#pragma once
// Copying text into a fixed buffer of `capacity` characters (the terminating
// zero included). One helper per contract, named by what happens to a text
// that does not fit:
//   CopyIfFitsElseUntouched  the buffer keeps what it held; answers false
//   CopyIfFitsElseEmpty      the buffer is emptied; answers false
//   CopyCut                  the first capacity - 1 characters are kept
// A null text copies as an empty one. A capacity of 0 never fits and is
// never written.
#include <cstddef>
#include <cwchar>
#include <string>

namespace Brisa {

bool CopyIfFitsElseUntouched(wchar_t* buffer, size_t capacity, const wchar_t* text, size_t length);
bool CopyIfFitsElseEmpty(wchar_t* buffer, size_t capacity, const wchar_t* text, size_t length);
void CopyCut(wchar_t* buffer, size_t capacity, const wchar_t* text, size_t length);

inline size_t TextLength(const wchar_t* text) { return text != nullptr ? wcslen(text) : 0; }

inline bool CopyIfFitsElseUntouched(wchar_t* buffer, size_t capacity, const wchar_t* text) {
  return CopyIfFitsElseUntouched(buffer, capacity, text, TextLength(text));
}
inline bool CopyIfFitsElseUntouched(wchar_t* buffer, size_t capacity, const std::wstring& text) {
  return CopyIfFitsElseUntouched(buffer, capacity, text.c_str(), text.size());
}
inline bool CopyIfFitsElseEmpty(wchar_t* buffer, size_t capacity, const wchar_t* text) {
  return CopyIfFitsElseEmpty(buffer, capacity, text, TextLength(text));
}
inline bool CopyIfFitsElseEmpty(wchar_t* buffer, size_t capacity, const std::wstring& text) {
  return CopyIfFitsElseEmpty(buffer, capacity, text.c_str(), text.size());
}
inline void CopyCut(wchar_t* buffer, size_t capacity, const wchar_t* text) {
  CopyCut(buffer, capacity, text, TextLength(text));
}
inline void CopyCut(wchar_t* buffer, size_t capacity, const std::wstring& text) {
  CopyCut(buffer, capacity, text.c_str(), text.size());
}

// The same for a field declared as an array, its capacity taken from its type.
template <size_t N, typename Text>
bool CopyIfFitsElseUntouched(wchar_t (&field)[N], const Text& text) {
  return CopyIfFitsElseUntouched(field, N, text);
}
template <size_t N, typename Text>
bool CopyIfFitsElseEmpty(wchar_t (&field)[N], const Text& text) {
  return CopyIfFitsElseEmpty(field, N, text);
}
template <size_t N, typename Text>
void CopyCut(wchar_t (&field)[N], const Text& text) {
  CopyCut(field, N, text);
}

}  // namespace Brisa
