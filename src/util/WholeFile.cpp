/*
 * Reads a whole file into a byte string, or replaces a file's content with one, creating missing
 * parent directories first.
 */
#include "util/WholeFile.h"

#include <windows.h>

#include "util/PathFunctions.h"
#include "util/ScopedHandle.h"

namespace Brisa {

bool ReadWholeFile(const std::wstring& path, std::string* bytes) {
  bytes->clear();
  // Full sharing lets the open succeed while another process holds the file open for writing.
  ScopedHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, 0, nullptr));
  if (!file.valid()) return false;
  char buffer[65536];
  for (;;) {
    DWORD read = 0;
    if (!ReadFile(file.get(), buffer, sizeof(buffer), &read, nullptr)) {
      // Drops the blocks read so far, so a failure never leaves partial content.
      bytes->clear();
      return false;
    }
    if (read == 0) return true;
    bytes->append(buffer, read);
  }
}

// An empty answer means an empty file or a failed read; the other overload tells them apart.
std::string ReadWholeFile(const std::wstring& path) {
  std::string bytes;
  ReadWholeFile(path, &bytes);
  return bytes;
}

bool WriteWholeFile(const std::wstring& path, const std::string& bytes) {
  const std::wstring parent = GetParentPath(path);
  if (!parent.empty() && !IsDirectoryPath(parent) && !CreateDirectories(parent)) return false;
  ScopedHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return false;
  DWORD written = 0;
  // Nothing is written for empty bytes, and written stays 0, which matches the size.
  const BOOL ok =
      bytes.empty() || WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  return ok && written == bytes.size();
}

}  // namespace Brisa
