#include "gamefixer/PipeCheckList.h"

#include <windows.h>

#include <cwchar>

#include "framework/Log.h"
#include "util/EmptyClass.h"
#include "util/PathFunctions.h"
#include "util/ScopedHandle.h"
#include "util/StringManipulate.h"

namespace Brisa {

class GameFixer;

namespace {

using Log = TLogHelp<GameFixer, 1>;

enum class Section { kNone, kInfo, kFast, kFull, kPathEscape };

constexpr size_t kMaxRecordLineChars = 779;
constexpr int kRecordFields = 4;

constexpr DWORD kReadBlockBytes = 1 << 20;

// The file in blocks of whole lines, each converted from the ANSI code page
// on its own. An LF byte is never part of a double-byte character, so the
// lines split the same way as when the whole file is converted at once,
// while only one block is held at a time. NULs are kept for the caller.
class AnsiLineBlocks {
 public:
  explicit AnsiLineBlocks(const std::wstring& path)
      : m_file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_SEQUENTIAL_SCAN, nullptr)) {}

  bool ok() const { return m_file.valid(); }

  // The next block of text, ending with a whole line (or the file's end);
  // false at the end of the file or on a read error.
  bool Next(std::wstring& text) {
    text.clear();
    while (!m_ended) {
      const size_t kept = m_bytes.size();
      m_bytes.resize(kept + kReadBlockBytes);
      DWORD got = 0;
      if (!::ReadFile(m_file.get(), &m_bytes[kept], kReadBlockBytes, &got, nullptr)) got = 0;
      m_bytes.resize(kept + got);
      if (got == 0) m_ended = true;
      const size_t lastLf = m_bytes.rfind('\n');
      if (m_ended || lastLf != std::string::npos) {
        const size_t take = m_ended ? m_bytes.size() : lastLf + 1;
        Convert(m_bytes.data(), take, text);
        m_bytes.erase(0, take);
        if (!text.empty()) return true;
      }
    }
    return false;
  }

 private:
  static void Convert(const char* bytes, size_t size, std::wstring& text) {
    if (size == 0) return;
    const int needed = MultiByteToWideChar(CP_ACP, 0, bytes, static_cast<int>(size), nullptr, 0);
    if (needed <= 0) return;
    text.resize(static_cast<size_t>(needed));
    MultiByteToWideChar(CP_ACP, 0, bytes, static_cast<int>(size), &text[0], needed);
  }

  ScopedHandle m_file;
  std::string m_bytes;  // read but not yet converted: the start of an unfinished line
  bool m_ended = false;
};

Section HeaderSection(const wchar_t* line, size_t length) {
  static const struct {
    const wchar_t* header;
    size_t length;
    Section section;
  } kHeaders[] = {{L"[info]", 6, Section::kInfo},
                  {L"[fast_check_files]", 18, Section::kFast},
                  {L"[full_check_files]", 18, Section::kFull},
                  {L"[PathEscape]", 12, Section::kPathEscape}};
  if (length == 0 || line[0] != L'[') return Section::kNone;
  for (const auto& entry : kHeaders)
    if (length == entry.length && _wcsnicmp(line, entry.header, length) == 0) return entry.section;
  return Section::kNone;
}

bool IsSpaceOrTab(wchar_t c) { return c == L' ' || c == L'\t'; }

// The line without leading and trailing spaces and tabs, then without one
// trailing separator when more than one character is left.
void TrimLine(const wchar_t*& text, size_t& length) {
  while (length > 0 && IsSpaceOrTab(*text)) ++text, --length;
  while (length > 0 && IsSpaceOrTab(text[length - 1])) --length;
  if (length > 1 && (text[length - 1] == L'\\' || text[length - 1] == L'/')) --length;
}

