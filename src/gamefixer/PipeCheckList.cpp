#include "gamefixer/PipeCheckList.h"

#include <windows.h>

#include <cwchar>

#include "framework/Log.h"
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

// A file opened for reading.
class FileReader {
 public:
  explicit FileReader(const std::wstring& path)
      : m_file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_SEQUENTIAL_SCAN, nullptr)) {}

  bool ok() const { return m_file.valid(); }

  // The whole file; false when it cannot be read.
  bool ReadAll(std::string& out) const {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(m_file.get(), &size) || size.QuadPart > 0x7FFFFFFF) return false;
    out.resize(static_cast<size_t>(size.QuadPart));
    size_t done = 0;
    while (done < out.size()) {
      DWORD got = 0;
      DWORD want = static_cast<DWORD>(out.size() - done < (1u << 20) ? out.size() - done : (1u << 20));
      if (!::ReadFile(m_file.get(), &out[done], want, &got, nullptr)) return false;
      if (got == 0) break;
      done += got;
    }
    out.resize(done);
    return true;
  }

 private:
  ScopedHandle m_file;
};

// The whole file from the ANSI code page in one conversion. An LF byte is
// never part of a double-byte character, so the lines split the same way as
// when each line is converted on its own; NULs are kept for the caller.
std::wstring AnsiFileText(const std::string& bytes) {
  if (bytes.empty()) return std::wstring();
  const int size = static_cast<int>(bytes.size());
  const int needed = MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, nullptr, 0);
  if (needed <= 0) return std::wstring();
  std::wstring text(static_cast<size_t>(needed), L'\0');
  MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, &text[0], needed);
  return text;
}

Section HeaderSection(const std::wstring& line) {
  static const struct {
    const wchar_t* header;
    Section section;
  } kHeaders[] = {{L"[info]", Section::kInfo},
                  {L"[fast_check_files]", Section::kFast},
                  {L"[full_check_files]", Section::kFull},
                  {L"[PathEscape]", Section::kPathEscape}};
  for (const auto& entry : kHeaders)
    if (_wcsicmp(line.c_str(), entry.header) == 0) return entry.section;
  return Section::kNone;
}

// One "path|md5|size|sizeOnly" line; empty fields are dropped, so the
// fields behind a missing one move forward.
CheckFileInfo ParseRecordLine(const std::wstring& line, unsigned lineNumber) {
  CheckFileInfo record = {};
  std::wstring text = line.substr(0, kMaxRecordLineChars);
  wchar_t* fields[kRecordFields] = {};
  int count = StringManipulate<GameFixer>::SplitText(&text[0], L"|", fields, kRecordFields, FALSE);
  if (count >= 1 && !CopyIfFitsElseEmpty(record.szPath, fields[0]))
    Log::LogError(L"[E][GameFixer::ParseCheckList]ERROR_PATH_TOO_LONG, line: %u", lineNumber);
  if (count >= 2) CopyCut(record.szMd5, fields[1]);
  if (count >= 3) record.dwSize = ParseListNumber(fields[2]);
  if (count >= 4) record.dwSizeOnly = ParseListNumber(fields[3]);
  return record;
}

// Calls visit(text, length) for each line: the text up to each LF, without
// the CR of a CRLF pair and ending at its first NUL, as a C string would; a
// last line without LF counts too.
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

// The section a line starts, without building the line when it cannot be a
// header (headers begin with "[" once spaces and tabs are trimmed).
Section LineHeader(const wchar_t* text, size_t length) {
  size_t first = 0;
  while (first < length && (text[first] == L' ' || text[first] == L'\t')) ++first;
  if (first == length || text[first] != L'[') return Section::kNone;
  return HeaderSection(TrimPath(std::wstring(text, length)));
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

  std::wstring content;
  {
    FileReader file(checkListFile);
    std::string bytes;
    if (!file.ok() || !file.ReadAll(bytes)) return;
    content = AnsiFileText(bytes);
  }

  // Records are large fixed-width values: count them first, so that each
  // list is allocated once instead of being copied as it grows.
  size_t fastCount = 0;
  size_t fullCount = 0;
  Section section = Section::kNone;
  ForEachLine(content, [&](const wchar_t* text, size_t length) {
    if (const Section header = LineHeader(text, length); header != Section::kNone) {
      section = header;
    } else if (section == Section::kFast) {
      ++fastCount;
    } else if (section == Section::kFull) {
      ++fullCount;
    }
  });
  fastList.reserve(fastCount);
  fullList.reserve(fullCount);

  section = Section::kNone;
  unsigned lineNumber = 0;
  ForEachLine(content, [&](const wchar_t* text, size_t length) {
    ++lineNumber;
    const std::wstring line = TrimPath(std::wstring(text, length));
    if (line.empty()) return;
    if (const Section header = HeaderSection(line); header != Section::kNone) {
      section = header;
      return;
    }
    switch (section) {
      case Section::kNone:
        break;
      case Section::kInfo:
        if (_wcsnicmp(line.c_str(), L"ver=", 4) == 0) version = line.substr(4);
        break;
      case Section::kFast:
        fastList.push_back(ParseRecordLine(line, lineNumber));
        break;
      case Section::kFull:
        fullList.push_back(ParseRecordLine(line, lineNumber));
        break;
      case Section::kPathEscape:
        ParseEscapeLine(line, pathEscapes);
        break;
    }
  });
}

}  // namespace Brisa
