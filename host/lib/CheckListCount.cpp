#include "CheckListCount.h"

#include <windows.h>

#include <set>
#include <sstream>

#include "DemoGame.h"

namespace {

std::string Trimmed(const std::string& line) {
  const size_t first = line.find_first_not_of(" \t\r");
  if (first == std::string::npos) return std::string();
  return line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
}

bool EqualsNoCase(const std::string& a, const char* b) { return _stricmp(a.c_str(), b) == 0; }

bool ContainsNoCase(std::string text, std::string part) {
  for (char& c : text) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  for (char& c : part) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return text.find(part) != std::string::npos;
}

int CountPipe(std::istringstream& lines, bool full) {
  static const char* const kHeaders[] = {"[info]", "[fast_check_files]", "[full_check_files]", "[PathEscape]"};
  const char* wanted = full ? "[full_check_files]" : "[fast_check_files]";
  bool inSection = false;
  int count = 0;
  for (std::string line; std::getline(lines, line);) {
    line = Trimmed(line);
    if (line.empty()) continue;
    bool header = false;
    for (const char* known : kHeaders) header = header || EqualsNoCase(line, known);
    if (header) {
      inSection = EqualsNoCase(line, wanted);
      continue;
    }
    if (inSection) ++count;
  }
  return count;
}

int CountQuoted(std::istringstream& lines, bool full) {
  const char* wanted = full ? "[AutoCheck]" : "[KeyCheck]";
  bool inSection = false, inSubList = false;
  std::set<std::string> paths;
  for (std::string line; std::getline(lines, line);) {
    line = Trimmed(line);
    if (line.empty()) continue;
    if (!inSection) {
      inSection = EqualsNoCase(line, wanted);
      continue;
    }
    if (ContainsNoCase(line, "_VFSList") || ContainsNoCase(line, "_ChunkList")) {
      inSubList = true;
      continue;
    }
    if (line[0] == '[') break;
    if (inSubList || line[0] != '"') continue;
    const size_t close = line.find('"', 1);
    if (close != std::string::npos) paths.insert(line.substr(1, close - 1));
  }
  return static_cast<int>(paths.size());
}

}  // namespace

int CountCheckedFiles(const std::wstring& listPath, bool quoted, bool full) {
  if (GetFileAttributesW(listPath.c_str()) == INVALID_FILE_ATTRIBUTES) return -1;
  std::istringstream lines(demo::ReadFileBytes(listPath));
  return quoted ? CountQuoted(lines, full) : CountPipe(lines, full);
}
