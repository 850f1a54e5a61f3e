/*
 * Stores check-list records compactly: Add encodes path and digest as UTF-8 into large text blocks
 * and appends a small entry that holds their offset and byte lengths. Reserve hands out block
 * space and TextAt turns an offset back into an address, from which the readers decode fresh
 * strings. Blocks stay where they were allocated, so offsets remain valid while the list grows.
 * The const readers change nothing, which lets the hash workers read one list at the same time.
 */
#include "gamefixer/CheckList.h"

#include <algorithm>
#include <cwctype>

namespace Brisa {
namespace {

// UTF-16 to UTF-8 and back, keeping unpaired surrogates as three-byte
// sequences so that every path read from a list comes back exactly.
size_t EncodedBytes(const wchar_t* text, size_t length) {
  // Must take the same branches as Encode: Add reserves exactly this many bytes, and Encode writes
  // without checking a limit.
  size_t bytes = 0;
  for (size_t i = 0; i < length; ++i) {
    const unsigned c = text[i];
    if (c < 0x80) {
      bytes += 1;
    } else if (c < 0x800) {
      bytes += 2;
    } else if (IS_HIGH_SURROGATE(c) && i + 1 < length && IS_LOW_SURROGATE(text[i + 1])) {
      bytes += 4;
      ++i;
    } else {
      bytes += 3;
    }
  }
  return bytes;
}

char* Encode(const wchar_t* text, size_t length, char* out) {
  for (size_t i = 0; i < length; ++i) {
    unsigned c = text[i];
    if (c < 0x80) {
      *out++ = static_cast<char>(c);
    } else if (c < 0x800) {
      *out++ = static_cast<char>(0xC0 | (c >> 6));
      *out++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (IS_HIGH_SURROGATE(c) && i + 1 < length && IS_LOW_SURROGATE(text[i + 1])) {
      // The pair D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600, written as F0 9F 98 80. The
      // ++i consumes the low half, so the loop doesn't encode it again.
      const unsigned code = 0x10000 + ((c - 0xD800) << 10) + (static_cast<unsigned>(text[++i]) - 0xDC00);
      *out++ = static_cast<char>(0xF0 | (code >> 18));
      *out++ = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      *out++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      *out++ = static_cast<char>(0x80 | (code & 0x3F));
    } else {
      *out++ = static_cast<char>(0xE0 | (c >> 12));
      *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      *out++ = static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  // The end position lets Add chain the digest directly behind the path.
  return out;
}

// Only ever given what Encode wrote.
std::wstring Decode(const char* text, size_t bytes) {
  std::wstring out;
  // An upper bound: no sequence yields more UTF-16 units than it has bytes.
  out.reserve(bytes);
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  const unsigned char* end = p + bytes;
  while (p < end) {
    const unsigned c = *p;
    if (c < 0x80) {
      out += static_cast<wchar_t>(c);
      p += 1;
    } else if (c < 0xE0) {
      out += static_cast<wchar_t>(((c & 0x1F) << 6) | (p[1] & 0x3F));
      p += 2;
    } else if (c < 0xF0) {
      out += static_cast<wchar_t>(((c & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F));
      p += 3;
    } else {
      const unsigned code = ((c & 0x07) << 18) | ((p[1] & 0x3F) << 12) | ((p[2] & 0x3F) << 6) | (p[3] & 0x3F);
      out += static_cast<wchar_t>(0xD800 + ((code - 0x10000) >> 10));
      out += static_cast<wchar_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
      p += 4;
    }
  }
  return out;
}

}  // namespace

// Null gives 0, "-1" gives 0xFFFFFFFF and "4294967297" wraps to 1.
DWORD ParseListNumber(const wchar_t* text) {
  if (text == nullptr) return 0;
  while (iswspace(*text)) ++text;
  bool negative = false;
  if (*text == L'+' || *text == L'-') negative = *text++ == L'-';
  DWORD value = 0;
  for (; *text >= L'0' && *text <= L'9'; ++text) value = value * 10 + static_cast<DWORD>(*text - L'0');
  return negative ? 0u - value : value;
}

CheckFileList& CheckFileList::operator=(const CheckFileList& other) {
  if (this == &other) return *this;
  m_entries = other.m_entries;
  m_blocks.clear();
  for (const auto& block : other.m_blocks) {
    // Blocks are copied whole and in order, so the offsets in the copied entries hold here too.
    m_blocks.push_back(std::make_unique<char[]>(kBlockBytes));
    std::copy(block.get(), block.get() + kBlockBytes, m_blocks.back().get());
  }
  m_lastBlockUsed = other.m_lastBlockUsed;
  return *this;
}

void CheckFileList::clear() {
  m_entries.clear();
  m_blocks.clear();
  m_lastBlockUsed = kBlockBytes;
}

char* CheckFileList::Reserve(size_t bytes, DWORD* offset) {
  // A text never spans two blocks. With 1048000 bytes used, a request for 600 doesn't fit the
  // remaining 576, so it starts the next block and the tail stays unused. The empty() test also
  // covers a moved-from list, whose m_lastBlockUsed keeps its old value.
  if (m_blocks.empty() || kBlockBytes - m_lastBlockUsed < bytes) {
    m_blocks.push_back(std::make_unique<char[]>(kBlockBytes));
    m_lastBlockUsed = 0;
  }
  *offset = static_cast<DWORD>((m_blocks.size() - 1) * kBlockBytes + m_lastBlockUsed);
  char* at = m_blocks.back().get() + m_lastBlockUsed;
  m_lastBlockUsed += bytes;
  return at;
}

const char* CheckFileList::TextAt(DWORD offset) const {
  return m_blocks[offset / kBlockBytes].get() + offset % kBlockBytes;
}

void CheckFileList::Add(const wchar_t* path, size_t pathLength, const wchar_t* md5, size_t md5Length, DWORD size,
                        DWORD sizeOnly) {
  // The record is still added, with its digest but no path.
  if (pathLength >= kCheckPathChars) pathLength = 0;  // refused, never cut
  if (md5Length >= kCheckMd5Chars) md5Length = kCheckMd5Chars - 1;
  const size_t pathBytes = EncodedBytes(path, pathLength);
  const size_t md5Bytes = EncodedBytes(md5, md5Length);
  Entry entry = {};
  char* text = Reserve(pathBytes + md5Bytes, &entry.textOffset);
  Encode(md5, md5Length, Encode(path, pathLength, text));
  // Fits a WORD: at most 519 * 3 = 1557 bytes for the path and 381 for the digest.
  entry.pathBytes = static_cast<WORD>(pathBytes);
  entry.md5Bytes = static_cast<WORD>(md5Bytes);
  entry.size = size;
  entry.sizeOnly = sizeOnly;
  m_entries.push_back(entry);
}

void CheckFileList::push_back(const CheckFileInfo& record) {
  Add(record.szPath.c_str(), record.szPath.size(), record.szMd5.c_str(), record.szMd5.size(), record.dwSize,
      record.dwSizeOnly);
}

void CheckFileList::AddEmpty(size_t count) {
  // Even a record without text gets a valid offset, as Reserve creates the first block for a
  // request of 0 bytes.
  for (size_t i = 0; i < count; ++i) Add(L"", 0, L"", 0, 0, 0);
}

void CheckFileList::AddFrom(const CheckFileList& other, size_t index) {
  const Entry& source = other.m_entries[index];
  Entry entry = source;
  // Only the offset differs from the source entry; the encoded bytes are copied without decoding.
  char* text = Reserve(source.pathBytes + source.md5Bytes, &entry.textOffset);
  const char* from = other.TextAt(source.textOffset);
  std::copy(from, from + source.pathBytes + source.md5Bytes, text);
  m_entries.push_back(entry);
}

// The index isn't checked, so callers must keep it below size().
CheckFileInfo CheckFileList::operator[](size_t index) const {
  const Entry& entry = m_entries[index];
  const char* text = TextAt(entry.textOffset);
  CheckFileInfo record;
  record.szPath = Decode(text, entry.pathBytes);
  // No terminator separates the texts; the digest starts where pathBytes ends.
  record.szMd5 = Decode(text + entry.pathBytes, entry.md5Bytes);
  record.dwSize = entry.size;
  record.dwSizeOnly = entry.sizeOnly;
  return record;
}

std::wstring CheckFileList::PathOf(size_t index) const {
  const Entry& entry = m_entries[index];
  return Decode(TextAt(entry.textOffset), entry.pathBytes);
}

// Counts whole blocks, so a single short record already reports 16 + 1048576 bytes.
size_t CheckFileList::MemoryBytes() const { return m_entries.size() * sizeof(Entry) + m_blocks.size() * kBlockBytes; }

}  // namespace Brisa
