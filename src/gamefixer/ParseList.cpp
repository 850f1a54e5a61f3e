#include "gamefixer/ParseList.h"

#include <algorithm>
#include <cwchar>

#include "gamefixer/CheckList.h"
#include "gamefixer/CheckListProgress.h"
#include "util/FixedBuffer.h"

namespace Brisa {
namespace {

enum class SubList { kNone, kVfs, kChunk };

// Whether the line names a sub-list ("_VFSList" anywhere in it, ignoring the
// case of A-Z, else "_ChunkList"). Every file line is asked, so the text is
// scanned once, from each underscore.
SubList SubListOf(const wchar_t* line) {
  // The end of the line matches no pattern character, so the comparison stops there and never
  // reads past it.
  auto matchesAt = [](const wchar_t* at, const wchar_t* lowerPattern) {
    for (; *lowerPattern != L'\0'; ++at, ++lowerPattern) {
      wchar_t c = *at;
      if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
      if (c != *lowerPattern) return false;
    }
    return true;
  };
  bool chunk = false;
  for (const wchar_t* at = wcschr(line, L'_'); at != nullptr; at = wcschr(at + 1, L'_')) {
    // A VFS match decides at once, while a chunk match is only remembered: "[a_ChunkList_VFSList]"
    // is a VFS sub-list.
    if (matchesAt(at, L"_vfslist")) return SubList::kVfs;
    if (!chunk && matchesAt(at, L"_chunklist")) chunk = true;
  }
  return chunk ? SubList::kChunk : SubList::kNone;
}

}  // namespace

CParseList::CParseList() = default;
CParseList::~CParseList() = default;

void CParseList::SetExitFlag() {
  LogTrace(L"[CParseList::SetExitFlag]");
  m_bExit = TRUE;
}

bool CParseList::ReadLine(wchar_t* line, bool& cut) {
  DWORD lengthInFile = 0;
  line[0] = L'\0';
  if (!m_textFile->ReadLine(line, kLineChars, &lengthInFile)) return false;
  line[kLineChars - 1] = L'\0';
  // A line that fills the buffer and was longer in the file has been cut.
  cut = lengthInFile > kLineChars - 1 && wcslen(line) >= kLineChars - 1;
  TrimSpaces(line, line, kLineChars);
  return true;
}

void CParseList::ParseCheckList(const wchar_t* folder, const wchar_t* fileName, const wchar_t* sectionKey,
                                DWORD typeCode) {
  m_bExit = FALSE;
  m_chunkTable.clear();
  m_vfsTable.clear();
  m_vfsTypeTable.clear();
  m_fileTable.clear();
  m_dwRefusedEntries = 0;
  m_bTooLarge = false;
  HWND progressWindow = FindCheckListProgressWindow();
  if (!m_textFile) {
    PostCheckListEnd(progressWindow);
    return;
  }

  std::wstring path = std::wstring(folder ? folder : L"") + L"\\" + (fileName ? fileName : L"");
  LogTrace(L"[CParseList::ParseCheckList] Star to parse check.lst");
  // A path that does not fit 259 characters is refused rather than cut.
  const bool opened = path.size() < MAX_PATH && m_textFile->Open(path.c_str());
  if (!opened) LogError(L"[CParseList::ParseCheckList]_Error to open file list %s", path.c_str());

  wchar_t line[kLineChars];
  bool cut = false;
  bool haveLine = opened && ReadLine(line, cut);
  bool inSection = false;
  DWORD entryLines = 0;
  while (haveLine && !m_bExit) {
    if (!inSection) {
      if (EqualsTrimmedNoCase(line, sectionKey)) {
        LogTrace(L"[CParseList::ParseCheckList]find key %s", sectionKey);
        inSection = true;
      }
    } else if (const SubList subList = SubListOf(line); subList == SubList::kVfs) {
      if (!ParseVFSList(typeCode, line, kLineChars)) break;
      cut = false;
      continue;  // the line that ended the sub-list
    } else if (subList == SubList::kChunk) {
      if (!ParseChunkList(line, kLineChars)) break;
      cut = false;
      continue;
    } else if (line[0] == L'[') {
      break;
    } else if (line[0] != L'\0') {
      const DWORD entriesBefore = entryLines++;
      if (cut) {
        ++m_dwRefusedEntries;
        LogError(L"[CParseList::ParseCheckList]line too long, entry refused: %.64s", line);
      } else {
        StoreFileEntry(line, entriesBefore, progressWindow);
      }
    }
    haveLine = ReadLine(line, cut);
  }

  m_fileTable.Sort();
  LogTrace(L"[CParseList::ParseCheckList] over to parse file");
  m_textFile->Close();
  PostCheckListEnd(progressWindow);
}

void CParseList::StoreFileEntry(wchar_t* line, DWORD entriesBefore, HWND progressWindow) {
  // Four slots: a fourth piece tells a line of more than three pieces.
  wchar_t* pieces[4] = {};
  const int pieceCount = SplitText(line, L"\"", pieces, 4, FALSE);
  if (pieceCount != 2 && pieceCount != 3) return;
  wchar_t* words[12] = {};
  const int wordCount = SplitText(pieces[1], L" ", words, 12, FALSE);
  if (wordCount == 0) return;  // no digest text

  ToLowerAscii(words[0]);
  const DWORD size = wordCount >= 2 ? ParseListNumber(words[1]) : 0;
  const DWORD flag = wordCount >= 3 ? ParseListNumber(words[2]) : 0;
  // At the bound the repeated paths are merged (they count once), and only
  // a line for a path already held may follow: a list this long is refused
  // whole by its user, and reading on would only hold more of it.
  if (m_fileTable.size() >= kMaxCheckListRecords) m_fileTable.Sort();
  if (m_fileTable.size() < kMaxCheckListRecords) {
    m_fileTable.Add(pieces[0], words[0], size, flag);
  } else if (!m_fileTable.Replace(pieces[0], words[0], size, flag)) {
    m_bTooLarge = true;
    m_bExit = TRUE;
    return;
  }
  if (entriesBefore % 10 == 0) PostCheckListProgress(progressWindow, pieces[0]);
}

CheckListFileTable& CheckListFileTable::operator=(const CheckListFileTable& other) {
  if (this == &other) return *this;
  clear();
  for (const Record& record : other.m_records)
    Add(PathOf(record), {record.md5, record.md5Chars}, record.size, record.flag);
  m_sorted = other.m_sorted;
  return *this;
}

void CheckListFileTable::swap(CheckListFileTable& other) noexcept {
  m_records.swap(other.m_records);
  m_blocks.swap(other.m_blocks);
  std::swap(m_lastBlockUsed, other.m_lastBlockUsed);
  std::swap(m_sorted, other.m_sorted);
}

void CheckListFileTable::clear() {
  m_records.clear();
  m_blocks.clear();
  m_lastBlockUsed = kBlockChars;
  m_sorted = true;
}

CheckListFileTable::value_type CheckListFileTable::operator[](size_t index) const {
  const Record& record = m_records[index];
  return {PathOf(record), CheckListFileEntry{{record.md5, record.md5Chars}, record.size, record.flag}};
}

// Each text is stored with a terminating NUL, so that it can be handed on
// as a C string too. A line is far shorter than a block.
const wchar_t* CheckListFileTable::Store(std::wstring_view text) {
  const size_t chars = text.size() + 1;
  if (m_lastBlockUsed + chars > kBlockChars) {
    m_blocks.push_back(std::make_unique<wchar_t[]>(std::max(kBlockChars, chars)));
    m_lastBlockUsed = 0;
  }
  wchar_t* stored = m_blocks.back().get() + m_lastBlockUsed;
  wmemcpy(stored, text.data(), text.size());
  stored[text.size()] = L'\0';
  m_lastBlockUsed += chars;
  return stored;
}

void CheckListFileTable::Add(std::wstring_view path, std::wstring_view md5, DWORD size, DWORD flag) {
  const wchar_t* storedPath = Store(path);
  const wchar_t* storedMd5 = Store(md5);
  m_records.push_back({storedPath, storedMd5, static_cast<WORD>(path.size()), static_cast<WORD>(md5.size()), size,
                       flag, 0});
  m_sorted = m_records.size() < 2 || (m_sorted && PathLess(m_records[m_records.size() - 2], m_records.back()));
}

// Code-unit order, compared in place (a call to the C runtime's wmemcmp for
// every comparison was a good part of the sort).
bool CheckListFileTable::PathLess(const Record& a, const Record& b, size_t from) {
  const size_t common = a.pathChars < b.pathChars ? a.pathChars : b.pathChars;
  for (size_t i = from; i < common; ++i)
    if (a.path[i] != b.path[i]) return a.path[i] < b.path[i];
  return a.pathChars < b.pathChars;
}

void CheckListFileTable::Sort() {
  if (m_sorted) return;
  m_sorted = true;
  // Paths of a list share a long beginning ("data\\..."): the four code
  // units after the part all of them share decide most comparisons as one
  // integer, and only equal keys compare the texts.
  size_t shared = m_records.empty() ? 0 : m_records[0].pathChars;
  for (const Record& record : m_records) {
    size_t same = 0;
    while (same < shared && same < record.pathChars && record.path[same] == m_records[0].path[same]) ++same;
    shared = same;
  }
  for (Record& record : m_records) {
    record.key = 0;
    for (size_t i = shared; i < shared + 4; ++i)
      record.key = (record.key << 16) | (i < record.pathChars ? record.path[i] : 0);
  }
  // Equal keys: the texts agree up to the key's end (or are equal).
  const size_t from = shared + 4;
  std::stable_sort(m_records.begin(), m_records.end(), [from](const Record& a, const Record& b) {
    return a.key != b.key ? a.key < b.key : PathLess(a, b, from);
  });
  // Of equal paths (now side by side, in the order they were added) the last stays.
  size_t kept = 0;
  for (size_t i = 0; i < m_records.size(); ++i) {
    if (i + 1 < m_records.size() && PathOf(m_records[i + 1]) == PathOf(m_records[i])) continue;
    m_records[kept++] = m_records[i];
  }
  m_records.resize(kept);
}

bool CheckListFileTable::Replace(std::wstring_view path, std::wstring_view md5, DWORD size, DWORD flag) {
  auto held = std::lower_bound(m_records.begin(), m_records.end(), path,
                               [](const Record& record, std::wstring_view key) { return PathOf(record) < key; });
  if (held == m_records.end() || PathOf(*held) != path) return false;
  held->md5 = Store(md5);
  held->md5Chars = static_cast<WORD>(md5.size());
  held->size = size;
  held->flag = flag;
  return true;
}

BOOL CParseList::ReadSubList(wchar_t* line, DWORD capacity, SubListStore store) {
  HWND progressWindow = FindCheckListProgressWindow();
  BOOL handedBack = FALSE;
  DWORD fourPieceLines = 0;
  int stored = 0;
  wchar_t text[kLineChars];
  bool cut = false;
  while (!m_bExit && ReadLine(text, cut)) {
    if (text[0] == L'[') {
      if (CopyIfFitsElseUntouched(line, capacity, text)) handedBack = TRUE;
      break;
    }
    if (cut || text[0] == L'\0') continue;
    // Five slots: a fifth piece tells a line of more than four.
    wchar_t* pieces[5] = {};
    if (SplitText(text, L"\"", pieces, 5, FALSE) != 4) continue;
    const DWORD linesBefore = fourPieceLines++;
    wchar_t* words[3] = {};
    if (SplitText(pieces[3], L" ", words, 3, FALSE) != 2) continue;
    const wchar_t* progressPath = (this->*store)(pieces, words);
    if (progressPath == nullptr) continue;
    LogTrace(L"[CParseList::GetVFSList] dwFileCount=%d", ++stored);
    if (linesBefore % 10 == 0) PostCheckListProgress(progressWindow, progressPath);
  }
  return handedBack;
}

BOOL CParseList::ParseVFSList(DWORD typeCode, wchar_t* line, DWORD capacity) {
  // A second VFS sub-list in the same section therefore replaces the first instead of adding to
  // it.
  m_vfsTable.clear();
  m_vfsTypeTable.clear();
  LogTrace(L"[CParseList::ParseVFSList]start");
  // Kept in a member because the store methods receive only the pieces and words of a line.
  m_dwSubListType = typeCode;
  BOOL handedBack = ReadSubList(line, capacity, &CParseList::StoreVfsEntry);
  LogTrace(L"[CParseList::ParseVFSList]out size=%d", static_cast<int>(m_vfsTable.size()));
  return handedBack;
}

// "archive" "inner path" md5 size
const wchar_t* CParseList::StoreVfsEntry(wchar_t** pieces, wchar_t** words) {
  CheckListVfsEntry entry = {};
  wchar_t inner[kSubListFieldChars];
  if (TrimSpaces(pieces[0], entry.szArchive, kSubListFieldChars) == 0 ||
      TrimSpaces(pieces[2], inner, kSubListFieldChars) == 0 || !CopyIfFitsElseUntouched(entry.szMd5, words[0]))
    return nullptr;
  ToLowerAscii(entry.szMd5);
  entry.dwSize = static_cast<DWORD>(TrimToInt(words[1]));
  // The first type stored for an archive stays, and the message is logged once per archive, not
  // once per member.
  if (m_vfsTypeTable.emplace(entry.szArchive, m_dwSubListType).second)
    LogError(L"[CParseList::GetVFSList]Add VFS TypeCheck %s", entry.szArchive);
  // Archive a.vfs with member in.txt gets the key a.vfs:::in.txt; a repeated pair overwrites the
  // earlier entry.
  auto stored = m_vfsTable.insert_or_assign(std::wstring(entry.szArchive) + L":::" + inner, entry);
  // Points into the map's node, which outlives this call, unlike the local entry.
  return stored.first->second.szArchive;
}

BOOL CParseList::ParseChunkList(wchar_t* line, DWORD capacity) {
  m_chunkTable.clear();
  LogTrace(L"[CParseList::ParseChunkList]");
  BOOL handedBack = ReadSubList(line, capacity, &CParseList::StoreChunkEntry);
  LogTrace(L"[CParseList::ParseChunkList]out size=%d", static_cast<int>(m_chunkTable.size()));
  return handedBack;
}

// "path" "chunk name" md5 start-end
const wchar_t* CParseList::StoreChunkEntry(wchar_t** pieces, wchar_t** words) {
  CheckListChunkEntry entry = {};
  if (!CopyIfFitsElseUntouched(entry.szChunk, pieces[2]) || !CopyIfFitsElseUntouched(entry.szMd5, words[0])) return nullptr;
  ToLowerAscii(entry.szMd5);
  wchar_t* range[2] = {};
  const int bounds = SplitText(words[1], L"-", range, 2, FALSE);
  // "0-1023" gives start 0 and end 1023; a single number gives only the start and leaves the end
  // at 0.
  entry.dwStart = bounds >= 1 ? static_cast<DWORD>(TrimToInt(range[0])) : 0;
  entry.dwEnd = bounds >= 2 ? static_cast<DWORD>(TrimToInt(range[1])) : 0;
  // A multimap, since one path can have many chunks; repeated lines are all kept.
  return m_chunkTable.emplace(pieces[0], entry)->first.c_str();
}

}  // namespace Brisa
