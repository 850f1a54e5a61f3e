#pragma once
// The game file fixer's two check lists of one version, written from the
// version's complete file list, and where the fixer asks for each file.
//
// Both lists carry every file twice: the fast section checks it by its size,
// the full one by its MD5 digest. The pipe list names each file below the top
// folder "Game" (part of the download address, not of the installed path); the
// quoted list names it as installed. The fixer turns a space of a path into
// "+" in the address it asks for, and a web server takes the rest of the path
// as it is, so the files it downloads are served under FixerServedPath.
// Lists are text in the ANSI code page, as the fixer reads them: a name that
// code page cannot carry is refused by CheckListNameProblem before anything is
// written.
#include <string>
#include <vector>

#include "VersionManifest.h"

namespace VexoManifest {

constexpr wchar_t kCheckListTopFolder[] = L"Game";
constexpr wchar_t kPipeListFileName[] = L"game.lst";
constexpr wchar_t kQuotedListFileName[] = L"game_quoted.lst";
constexpr wchar_t kListDigestSuffix[] = L".md5";
// The longest path a list record holds (the fixer's record field, 520
// characters with its end), the top folder included.
constexpr size_t kMaxCheckListPathChars = 519;

// Why `path` (relative, backslashes) cannot stand in a check list; "" when it can.
std::wstring CheckListNameProblem(const std::wstring& path);

// The lists' text; false, with the file named, when a name does not fit the
// ANSI code page.
bool MakePipeCheckList(const std::vector<FileEntry>& files, const std::wstring& versionKey, std::string& text,
                       std::wstring& error);
bool MakeQuotedCheckList(const std::vector<FileEntry>& files, std::string& text, std::wstring& error);

// The path below the list's base folder at which the fixer downloads `path`:
// the same path with each space as "+".
std::wstring FixerServedPath(const std::wstring& path);

}  // namespace VexoManifest
