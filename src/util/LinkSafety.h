#pragma once
// Folders the launcher empties, deletes or writes into (its temporary and
// staging folders) sit inside the game folder, where anyone who can write
// there can also put a link: a junction, a symbolic link or any other
// reparse point. None of these helpers ever follows one. A link found where
// a folder of ours should be is left alone and reported, so that nothing
// outside the game folder is touched, whatever the link points at.
#include <windows.h>

#include <string>

namespace Brisa {

// True when the path exists and is a reparse point (a link of any kind).
bool IsLinkPath(const std::wstring& path);

// True when one of the path's existing components below base is a link (base
// itself may be one: where a user keeps the game is the user's choice). A
// path outside base counts as linked.
bool HasLinkBelow(const std::wstring& base, const std::wstring& path);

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
