#pragma once
// The fixer's use of the quoted check list: sections "[KeyCheck]" (fast list)
// and "[AutoCheck]" (full list), less the files of the game's white list.
#include <string>

#include "gamefixer/CheckList.h"
#include "vexo/IGameFixer.h"

namespace Brisa {

// Empties both lists; reads nothing when the list's [CheckFile]
// ZipFileExtension is set. `whiteList` (may be null) is normalised in place.
void ReadQuotedCheckList(const std::wstring& checkListFile, CheckFileList& keyList, CheckFileList& autoList,
                         WhiteListInfo* whiteList);

// Appends the records of one section (in path order), then drops the
// white-listed ones. Entries the reader refused come out as records with an
// empty path, which the fixer refuses in turn. Throws CheckListTooLarge when
// the list holds more than kMaxCheckListRecords records.
void ReadQuotedSection(const std::wstring& checkListFile, CheckFileList& list, const wchar_t* sectionKey,
                       DWORD typeCode, const WhiteListInfo* whiteList);

// Lower-cases each entry, turns "/" into "\" and drops one leading "\".
void NormaliseWhiteList(WhiteListInfo& whiteList);
void DropWhiteListed(CheckFileList& list, const WhiteListInfo& whiteList);

}  // namespace Brisa
