/*
 * Turns the bytes of a check list into file entries and compares those entries with the files on
 * disk. Reading keeps only entries whose path stays below the client folder; the comparison then
 * looks at size first and at the MD5 only where the entry asks for it. Both hash functions go
 * through the factory's MD5 component and report failure as an empty string. No state is kept
 * between calls.
 */
#include "ClientCheck.h"

#include <cwctype>

#include "interfaces/IMD5Hash.h"
#include "util/PathFunctions.h"

// Declared at global scope with C linkage, which is why Md5Component calls it with a leading "::".
extern "C" Brisa::IComponent* CreateComponent(DWORD componentId, DWORD creatorId);

namespace BrisaFactory {

namespace {

// The whole buffer, zero bytes included (util's AnsiToWide ends at the first
// one): a list is never read shorter than it is.
std::wstring AnsiToWide(const std::string& text) {
  if (text.empty()) return std::wstring();
  // The first call only measures. With an explicit byte count no terminator is added to the
  // length, and a failed conversion ends as an empty string.
  int length = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(length > 0 ? length : 0), L'\0');
  if (length > 0) MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), &wide[0], length);
  return wide;
}

// Carriage returns are trimmed as well, because the list is split at line feeds only.
std::wstring Trim(const std::wstring& text) {
  size_t begin = text.find_first_not_of(L" \t\r");
  if (begin == std::wstring::npos) return std::wstring();
  size_t end = text.find_last_not_of(L" \t\r");
  return text.substr(begin, end - begin + 1);
}

std::wstring Lower(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
  return text;
}

// Empty parts are kept: "a||b" gives "a", "" and "b", and an empty text gives one empty part.
// ClientRelativePath relies on this to notice doubled or trailing separators.
std::vector<std::wstring> SplitAt(const std::wstring& text, wchar_t separator) {
  std::vector<std::wstring> parts;
  size_t start = 0;
  for (;;) {
    size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start));
    if (end == std::wstring::npos) return parts;
    start = end + 1;
  }
}

// The path below the client folder, or empty when it would leave it.
std::wstring ClientRelativePath(const std::wstring& listPath) {
  std::wstring path = Brisa::ReplaceSeparators(listPath, L'\\');
  size_t first = path.find(L'\\');
  // The first folder of a list path is dropped: "client\bin\a.exe" becomes "bin\a.exe". A bare
  // file name is kept whole.
  if (first != std::wstring::npos) path = path.substr(first + 1);
  // A colon would name a drive or a file stream, and a leading separator would make the path
  // absolute.
  if (path.empty() || path[0] == L'\\' || path.find(L':') != std::wstring::npos) return std::wstring();
  for (const std::wstring& part : SplitAt(path, L'\\'))
    if (part.empty() || part == L"." || part == L"..") return std::wstring();
  return path;
}

std::wstring Hex(const BYTE* digest) {
  static const wchar_t kDigits[] = L"0123456789abcdef";
  std::wstring text;
  for (DWORD i = 0; i < Brisa::kMD5DigestSize; ++i) {
    text += kDigits[digest[i] >> 4];
    text += kDigits[digest[i] & 15];
  }
  return text;
}

// The factory's own MD5 component, released after one use.
class Md5Component {
 public:
  Md5Component() : m_md5(static_cast<Brisa::IMD5Hash*>(::CreateComponent(Brisa::IMD5Hash::kComponentId, 0))) {}
  ~Md5Component() {
    if (m_md5 != nullptr) m_md5->Release(FALSE);
  }
  // A copy would release the same component a second time.
  Md5Component(const Md5Component&) = delete;
  Md5Component& operator=(const Md5Component&) = delete;
  Brisa::IMD5Hash* operator->() const { return m_md5; }
  explicit operator bool() const { return m_md5 != nullptr; }

 private:
  Brisa::IMD5Hash* m_md5;
};

}  // namespace

// An unreadable file gives an empty string, which equals no 32-digit hash.
std::wstring FileMd5Hex(const std::wstring& path) {
  Md5Component md5;
  BYTE digest[Brisa::kMD5DigestSize];
  if (!md5 || md5->HashFile(digest, path.c_str()) != ERROR_SUCCESS) return std::wstring();
  return Hex(digest);
}

std::wstring DataMd5Hex(const std::string& bytes) {
  Md5Component md5;
  BYTE digest[Brisa::kMD5DigestSize];
  if (!md5 || md5->HashData(bytes.data(), static_cast<DWORD>(bytes.size()), digest) != ERROR_SUCCESS)
    return std::wstring();
  return Hex(digest);
}

std::vector<ClientFileEntry> ReadClientFileList(const std::string& listBytes) {
  std::vector<ClientFileEntry> entries;
  bool inFiles = false;
  for (const std::wstring& rawLine : SplitAt(AnsiToWide(listBytes), L'\n')) {
    const std::wstring line = Trim(rawLine);
    if (line.empty()) continue;
    // Any section header switches reading on or off, so lines before the first header or under
    // another section are ignored.
    if (line[0] == L'[') {
      inFiles = Lower(line) == L"[full_check_files]";
      continue;
    }
    if (!inFiles) continue;
    // Empty fields are dropped, as the fixer reads the list.
    std::vector<std::wstring> fields;
    // "client\a.exe||<md5>|10" therefore still reads as path, hash and size.
    for (const std::wstring& field : SplitAt(line, L'|'))
      if (!field.empty()) fields.push_back(field);
    if (fields.size() < 3) continue;
    ClientFileEntry entry;
    entry.relativePath = ClientRelativePath(Trim(fields[0]));
    // A line with a refused path is skipped, so it is never reported as broken.
    if (entry.relativePath.empty()) continue;
    entry.md5 = Lower(Trim(fields[1]));
    // Text that doesn't begin with a number gives size 0.
    entry.size = _wcstoui64(fields[2].c_str(), nullptr, 10);
    entry.sizeOnly = fields.size() > 3 && _wtoi(fields[3].c_str()) != 0;
    entries.push_back(entry);
  }
  return entries;
}

// Returns the relative paths in list order; a path listed twice can appear twice.
std::vector<std::wstring> FindBrokenClientFiles(const std::wstring& clientFolder,
                                                const std::vector<ClientFileEntry>& entries) {
  std::vector<std::wstring> broken;
  for (const ClientFileEntry& entry : entries) {
    const std::wstring path = clientFolder + L"\\" + entry.relativePath;
    WIN32_FILE_ATTRIBUTE_DATA data;
    // The order matters: data is filled only when the call succeeds, so the later tests must not
    // run without it. The size joins two halves: high 1 and low 5 make 4294967301.
    bool intact = GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) &&
                  !(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                  ((static_cast<ULONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow) == entry.size;
    // Hashing reads the whole file, so it is left out when the size already differs. Both hashes
    // are lower case here, which lets a plain comparison do.
    if (intact && !entry.sizeOnly) intact = FileMd5Hex(path) == entry.md5;
    if (!intact) broken.push_back(entry.relativePath);
  }
  return broken;
}

}  // namespace BrisaFactory
