#include "CheckListWriter.h"

#include <windows.h>

namespace VexoManifest {
namespace {

// The path in the ANSI code page; false when a character has no exact form
// there (the fixer would read another name).
bool ToAnsi(const std::wstring& text, std::string& ansi) {
  ansi.clear();
  if (text.empty()) return true;
  BOOL usedDefault = FALSE;
  const int bytes = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.c_str(), static_cast<int>(text.size()),
                                        nullptr, 0, nullptr, &usedDefault);
  if (bytes <= 0 || usedDefault) return false;
  ansi.resize(static_cast<size_t>(bytes));
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.c_str(), static_cast<int>(text.size()), &ansi[0], bytes,
                      nullptr, &usedDefault);
  return !usedDefault;
}

bool Records(const std::vector<FileEntry>& files, const std::wstring& prefix, bool quoted, std::string& fast,
             std::string& full, std::wstring& error) {
  fast.clear();
  full.clear();
  for (const FileEntry& file : files) {
    std::string path;
    if (!ToAnsi(prefix + file.path, path)) {
      error = file.path + L": the name cannot be written in the system's code page, which the check lists use";
      return false;
    }
    const std::string md5(file.md5.begin(), file.md5.end());
    const std::string size = std::to_string(file.size);
    if (quoted) {
      fast += "\"" + path + "\" " + md5 + " " + size + " 1\r\n";
      full += "\"" + path + "\" " + md5 + " " + size + " 0\r\n";
    } else {
      fast += path + "|" + md5 + "|" + size + "|1\r\n";
      full += path + "|" + md5 + "|" + size + "|0\r\n";
    }
  }
  return true;
}

}  // namespace

std::wstring CheckListNameProblem(const std::wstring& path) {
  if (wcslen(kCheckListTopFolder) + 1 + path.size() > kMaxCheckListPathChars)
    return L"the path is longer than a check list record holds";
  // Field separators of the two formats, and the start of a section line.
  if (path.find_first_of(L"|\"") != std::wstring::npos) return L"the name holds a check list's field separator";
  if (path.front() == L'[') return L"the name starts like a check list's section";
  std::string ansi;
  if (!ToAnsi(path, ansi)) return L"the name cannot be written in the system's code page, which the check lists use";
  return std::wstring();
}

bool MakePipeCheckList(const std::vector<FileEntry>& files, const std::wstring& versionKey, std::string& text,
                       std::wstring& error) {
  std::string fast, full;
  if (!Records(files, std::wstring(kCheckListTopFolder) + L"\\", false, fast, full, error)) return false;
  const std::string key(versionKey.begin(), versionKey.end());  // a version key is plain ASCII
  text = "[info]\r\nver=" + key + "\r\n[fast_check_files]\r\n" + fast + "[full_check_files]\r\n" + full;
  return true;
}

bool MakeQuotedCheckList(const std::vector<FileEntry>& files, std::string& text, std::wstring& error) {
  std::string fast, full;
  if (!Records(files, std::wstring(), true, fast, full, error)) return false;
  text = "[CheckFile]\r\nZipFileExtension=\r\n[KeyCheck]\r\n" + fast + "[AutoCheck]\r\n" + full;
  return true;
}

std::wstring FixerServedPath(const std::wstring& path) {
  std::wstring served = path;
  for (wchar_t& c : served)
    if (c == L' ') c = L'+';
  return served;
}

}  // namespace VexoManifest
