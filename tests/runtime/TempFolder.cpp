/*
 * Gives a test a folder of its own, deleted again with the object that made it, and helpers that
 * read or write a file in one go without changing line breaks.
 */
#include "TempFolder.h"

#include <shellapi.h>

#include <fstream>
#include <sstream>
#include <vector>

TempFolder::TempFolder() {
  wchar_t base[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, base);
  // CreateDirectoryW fails on a name already taken, so each further attempt changes the last
  // number.
  for (unsigned attempt = 0;; ++attempt) {
    m_path = std::wstring(base) + L"vexo-runtime-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
             std::to_wstring(GetTickCount()) + L"-" + std::to_wstring(attempt);
    if (CreateDirectoryW(m_path.c_str(), nullptr)) return;
  }
}

TempFolder::~TempFolder() {
  std::vector<wchar_t> from(m_path.begin(), m_path.end());
  // SHFileOperationW expects a list of paths closed by an extra null, hence two.
  from.push_back(L'\0');
  from.push_back(L'\0');
  SHFILEOPSTRUCTW operation = {};
  operation.wFunc = FO_DELETE;
  operation.pFrom = from.data();
  operation.fFlags = FOF_NO_UI;
  SHFileOperationW(&operation);
}

bool WriteTextFile(const std::wstring& path, const std::string& text) {
  std::ofstream out(path.c_str(), std::ios::binary);
  out << text;
  return static_cast<bool>(out);
}

// A file that cannot be opened reads as empty text.
std::string ReadTextFile(const std::wstring& path) {
  std::ifstream in(path.c_str(), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool FileExists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }
