#pragma once
// UI resource files and their "freshui.lst" for the freshness check's demo
// and tests. List paths are relative to the folder above the game folder
// (where the check installs them), so they begin with the game folder's name.
#include <string>
#include <vector>

namespace demo {

struct FreshUiFile {
  std::wstring path;  // "\" separators, e.g. "Game\ui\skin.xml"
  std::string content;
};

// The "[AutoCheck]" section listing each file as "path" md5 size 0.
std::string MakeFreshUiList(const std::vector<FreshUiFile>& files);

// A few skin files of the game folder `gameFolderName`, in version `version`
// (each version's bytes differ).
std::vector<FreshUiFile> MakeFreshUiFiles(const std::wstring& gameFolderName, int version);

}  // namespace demo
