#pragma once
// Records produced by the check-list readers and consumed by the fixer.
#include <windows.h>

#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "util/FixedBuffer.h"

namespace Brisa {

enum : size_t {
  kCheckPathChars = 520,  // CheckFileInfo::szPath, at most 519 characters
  kCheckMd5Chars = 128,   // CheckFileInfo::szMd5, at most 127 characters
};

// A check list with more file records than this (both sections of a list
// together) is refused whole: a real game's list has a few hundred thousand
// files, and the bound keeps a hostile list from exhausting the 2 GB of a
// 32-bit process. The readers throw CheckListTooLarge when they pass it.
constexpr size_t kMaxCheckListRecords = 2000000;

class CheckListTooLarge : public std::exception {
 public:
  const char* what() const noexcept override { return "check list too large"; }
};

// One file to check, as the readers hand it over and the fixer uses it.
// A record whose path could not be read whole (it did not fit 519
// characters) carries an empty path: the fixer refuses such records
// instead of checking a cut path. Digests longer than 127 characters are
// cut (a cut digest simply never matches).
struct CheckFileInfo {
  std::wstring szPath;
  std::wstring szMd5;
  DWORD dwSize = 0;
  DWORD dwSizeOnly = 0;
};

// The records of one list, held compactly: a game's list has hundreds of
// thousands of files, so paths and digests are kept as UTF-8 in blocks of
// text (lone surrogates kept as they are) beside a 16-byte entry per record,
// about 90 bytes a record instead of the 1.3 KB of fixed-width fields.
// Nothing is ever copied to grow: text blocks and entries are added, never
// moved. Records are handed out by value.
// Walks a list that hands out its entries by value, by index.
template <typename List>
class IndexIterator {
 public:
  IndexIterator(const List* list, size_t index) : m_list(list), m_index(index) {}
  auto operator*() const { return (*m_list)[m_index]; }
  IndexIterator& operator++() {
    ++m_index;
    return *this;
  }
  bool operator!=(const IndexIterator& other) const { return m_index != other.m_index; }
  bool operator==(const IndexIterator& other) const { return m_index == other.m_index; }

 private:
  const List* m_list;
  size_t m_index;
};

class CheckFileList {
 public:
  using const_iterator = IndexIterator<CheckFileList>;

  CheckFileList() = default;
  CheckFileList(const CheckFileList& other) { *this = other; }
  CheckFileList& operator=(const CheckFileList& other);
  CheckFileList(CheckFileList&&) noexcept = default;
  CheckFileList& operator=(CheckFileList&&) noexcept = default;

  size_t size() const { return m_entries.size(); }
  bool empty() const { return m_entries.empty(); }
  void clear();
  CheckFileInfo operator[](size_t index) const;
  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const { return const_iterator(this, size()); }

  // Adds a record; the limits above apply. Throws std::bad_alloc when memory
  // runs out (callers on a thread or at a component boundary catch it).
  void Add(const wchar_t* path, size_t pathLength, const wchar_t* md5, size_t md5Length, DWORD size,
           DWORD sizeOnly);
  void push_back(const CheckFileInfo& record);
  // Adds count records with nothing in them (entries a reader refused).
  void AddEmpty(size_t count);
  // Adds record `index` of another list as it is.
  void AddFrom(const CheckFileList& other, size_t index);
  // The path of a record without building the whole record.
  std::wstring PathOf(size_t index) const;
  // Its listed size and size-only flag, likewise.
  DWORD SizeOf(size_t index) const { return m_entries[index].size; }
  bool IsSizeOnly(size_t index) const { return m_entries[index].sizeOnly != 0; }
  // Keeps, in their order, the records for which keep(record) is true,
  // rewriting the list in place (never holding it twice); answers how many
  // went. The text of removed records is released only by clear().
  template <typename Keep>
  size_t Filter(Keep keep) {
    size_t kept = 0;
    for (size_t i = 0; i < m_entries.size(); ++i)
      if (keep((*this)[i])) m_entries[kept++] = m_entries[i];
    const size_t removed = m_entries.size() - kept;
    m_entries.resize(kept);
    return removed;
  }
  // Bytes the list holds (entries and text), for the size limit of a list.
  size_t MemoryBytes() const;

 private:
  struct Entry {
    DWORD textOffset;  // block * kBlockBytes + offset in the block
    WORD pathBytes;
    WORD md5Bytes;
    DWORD size;
    DWORD sizeOnly;
  };
  static constexpr size_t kBlockBytes = 1 << 20;

  char* Reserve(size_t bytes, DWORD* offset);
  const char* TextAt(DWORD offset) const;

  std::deque<Entry> m_entries;
  std::vector<std::unique_ptr<char[]>> m_blocks;
  size_t m_lastBlockUsed = kBlockBytes;  // bytes used in m_blocks.back()
};


// Key (one character, or a single space) -> replacement, in code-unit order.
using PathEscapeTable = std::map<std::wstring, std::wstring>;

// Decimal number as the lists write it: leading white space, an optional
// sign, digits up to the first other character; no digits gives 0. Values
// wrap modulo 2^32, so sizes of 2 GB and more read right.
DWORD ParseListNumber(const wchar_t* text);

}  // namespace Brisa
