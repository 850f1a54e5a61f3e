/*
 * Text reaches a buffer only through CopyIfFitsElseUntouched; the other two functions decide what
 * happens when it would refuse.
 */
#include "util/FixedBuffer.h"

namespace Brisa {

bool CopyIfFitsElseUntouched(wchar_t* buffer, size_t capacity, const wchar_t* text, size_t length) {
  // Equal is refused too, because the zero needs a place: 4 characters fit a capacity of 5, not of
  // 4.
  if (buffer == nullptr || length >= capacity) return false;
  // memmove: the text may lie inside the buffer itself.
  if (length != 0) wmemmove(buffer, text, length);
  buffer[length] = L'\0';
  return true;
}

bool CopyIfFitsElseEmpty(wchar_t* buffer, size_t capacity, const wchar_t* text, size_t length) {
  if (CopyIfFitsElseUntouched(buffer, capacity, text, length)) return true;
  if (buffer != nullptr && capacity != 0) buffer[0] = L'\0';
  return false;
}

void CopyCut(wchar_t* buffer, size_t capacity, const wchar_t* text, size_t length) {
  if (buffer == nullptr || capacity == 0) return;
  CopyIfFitsElseUntouched(buffer, capacity, text, length < capacity ? length : capacity - 1);
}

}  // namespace Brisa
