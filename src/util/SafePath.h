#pragma once
// Paths taken from a downloaded check list decide where files are read and
// written, so they must stay inside the game folder.
#include <string>

namespace Brisa {

// True for a relative path that cannot leave the folder it is joined to: not
// empty; no drive, colon or UNC/root prefix; no "..", "." or dots-and-spaces
// component (Windows strips trailing dots and spaces); no DOS device name
// (CON, NUL, COM1, ...) and no control character.
bool IsSafeRelativePath(const std::wstring& path);

// The key under which Windows finds the file a relative path names: empty
// components dropped, trailing dots and blanks of each component cut (the
// system ignores them), case folded. Two paths with one key are one file.
std::wstring WindowsPathKey(const std::wstring& path);

}  // namespace Brisa
