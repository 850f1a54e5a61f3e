// Text-file component (183): reads a whole file, decodes it once to UTF-16 and
// hands it out line by line. Encodings: UTF-8 with BOM, UTF-16LE or UTF-16BE
// with BOM, and, without a BOM, UTF-8 when the bytes are valid UTF-8, else the
// ANSI code page. Line ends are LF, CRLF or a lone CR.
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "core/FactoryLog.h"
#include "core/StandIn.h"
#include "interfaces/ITextFile.h"
#include "util/ScopedHandle.h"

namespace BrisaFactory {
namespace {

using Brisa::ScopedHandle;

// Check lists are a few megabytes; anything this large is not a text file we read.
constexpr DWORD kMaxTextFileBytes = 256u * 1024 * 1024;

bool ReadWholeFile(const wchar_t* path, std::string* bytes) {
  ScopedHandle file(CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file.valid()) return false;
  LARGE_INTEGER size;
  if (!GetFileSizeEx(file.get(), &size) || size.QuadPart > kMaxTextFileBytes) return false;
  bytes->resize(static_cast<size_t>(size.QuadPart));
  DWORD done = 0;
  while (done < bytes->size()) {
    DWORD read = 0;
    if (!ReadFile(file.get(), &(*bytes)[done], static_cast<DWORD>(bytes->size() - done), &read, nullptr)) return false;
    if (read == 0) break;
    done += read;
  }
  bytes->resize(done);
  return true;
}

// One conversion instead of a measuring pass and a converting one: UTF-8
// and the ANSI code pages never give more UTF-16 units than bytes.
bool DecodeMultiByte(UINT codePage, DWORD flags, const char* data, size_t size, std::wstring* text) {
  text->clear();
  if (size == 0) return true;
  text->resize(size);
  const int length = MultiByteToWideChar(codePage, flags, data, static_cast<int>(size), &(*text)[0],
                                         static_cast<int>(size));
  text->resize(length > 0 ? static_cast<size_t>(length) : 0);
  return length > 0;
}

void DecodeUtf16(const char* data, size_t size, bool bigEndian, std::wstring* text) {
  text->resize(size / 2);
  for (size_t i = 0; i < text->size(); ++i) {
    unsigned char first = static_cast<unsigned char>(data[2 * i]);
    unsigned char second = static_cast<unsigned char>(data[2 * i + 1]);
    (*text)[i] = static_cast<wchar_t>(bigEndian ? (first << 8) | second : (second << 8) | first);
  }
}

// Four bytes at a time: the high bit of any of them tells.
bool IsAscii(const std::string& bytes) {
  const char* data = bytes.data();
  const size_t words = bytes.size() / 4;
  uint32_t high = 0;
  for (size_t i = 0; i < words; ++i) {
    uint32_t word;
    memcpy(&word, data + 4 * i, 4);
    high |= word;
  }
  for (size_t i = words * 4; i < bytes.size(); ++i) high |= static_cast<unsigned char>(data[i]);
  return (high & 0x80808080u) == 0;
}

bool HasBom(const std::string& bytes) {
  const char* data = bytes.data();
  return (bytes.size() >= 3 && memcmp(data, "\xEF\xBB\xBF", 3) == 0) ||
         (bytes.size() >= 2 && (memcmp(data, "\xFF\xFE", 2) == 0 || memcmp(data, "\xFE\xFF", 2) == 0));
}

void Decode(const std::string& bytes, std::wstring* text) {
  const char* data = bytes.data();
  const size_t size = bytes.size();
  if (size >= 3 && memcmp(data, "\xEF\xBB\xBF", 3) == 0) {
    DecodeMultiByte(CP_UTF8, 0, data + 3, size - 3, text);
  } else if (size >= 2 && memcmp(data, "\xFF\xFE", 2) == 0) {
    DecodeUtf16(data + 2, size - 2, false, text);
  } else if (size >= 2 && memcmp(data, "\xFE\xFF", 2) == 0) {
    DecodeUtf16(data + 2, size - 2, true, text);
  } else if (!DecodeMultiByte(CP_UTF8, MB_ERR_INVALID_CHARS, data, size, text)) {
    DecodeMultiByte(CP_ACP, 0, data, size, text);
  }
}

// The next line of `text` from `*next` into the buffer (cut to capacity - 1,
// NUL-terminated) and past its line end; answers the line's whole length.
template <typename Unit>
size_t TakeLine(const Unit* text, size_t size, size_t* next, wchar_t* buffer, DWORD capacity) {
  size_t end = *next;
  while (end < size && text[end] != '\n' && text[end] != '\r') ++end;
  const size_t length = end - *next;
  const size_t copied = length < capacity - 1 ? length : capacity - 1;
  const Unit* line = text + *next;
  for (size_t i = 0; i < copied; ++i) buffer[i] = static_cast<wchar_t>(line[i]);
  buffer[copied] = L'\0';
  *next = end;
  if (*next < size && text[(*next)++] == '\r' && *next < size && text[*next] == '\n') ++*next;
  return length;
}

class TextFile final : public TStandIn<Brisa::ITextFile> {
 public:
  void TextFileReserved8() override {}
  void TextFileReserved9() override {}
  void TextFileReserved10() override {}
  void TextFileReserved11() override {}
  void TextFileReserved12() override {}
  void TextFileReserved13() override {}
  void TextFileReserved14() override {}
  void TextFileReserved15() override {}
  void TextFileReserved16() override {}
  void TextFileReserved17() override {}

  BOOL Open(const wchar_t* path) override {
    Close();
    if (path == nullptr || path[0] == L'\0') return FALSE;
    std::string bytes;
    if (!ReadWholeFile(path, &bytes)) {
      FactoryLog(kFactoryLogError, L"[TextFile::Open] cannot read %s (error %lu)", path, GetLastError());
      return FALSE;
    }
    // Text that is all ASCII (as check lists are) reads the same in UTF-8
    // and in every ANSI code page: kept as it is and widened line by line,
    // many times faster than converting the whole file first.
    m_ascii = !HasBom(bytes) && IsAscii(bytes);
    if (m_ascii) {
      m_bytes.swap(bytes);
    } else {
      Decode(bytes, &m_text);
    }
    m_open = true;
    return TRUE;
  }

  BOOL ReadLine(wchar_t* buffer, DWORD capacity, DWORD* lineInfo) override {
    const size_t size = m_ascii ? m_bytes.size() : m_text.size();
    if (!m_open || m_next >= size || buffer == nullptr || capacity == 0) return FALSE;
    const size_t length = m_ascii ? TakeLine(m_bytes.data(), size, &m_next, buffer, capacity)
                                  : TakeLine(m_text.data(), size, &m_next, buffer, capacity);
    if (lineInfo != nullptr) *lineInfo = static_cast<DWORD>(length);
    return TRUE;
  }

  void Close() override {
    m_text.clear();
    m_text.shrink_to_fit();
    m_bytes.clear();
    m_bytes.shrink_to_fit();
    m_ascii = false;
    m_next = 0;
    m_open = false;
  }

 private:
  std::wstring m_text;  // the file decoded, unless it is all ASCII
  std::string m_bytes;  // the file as it is, when it is all ASCII
  bool m_ascii = false;
  size_t m_next = 0;
  bool m_open = false;
};

BRISA_STAND_IN(TextFile, Brisa::ITextFile::kComponentId);

}  // namespace
}  // namespace BrisaFactory
