#pragma once
// Paths held in wide strings. Backslash and forward slash both count as
// separators unless a function takes its own separator.
#include <windows.h>

#include <set>
#include <string>
#include <vector>

namespace Brisa {

BOOL PathExists(const std::wstring& path);
// A bare drive such as "C:" is tested as "C:\".
BOOL IsDirectoryPath(const std::wstring& path);
// Drops one trailing separator, then the last component and its separator;
// a root separator that is the path's first character stays ("\a" gives
// "\"); no separator gives "".
std::wstring GetParentPath(const std::wstring& path);
// The last component, ignoring one trailing separator; the whole path when
// it has no separator.
std::wstring GetLastPathPart(const std::wstring& path);
// Without leading and trailing spaces and tabs, then without one trailing
// separator when more than one character is left.
std::wstring TrimPath(const std::wstring& path);
// a and b joined by exactly one separator (only the given separator counts);
// an empty side gives the other one unchanged.
std::wstring JoinPath(const std::wstring& a, const std::wstring& b, wchar_t separator);
// Every backslash and forward slash turned into separator.
std::wstring ReplaceSeparators(const std::wstring& path, wchar_t separator);
// The part of path after base (path is taken to begin with base) and after
// the separator that follows a base without a trailing one; "" when path is
// not longer than base.
std::wstring MakeRelativePath(const std::wstring& base, const std::wstring& path);
// Creates each missing parent, then the directory itself; 1 only when that
// last creation succeeds (an existing directory answers 0).
BOOL CreateDirectories(const std::wstring& path);
// Makes sure the path exists as a directory (isDirectory) or as a file
// (created empty, with its missing parents). An existing path answers
// whether its kind matches.
BOOL CreatePath(const std::wstring& path, BOOL isDirectory);
// 0 when the attributes cannot be read; 1 when not read-only; otherwise
// the result of clearing the read-only bit.
BOOL ClearReadOnly(const std::wstring& path);

// Copies (or, with move, moves) the files of source into target, recursively,
// creating target when missing. Paths relative to root that equal an entry of
// skip (ignoring case) are left out. Existing targets are replaced. Stops at
// the first failure, answering 0; the failing target path is added to
// failures when given.
BOOL CopyDirectory(const std::wstring& source, const std::wstring& target, const std::wstring& root, BOOL move,
                   const std::set<std::wstring>* skip, std::vector<std::wstring>* failures);

}  // namespace Brisa
