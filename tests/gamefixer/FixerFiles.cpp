/*
 * Walks a folder tree depth first into one string of newline-ended paths, and damages a file by
 * reading it whole and writing it back. A folder that cannot be opened lists as an empty string,
 * just like an empty one.
 */
#include "FixerFiles.h"

#include <gtest/gtest.h>

#include <cwchar>

namespace {

void ListInto(const std::wstring& root, const std::wstring& relative, std::wstring& out) {
  WIN32_FIND_DATAW data;
  std::wstring pattern = root + (relative.empty() ? L"" : L"\\" + relative) + L"\\*";
  HANDLE find = FindFirstFileW(pattern.c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    std::wstring name = data.cFileName;
    // Without this skip the recursion would enter the same folder and its parent again.
    if (name == L"." || name == L"..") continue;
    std::wstring child = relative.empty() ? name : relative + L"\\" + name;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
      ListInto(root, child, out);
    else
      out += child + L"\n";
  } while (FindNextFileW(find, &data));
  FindClose(find);
}

}  // namespace

std::wstring ListTree(const std::wstring& folder) {
  std::wstring out;
  ListInto(folder, L"", out);
  return out;
}

void Damage(const std::wstring& path) {
  std::string bytes = ReadFileBytes(path);
  ASSERT_FALSE(bytes.empty()) << "nothing to damage";
  // In a 101-byte file this changes byte 50; a second call restores it.
  bytes[bytes.size() / 2] ^= 0x20;
  ASSERT_TRUE(WriteFileBytes(path, bytes));
}
