#pragma once
// Reader of one section of a quoted check list:
//   "path" md5 size flag
// with optional sub-lists of archive members ("..._VFSList") and of file
// chunks ("..._ChunkList"). The fixer and the freshness check use the file
// table; the VFS and chunk tables are filled and kept by the reader.
#include <windows.h>

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/BrisaPtr.h"
#include "gamefixer/CheckList.h"
#include "framework/Log.h"
#include "interfaces/ITextFile.h"
#include "util/FileOperator.h"
#include "util/StringManipulate.h"

namespace Brisa {

// One entry of the file table. The texts point into the table's own
// storage and stay valid while the table lives (and is not cleared).
struct CheckListFileEntry {
  std::wstring_view szMd5;  // lower-cased A-Z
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

// The file table: one entry per path, ordered by path (UTF-16 code units,
// case-sensitive). A list has hundreds of thousands of lines, so the texts
// are kept in large blocks beside a small record per path rather than in a
// tree node and two strings each (whose allocations and scattered
// comparisons were most of the time a read took): lines are added in file
// order and the table is sorted once, when the read ends.
class CheckListFileTable {
 public:
  using value_type = std::pair<std::wstring_view, CheckListFileEntry>;
  using const_iterator = IndexIterator<CheckListFileTable>;

  CheckListFileTable() = default;
  CheckListFileTable(const CheckListFileTable& other) { *this = other; }
  CheckListFileTable& operator=(const CheckListFileTable& other);
  CheckListFileTable(CheckListFileTable&&) noexcept = default;
  CheckListFileTable& operator=(CheckListFileTable&&) noexcept = default;
  void swap(CheckListFileTable& other) noexcept;

  size_t size() const { return m_records.size(); }
  bool empty() const { return m_records.empty(); }
  void clear();
  value_type operator[](size_t index) const;
  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const { return const_iterator(this, size()); }

  // Adds a line's entry (the texts are copied); the order is restored by Sort.
  void Add(std::wstring_view path, std::wstring_view md5, DWORD size, DWORD flag);
  // Orders the entries by path; of a path added more than once the last stays.
  void Sort();
  // With the table sorted: replaces the entry of `path` and answers true,
  // or answers false when the table holds no such path.
  bool Replace(std::wstring_view path, std::wstring_view md5, DWORD size, DWORD flag);

 private:
  struct Record {
    const wchar_t* path;
    const wchar_t* md5;
    WORD pathChars;
    WORD md5Chars;
    DWORD size;
    DWORD flag;
    unsigned long long key;  // the sort's: four code units of the path
  };
  static constexpr size_t kBlockChars = 512 * 1024;

  const wchar_t* Store(std::wstring_view text);
  static std::wstring_view PathOf(const Record& record) { return {record.path, record.pathChars}; }
  // Code-unit order of the paths, which agree before `from`.
  static bool PathLess(const Record& a, const Record& b, size_t from = 0);

  std::vector<Record> m_records;
  std::vector<std::unique_ptr<wchar_t[]>> m_blocks;
  size_t m_lastBlockUsed = kBlockChars;
  bool m_sorted = true;
};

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
  CheckListFileTable m_fileTable;  // in file order while reading, sorted at the end
  DWORD m_dwRefusedEntries = 0;
  bool m_bTooLarge = false;
  DWORD m_dwSubListType = 0;  // type code of the VFS sub-list being read
};

}  // namespace Brisa
