#pragma once
// Reader of the pipe check list: sections "[info]", "[fast_check_files]",
// "[full_check_files]" and "[PathEscape]", one "path|md5|size|sizeOnly" per
// line, read in the system's ANSI code page.
#include <string>

#include "gamefixer/CheckList.h"

namespace Brisa {

// Empties every output, then reads the file. A file that cannot be opened
// leaves everything empty. Throws CheckListTooLarge past kMaxCheckListRecords
// records (and std::bad_alloc when memory runs out).
void ReadPipeCheckList(const std::wstring& checkListFile, CheckFileList& fastList, CheckFileList& fullList,
                       std::wstring& version, PathEscapeTable& pathEscapes);

}  // namespace Brisa
