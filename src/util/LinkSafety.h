#pragma once
// Folders the launcher empties, deletes or writes into (its temporary and
// staging folders) sit inside the game folder, where anyone who can write
// there can also put a link: a junction, a symbolic link or any other
// reparse point. None of these helpers ever follows one. A link found where
// a folder of ours should be is left alone and reported, a link where a file
// of ours should be is removed as a link, so that nothing outside the game
// folder is touched, whatever the link points at.
#include <windows.h>

#include <string>

namespace Brisa {

// True when the path exists and is a link of any kind: a reparse point, or a
// name that the system resolves to another place than its folder's entry of
// that name (under Wine a Unix symbolic link to a file shows no reparse
// attribute, only its target's; its final path gives it away; a link to a
// folder shows the attribute everywhere, so folders cost one call). A link whose
// target is gone does not exist for these calls: see OpenOwnFile.
bool IsLinkPath(const std::wstring& path);

// Removes a link at path itself, never what it points at (under Wine
// DeleteFileW on a link to a file deletes the target): a fresh empty file is
// moved over the link and then deleted. Works for links to files, also ones
// whose target is gone; false for anything else (a link to a folder cannot be
// taken away this way, so whoever finds one fails with its path).
bool RemoveFileLink(const std::wstring& path);

// Opens the file of ours at path for `access`, never through a link at path:
// a link found there (one whose target is gone too) is removed as a link
// first. `keep`: a plain file already there is opened as it is, else it is
// made or emptied. INVALID_HANDLE_VALUE with the last error on failure
// (ERROR_DIRECTORY for a folder, ERROR_CANT_ACCESS_FILE for a link that
// cannot be removed). The folders on the way are the caller's to check
// (HasLinkBelow).
HANDLE OpenOwnFile(const std::wstring& path, DWORD access, DWORD share, bool keep);

// True when one of the path's existing components below base is a link (base
// itself may be one: where a user keeps the game is the user's choice). A
// path outside base counts as linked.
bool HasLinkBelow(const std::wstring& base, const std::wstring& path);
// The first existing component of path below base that is a link (path
// itself when it lies outside base); empty when there is none: the path to
// name when an operation is refused.
std::wstring FirstLinkBelow(const std::wstring& base, const std::wstring& path);

// Deletes the folder and everything in it, read-only entries included, but
// never descends into, nor deletes through, a link: a link at the top or
// anywhere inside is left where it is (with the folders that hold it) and
// named in *blockedBy. True when nothing is left; a missing folder counts as
// deleted.
bool DeleteTreeWithoutFollowingLinks(const std::wstring& folder, std::wstring* blockedBy);

// True when path (an existing file or folder, or a file about to be created
// in an existing folder) lies inside folder once every link on the way is
// resolved: the answer for writing into folder through path.
bool StaysInsideFolder(const std::wstring& folder, const std::wstring& path);

}  // namespace Brisa