// One "path|md5|size|sizeOnly" line; empty fields are dropped, so the
// fields behind a missing one move forward.
void AddRecordLine(const wchar_t* line, size_t length, unsigned lineNumber, CheckFileList& list, size_t* records) {
  if (++*records > kMaxCheckListRecords) throw CheckListTooLarge();
  wchar_t text[kMaxRecordLineChars + 1];
  if (length > kMaxRecordLineChars) length = kMaxRecordLineChars;
  wmemcpy(text, line, length);
  text[length] = L'\0';
  wchar_t* fields[kRecordFields] = {};
  const int count = EmptyClass::SplitText(text, L"|", fields, kRecordFields, FALSE);
  const wchar_t* path = count >= 1 ? fields[0] : L"";
  const size_t pathLength = wcslen(path);
  if (pathLength >= kCheckPathChars)
    Log::LogError(L"[E][GameFixer::ParseCheckList]ERROR_PATH_TOO_LONG, line: %u", lineNumber);
  const wchar_t* md5 = count >= 2 ? fields[1] : L"";
  list.Add(path, pathLength, md5, wcslen(md5), count >= 3 ? ParseListNumber(fields[2]) : 0,
           count >= 4 ? ParseListNumber(fields[3]) : 0);
}

// Calls visit(text, length) for each line of a block: the text up to each
// LF, without the CR of a CRLF pair and ending at its first NUL, as a C
// string would; a last line without LF counts too.
template <typename Visit>
void ForEachLine(const std::wstring& content, Visit visit) {
  size_t start = 0;
  while (start < content.size()) {
    size_t end = content.find(L'\n', start);
    if (end == std::wstring::npos) end = content.size();
    size_t length = end - start;
    if (length > 0 && content[start + length - 1] == L'\r') --length;
    const wchar_t* text = content.data() + start;
    if (const wchar_t* nul = wmemchr(text, L'\0', length)) length = static_cast<size_t>(nul - text);
    visit(text, length);
    start = end + 1;
  }
}

// "key=value": a one-character key, or "blank" for a single space.
void ParseEscapeLine(const std::wstring& line, PathEscapeTable& pathEscapes) {
  size_t equals = line.find(L'=');
  if (equals == std::wstring::npos || equals == 0) return;
  std::wstring key = line.substr(0, equals);
  std::wstring value = line.substr(equals + 1);
  if (key == L"blank") key = L" ";
  if (key.size() != 1 || value.empty()) return;
  pathEscapes[key] = value;
}

}  // namespace

void ReadPipeCheckList(const std::wstring& checkListFile, CheckFileList& fastList, CheckFileList& fullList,
                       std::wstring& version, PathEscapeTable& pathEscapes) {
  Log::LogTrace(L"[T][GameFixer::ParseCheckList] checkListFile: %s", checkListFile.c_str());
  fastList.clear();
  fullList.clear();
  version.clear();
  pathEscapes.clear();

  AnsiLineBlocks file(checkListFile);
  if (!file.ok()) return;
  std::wstring block;
  Section section = Section::kNone;
  unsigned lineNumber = 0;
  size_t records = 0;
  while (file.Next(block)) {
    ForEachLine(block, [&](const wchar_t* text, size_t length) {
      ++lineNumber;
      TrimLine(text, length);
      if (length == 0) return;
      if (const Section header = HeaderSection(text, length); header != Section::kNone) {
        section = header;
        return;
      }
      switch (section) {
        case Section::kNone:
          break;
        case Section::kInfo:
          if (length >= 4 && _wcsnicmp(text, L"ver=", 4) == 0) version.assign(text + 4, length - 4);
          break;
        case Section::kFast:
          AddRecordLine(text, length, lineNumber, fastList, &records);
          break;
        case Section::kFull:
          AddRecordLine(text, length, lineNumber, fullList, &records);
          break;
        case Section::kPathEscape:
          ParseEscapeLine(std::wstring(text, length), pathEscapes);
          break;
      }
    });
  }
}

}  // namespace Brisa
