#include "InstalledVersion.h"

#include <windows.h>

#include <vector>

#include "util/ScopedHandle.h"
#include "util/TextConvert.h"
#include "xmlconfig/XmlTree.h"

namespace VexoManifest {
namespace {

constexpr DWORD kMaxVersionFileBytes = 1024 * 1024;
constexpr size_t kMaxVersionChars = 255;

constexpr int kReplaceAttempts = 10;
constexpr DWORD kReplaceRetryMs = 20;

bool ReadWholeFile(const std::wstring& path, std::vector<BYTE>& bytes, DWORD& error) {
  bytes.clear();
  // FILE_SHARE_DELETE lets an install move the new file over this one while
  // it is read, where the system allows that.
  Brisa::ScopedHandle file(CreateFileW(path.c_str(), GENERIC_READ,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                       0, nullptr));
  if (!file.valid()) {
    error = GetLastError();
    return false;
  }
  LARGE_INTEGER size = {};
  if (!GetFileSizeEx(file.get(), &size) || size.QuadPart > kMaxVersionFileBytes) {
    error = ERROR_FILE_TOO_LARGE;
    return false;
  }
  bytes.resize(static_cast<size_t>(size.QuadPart));
  DWORD read = 0;
  if (!bytes.empty() && (!ReadFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) ||
                         read != bytes.size())) {
    error = GetLastError();
    return false;
  }
  return true;
}

std::string EscapeXmlText(const std::string& utf8) {
  std::string out;
  for (char c : utf8) {
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else out += c;
  }
  return out;
}

std::string FreshDocument(const std::string& versionUtf8) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<VersionUpdateData>\r\n  <ClientConf>\r\n"
         "    <VersionData>\r\n      <Version>" +
         EscapeXmlText(versionUtf8) + "</Version>\r\n    </VersionData>\r\n  </ClientConf>\r\n</VersionUpdateData>\r\n";
}

const wchar_t* FindVersion(const std::vector<BYTE>& bytes, BrisaFactory::XmlTree& tree) {
  std::wstring error;
  if (!tree.Parse(bytes, error)) return nullptr;
  return tree.Find(kVersionValuePath);
}

// The existing UTF-8 document with only the version's text replaced, or ""
// when the file is not one whose text can be edited that way (then it is
// written fresh). The result is parsed again and must name the new version.
std::string EditedDocument(const std::vector<BYTE>& bytes, const std::wstring& version) {
  BrisaFactory::XmlTree tree;
  const wchar_t* current = FindVersion(bytes, tree);
  if (current == nullptr) return std::string();
  std::string text(bytes.begin(), bytes.end());
  if (text.size() >= 2 && static_cast<unsigned char>(text[0]) >= 0xFE) return std::string();  // UTF-16
  const size_t data = text.find("<VersionData");
  if (data == std::string::npos) return std::string();
  const size_t open = text.find("<Version>", data);
  if (open == std::string::npos) return std::string();
  const size_t begin = open + 9;
  const size_t end = text.find("</Version>", begin);
  if (end == std::string::npos) return std::string();
  text.replace(begin, end - begin, EscapeXmlText(Brisa::WideToUtf8(version)));
  BrisaFactory::XmlTree check;
  const std::vector<BYTE> edited(text.begin(), text.end());
  const wchar_t* written = FindVersion(edited, check);
  if (written == nullptr || version != written) return std::string();
  return text;
}

}  // namespace

std::wstring VersionFilePath(const std::wstring& gameDir) {
  if (gameDir.empty()) return std::wstring();
  const wchar_t last = gameDir.back();
  return gameDir + (last == L'\\' || last == L'/' ? L"" : L"\\") + kVersionFileName;
}

bool ReadInstalledVersion(const std::wstring& gameDir, std::wstring& version, std::wstring& error) {
  version.clear();
  error.clear();
  const std::wstring path = VersionFilePath(gameDir);
  std::vector<BYTE> bytes;
  DWORD readError = 0;
  if (path.empty() || !ReadWholeFile(path, bytes, readError)) {
    error = path + L" cannot be read (error " + std::to_wstring(readError) + L")";
    return false;
  }
  BrisaFactory::XmlTree tree;
  std::wstring xmlError;
  if (!tree.Parse(bytes, xmlError)) {
    error = path + L": " + xmlError;
    return false;
  }
  const wchar_t* value = tree.Find(kVersionValuePath);
  if (value == nullptr || value[0] == L'\0') {
    error = path + L" names no version";
    return false;
  }
  if (wcslen(value) > kMaxVersionChars) {
    error = path + L": the version is longer than " + std::to_wstring(kMaxVersionChars) + L" characters";
    return false;
  }
  version = value;
  return true;
}

bool WriteInstalledVersion(const std::wstring& gameDir, const std::wstring& version, std::wstring& error) {
  error.clear();
  const std::wstring path = VersionFilePath(gameDir);
  if (path.empty() || version.empty() || version.size() > kMaxVersionChars) {
    error = L"no version file for an empty game folder or version";
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  std::vector<BYTE> existing;
  DWORD readError = 0;
  std::string text;
  if (ReadWholeFile(path, existing, readError)) text = EditedDocument(existing, version);
  if (text.empty()) text = FreshDocument(Brisa::WideToUtf8(version));

  const std::wstring fresh = path + L".new";
  {
    Brisa::ScopedHandle file(CreateFileW(fresh.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    DWORD written = 0;
    if (!file.valid() || !WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ||
        written != text.size() || !FlushFileBuffers(file.get())) {
      const DWORD failure = GetLastError();
      file.reset();
      DeleteFileW(fresh.c_str());
      error = fresh + L" cannot be written (error " + std::to_wstring(failure) + L")";
      SetLastError(failure);
      return false;
    }
  }
  // A reader of the installed version (the launcher's window, the background
  // downloader) may hold the file so that it cannot be replaced; it holds it
  // for a moment only, so a few short tries before giving up.
  bool moved = false;
  for (int attempt = 0; attempt < kReplaceAttempts && !moved; ++attempt) {
    moved = MoveFileExW(fresh.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
    if (!moved && GetLastError() != ERROR_SHARING_VIOLATION && GetLastError() != ERROR_ACCESS_DENIED) break;
    if (!moved) Sleep(kReplaceRetryMs);
  }
  if (!moved) {
    const DWORD failure = GetLastError();
    DeleteFileW(fresh.c_str());
    error = path + L" cannot be replaced (error " + std::to_wstring(failure) + L")";
    SetLastError(failure);
    return false;
  }
  return true;
}

}  // namespace VexoManifest
