#pragma once
// Reader of one section of a quoted check list:
//   "path" md5 size flag
// with optional sub-lists of archive members ("..._VFSList") and of file
// chunks ("..._ChunkList"). The fixer and the freshness check use the file
// table; the VFS and chunk tables are filled and kept by the reader.
#include <windows.h>

#include <atomic>
#include <map>
#include <string>

#include "framework/BrisaPtr.h"
#include "framework/Log.h"
#include "interfaces/ITextFile.h"
#include "util/FileOperator.h"
#include "util/StringManipulate.h"

namespace Brisa {

struct CheckListFileEntry {
  std::wstring szMd5;  // lower-cased A-Z
  DWORD dwSize;
  DWORD dwFlag;  // becomes CheckFileInfo::dwSizeOnly
};

// Characters of a sub-list entry's fields, terminating zero included.
constexpr size_t kSubListFieldChars = 260;

struct CheckListVfsEntry {
  wchar_t szArchive[kSubListFieldChars];
  wchar_t szMd5[kSubListFieldChars];
  DWORD dwSize;
};

struct CheckListChunkEntry {
  wchar_t szChunk[kSubListFieldChars];
  wchar_t szMd5[kSubListFieldChars];
  DWORD dwStart;
  DWORD dwEnd;
  DWORD dwReserved;
};

using CheckListFileTable = std::map<std::wstring, CheckListFileEntry>;

class CParseList : public FileOperator<CParseList>,
                   public StringManipulate<CParseList>,
                   public TLogHelp<CParseList, 1> {
 public:
  static constexpr DWORD kLineChars = 520;

  CParseList();
  ~CParseList() override;
  CParseList(const CParseList&) = delete;
  CParseList& operator=(const CParseList&) = delete;

  // Reads the section `sectionKey` (e.g. "[KeyCheck]") of folder\fileName.
  void ParseCheckList(const wchar_t* folder, const wchar_t* fileName, const wchar_t* sectionKey, DWORD typeCode);
  // Sub-list readers: nonzero when the sub-list ended at a line beginning
  // with "[", which is then in `line` for the caller to process.
  BOOL ParseVFSList(DWORD typeCode, wchar_t* line, DWORD capacity);
  BOOL ParseChunkList(wchar_t* line, DWORD capacity);
  void GetFileList(CheckListFileTable& out) const { out = m_fileTable; }
  // The same without a copy: the reader's table is handed over and emptied.
  void TakeFileList(CheckListFileTable& out) {
    out.clear();
    out.swap(m_fileTable);
  }
  // May be called from another thread: the read stops before its next line.
  void SetExitFlag();

  // File-entry lines of the last read that were refused because the text-file
  // component had to cut them (their path would not be whole).
  DWORD RefusedEntries() const { return m_dwRefusedEntries; }
  // True when the last read stopped at kMaxCheckListRecords file entries.
  bool TooLarge() const { return m_bTooLarge; }

 private:
  // Next line, trimmed of spaces; false at the end of the file. `cut` tells
  // whether the line was longer than the buffer.
  bool ReadLine(wchar_t* line, bool& cut);
  void StoreFileEntry(wchar_t* line, DWORD entriesBefore, HWND progressWindow);
  // Stores one sub-list line (four quoted pieces, two trailing words);
  // answers the path to show as progress, null when the line is unusable.
  using SubListStore = const wchar_t* (CParseList::*)(wchar_t** pieces, wchar_t** words);
  // Reads sub-list lines up to a line beginning with "[" (handed back in
  // `line`, nonzero), the end of the file or the exit flag (zero).
  BOOL ReadSubList(wchar_t* line, DWORD capacity, SubListStore store);
  const wchar_t* StoreVfsEntry(wchar_t** pieces, wchar_t** words);
  const wchar_t* StoreChunkEntry(wchar_t** pieces, wchar_t** words);

  TBrisaPtr<ITextFile, 1> m_textFile;
  std::atomic<BOOL> m_bExit{FALSE};
  std::multimap<std::wstring, CheckListChunkEntry> m_chunkTable;
  std::map<std::wstring, CheckListVfsEntry> m_vfsTable;
  std::map<std::wstring, DWORD> m_vfsTypeTable;
  CheckListFileTable m_fileTable;
  DWORD m_dwRefusedEntries = 0;
  bool m_bTooLarge = false;
  DWORD m_dwSubListType = 0;  // type code of the VFS sub-list being read
};

}  // namespace Brisa
