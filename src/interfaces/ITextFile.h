#pragma once
#include "vexo/IComponent.h"

namespace Brisa {

// The framework's text-file component: reads a text file line by line as
// UTF-16, whatever the file's encoding (UTF-8 with or without BOM, UTF-16LE
// with BOM, or the ANSI code page). Slots 8-17 are not used by this module.
struct ITextFile : IComponent {
  static constexpr DWORD kComponentId = 183;
  virtual void TextFileReserved8() = 0;   // slot 8
  virtual void TextFileReserved9() = 0;   // slot 9
  virtual void TextFileReserved10() = 0;  // slot 10
  virtual void TextFileReserved11() = 0;  // slot 11
  virtual void TextFileReserved12() = 0;  // slot 12
  virtual void TextFileReserved13() = 0;  // slot 13
  virtual void TextFileReserved14() = 0;  // slot 14
  virtual void TextFileReserved15() = 0;  // slot 15
  virtual void TextFileReserved16() = 0;  // slot 16
  virtual void TextFileReserved17() = 0;  // slot 17
  // slot 18: nonzero when the file is open for reading.
  virtual BOOL Open(const wchar_t* path) = 0;
  // slot 19: nonzero when the next line, without its line end and
  // NUL-terminated, is in `buffer` (cut to capacity - 1 code units); zero at
  // the end of the file. `lineInfo` may be null; when given it receives the
  // length in code units of the line as it stands in the file.
  virtual BOOL ReadLine(wchar_t* buffer, DWORD capacity, DWORD* lineInfo) = 0;
  // slot 20: closes the file; harmless when nothing is open.
  virtual void Close() = 0;
};

}  // namespace Brisa
