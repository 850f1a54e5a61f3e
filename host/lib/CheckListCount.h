#pragma once
// How many files a check checked, counted in the check list the fixer read
// (the one it downloaded into FIX_TEMP_DIR and verified), since its events
// give only percentages: the records of the chosen section as the fixer's
// readers make them (pipe lists: one per line; quoted lists: one per path,
// archive sub-lists not counted).
#include <string>

// -1 when the list cannot be read.
int CountCheckedFiles(const std::wstring& listPath, bool quoted, bool full);
