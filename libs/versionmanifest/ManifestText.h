#pragma once
// Checks of a manifest's raw text that the XML reader cannot make: it turns
// invalid UTF-8 into replacement characters and a tab or line break written
// into an attribute value into a blank, so a path would name another file
// than the one the publisher wrote.
#include <windows.h>

#include <string>
#include <vector>

namespace VexoManifest {

// Empty when the text is fit for the reader; else why not ("invalid UTF-8
// at byte 120", "a control character in an attribute value at byte 88").
// UTF-16 (with its byte order mark) is left to the reader's own checks of
// the units; UTF-8 must be strict (no overlong forms, surrogates or values
// past U+10FFFF).
std::wstring RawTextProblem(const std::vector<BYTE>& bytes);

}  // namespace VexoManifest
