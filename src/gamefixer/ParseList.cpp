#include "gamefixer/ParseList.h"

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
  cut = wcslen(line) >= kLineChars - 1 && lengthInFile > kLineChars - 1;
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

  CheckListFileEntry entry;
  ToLowerAscii(words[0]);
  entry.szMd5 = words[0];
  entry.dwSize = wordCount >= 2 ? ParseListNumber(words[1]) : 0;
  entry.dwFlag = wordCount >= 3 ? ParseListNumber(words[2]) : 0;
  // One search serves both the replacement of a repeated path and the
  // insertion of a new one.
  std::wstring path(pieces[0]);
  auto stored = m_fileTable.lower_bound(path);
  if (stored != m_fileTable.end() && stored->first == path) {
    stored->second = std::move(entry);
  } else if (m_fileTable.size() >= kMaxCheckListRecords) {
    // A list this long is refused whole by its user; reading on would only
    // hold more of it.
    m_bTooLarge = true;
    m_bExit = TRUE;
    return;
  } else {
    m_fileTable.emplace_hint(stored, std::move(path), std::move(entry));
  }
  if (entriesBefore % 10 == 0) PostCheckListProgress(progressWindow, pieces[0]);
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
  m_vfsTable.clear();
  m_vfsTypeTable.clear();
  LogTrace(L"[CParseList::ParseVFSList]start");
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
  if (m_vfsTypeTable.emplace(entry.szArchive, m_dwSubListType).second)
    LogError(L"[CParseList::GetVFSList]Add VFS TypeCheck %s", entry.szArchive);
  auto stored = m_vfsTable.insert_or_assign(std::wstring(entry.szArchive) + L":::" + inner, entry);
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
  entry.dwStart = bounds >= 1 ? static_cast<DWORD>(TrimToInt(range[0])) : 0;
  entry.dwEnd = bounds >= 2 ? static_cast<DWORD>(TrimToInt(range[1])) : 0;
  return m_chunkTable.emplace(pieces[0], entry)->first.c_str();
}

}  // namespace Brisa
