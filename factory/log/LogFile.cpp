/*
 * Formats log records as time-stamped UTF-8 lines and appends them to a file that is opened on
 * first use and rotated by size. ReadLogSettings supplies folder, threshold and bound, and
 * SharedLogFile hands out one LogFile per path. Write filters and formats before it takes m_lock,
 * then rotates, opens and appends while holding it. EnsureOpen and Rotate take no lock themselves
 * and count on Write for that; m_size follows the bytes in the open file.
 */
#include "log/LogFile.h"

#include <cwchar>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/RegistryFile.h"
#include "util/TextConvert.h"

namespace BrisaFactory {
namespace {

// The table has to stay in ascending order: LevelName takes the first entry that is not below the
// level, so 500 becomes INFO (600).
struct NamedLevel {
  DWORD level;
  const wchar_t* name;
};
// A level is named after the first entry at or above it.
constexpr NamedLevel kLevelNames[] = {
    {100, L"FATAL"}, {Brisa::kLogLevelError, L"ERROR"}, {400, L"WARN"}, {600, L"INFO"}, {700, L"DEBUG"}, {Brisa::kLogLevelTrace, L"TRACE"},
};

std::wstring ExecutableBaseName() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH - 1);
  std::wstring name(path);
  name = name.substr(name.find_last_of(L"\\/") + 1);
  const size_t dot = name.find_last_of(L'.');
  // "app.v2.exe" becomes "app.v2", while a name that starts with its only dot is kept whole.
  if (dot != std::wstring::npos && dot > 0) name.resize(dot);
  return name.empty() ? std::wstring(L"process") : name;
}

std::wstring LogFileName(const std::wstring& suffix) {
  return ExecutableBaseName() + L"_" + std::to_wstring(GetCurrentProcessId()) + suffix;
}

// Creates the folder and any missing parents.
void CreateFolderTree(const std::wstring& folder) {
  // The folder itself is tried first, so the parents are visited just when that fails.
  if (folder.empty() || CreateDirectoryW(folder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS) return;
  const std::wstring parent = DirectoryOf(folder);
  if (parent == folder || parent == L".") return;
  CreateFolderTree(parent);
  CreateDirectoryW(folder.c_str(), nullptr);
}

// "2026-12-22 17:20:01.123 TRACE <text>\r\n"; the text's own line break is
// replaced by the file's.
std::string FormatRecord(DWORD level, const wchar_t* text) {
  SYSTEMTIME now;
  GetLocalTime(&now);
  wchar_t stamp[40] = {};
  _snwprintf(stamp, 39, L"%04u-%02u-%02u %02u:%02u:%02u.%03u ", now.wYear, now.wMonth, now.wDay, now.wHour,
             now.wMinute, now.wSecond, now.wMilliseconds);
  std::wstring line = stamp + LevelName(level) + L" " + (text != nullptr ? text : L"");
  while (!line.empty() && (line.back() == L'\n' || line.back() == L'\r')) line.pop_back();
  line += L"\r\n";
  return Brisa::WideToUtf8(line);
}

}  // namespace

std::wstring LevelName(DWORD level) {
  for (const NamedLevel& named : kLevelNames)
    if (level <= named.level) return named.name;
  return L"L" + std::to_wstring(level);
}

DWORD ParseLevel(const std::wstring& text, DWORD fallback) {
  if (text.empty()) return fallback;
  for (const NamedLevel& named : kLevelNames)
    if (_wcsicmp(text.c_str(), named.name) == 0) return named.level;
  wchar_t* end = nullptr;
  const unsigned long number = wcstoul(text.c_str(), &end, 10);
  return (end != nullptr && *end == L'\0') ? static_cast<DWORD>(number) : fallback;
}

LogSettings ReadLogSettings(const std::wstring& registryFile) {
  LogSettings settings;
  const std::wstring folder = ReadRegistryValue(registryFile, L"Log", L"Folder");
  settings.folder = ResolveFrom(ExecutableDirectory(), folder.empty() ? std::wstring(L"log") : folder);
  settings.threshold = ParseLevel(ReadRegistryValue(registryFile, L"Log", L"Level"), settings.threshold);
  const std::wstring maxBytes = ReadRegistryValue(registryFile, L"Log", L"MaxBytes");
  if (!maxBytes.empty()) {
    wchar_t* end = nullptr;
    const unsigned long long bound = wcstoull(maxBytes.c_str(), &end, 10);
    // Text after the number, as in "10MB", or a 0 keeps the default. A bound of 0 would rotate
    // before each line that finds the file non-empty.
    if (end != nullptr && *end == L'\0' && bound > 0) settings.maxBytes = bound;
  }
  return settings;
}

LogFile::LogFile(const LogSettings& settings)
    : m_settings(settings),
      m_path(settings.folder + L"\\" + LogFileName(L".log")),
      m_rotatedPath(settings.folder + L"\\" + LogFileName(L".1.log")) {}

LogFile::~LogFile() { Close(); }

void LogFile::Write(DWORD level, const wchar_t* text) {
  if (level > m_settings.threshold) return;
  const std::string record = FormatRecord(level, text);
  std::lock_guard<std::mutex> lock(m_lock);
  // With a bound of 100, 90 + 20 rotates first and 90 + 10 does not. The test for 0 lets a record
  // larger than the bound go whole into a file just started.
  if (m_size > 0 && m_size + record.size() > m_settings.maxBytes) Rotate();
  // A failed open drops this line; the next one tries again.
  if (!EnsureOpen()) return;
  DWORD written = 0;
  if (WriteFile(m_file, record.data(), static_cast<DWORD>(record.size()), &written, nullptr)) m_size += written;
}

bool LogFile::EnsureOpen() {
  if (m_file != INVALID_HANDLE_VALUE) return true;
  CreateFolderTree(m_settings.folder);
  // Append access alone puts each write at the end of the file. OPEN_ALWAYS keeps content already
  // there, and its size then counts towards the bound.
  m_file = CreateFileW(m_path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (m_file == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size = {};
  m_size = GetFileSizeEx(m_file, &size) ? static_cast<ULONGLONG>(size.QuadPart) : 0;
  return true;
}

void LogFile::Close() {
  if (m_file == INVALID_HANDLE_VALUE) return;
  CloseHandle(m_file);
  m_file = INVALID_HANDLE_VALUE;
}

// One older file is kept: the current one replaces it.
void LogFile::Rotate() {
  // An open handle would follow the file to its new name, so it is closed first. If the move
  // fails, EnsureOpen reopens the same file and takes its real size, so a later line tries to
  // rotate again.
  Close();
  MoveFileExW(m_path.c_str(), m_rotatedPath.c_str(), MOVEFILE_REPLACE_EXISTING);
  m_size = 0;
}

LogFile& SharedLogFile(const LogSettings& settings) {
  static std::mutex lock;
  static std::map<std::wstring, std::unique_ptr<LogFile>> files;
  // Building a LogFile opens nothing, so a candidate that finds its path taken is dropped without
  // touching the disk.
  auto candidate = std::make_unique<LogFile>(settings);
  std::lock_guard<std::mutex> guard(lock);
  // The path alone is the key: a later caller with another level or bound for the same path gets
  // the first one's settings.
  auto inserted = files.emplace(candidate->path(), std::move(candidate));
  return *inserted.first->second;
}

}  // namespace BrisaFactory
