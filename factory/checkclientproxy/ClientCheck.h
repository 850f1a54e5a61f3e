#pragma once
// The client check of the check client proxy: a pipe check list (the format
// the game file fixer reads, "[full_check_files]" with one
// "path|md5|size|sizeOnly" per line) tested against the launcher's folder.
#include <windows.h>

#include <string>
#include <vector>

namespace BrisaFactory {

struct ClientFileEntry {
  std::wstring relativePath;  // below the client folder, "\" separators
  std::wstring md5;           // lower-case hex
  ULONGLONG size = 0;
  bool sizeOnly = false;
};

// The entries of "[full_check_files]" in list order. A path whose first
// component (the list's top folder) is dropped leaves the path below the
// client folder; paths that are absolute or step out with ".." are left out.
std::vector<ClientFileEntry> ReadClientFileList(const std::string& listBytes);

// Relative paths of the entries whose file is missing, of another size, or
// (unless checked by size only) of another MD5 digest.
std::vector<std::wstring> FindBrokenClientFiles(const std::wstring& clientFolder,
                                                const std::vector<ClientFileEntry>& entries);

// Lower-case hex MD5 of a file through the factory's MD5 component; empty
// when it cannot be read.
std::wstring FileMd5Hex(const std::wstring& path);
std::wstring DataMd5Hex(const std::string& bytes);

}  // namespace BrisaFactory
