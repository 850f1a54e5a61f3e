#include "StandInFixture.h"

#include <shellapi.h>

#include <algorithm>
#include <vector>

namespace StandInTest {

Brisa::IBrisaComponentFactory* LoadFactory() {
  static Brisa::IBrisaComponentFactory* factory = [] () -> Brisa::IBrisaComponentFactory* {
    HMODULE library = LoadLibraryW(L"BrisaFact.dll");
    if (library == nullptr) return nullptr;
    auto create = reinterpret_cast<Brisa::CreateComponentExport>(
        reinterpret_cast<void*>(GetProcAddress(library, "CreateComponent")));
    if (create == nullptr) return nullptr;
    return static_cast<Brisa::IBrisaComponentFactory*>(create(Brisa::IBrisaComponentFactory::kComponentId, 0));
  }();
  return factory;
}

TempFolder::TempFolder() {
  wchar_t base[MAX_PATH];
  GetTempPathW(MAX_PATH, base);
  static LONG counter = 0;
  for (;;) {
    wchar_t name[MAX_PATH];
    _snwprintf(name, MAX_PATH - 1, L"%sstandins-%lu-%lu-%ld", base, GetCurrentProcessId(), GetTickCount(),
               InterlockedIncrement(&counter));
    name[MAX_PATH - 1] = L'\0';
    if (CreateDirectoryW(name, nullptr)) {
      m_path = name;
      return;
    }
  }
}

TempFolder::~TempFolder() {
  std::vector<wchar_t> from(m_path.begin(), m_path.end());
  from.push_back(L'\0');
  from.push_back(L'\0');
  SHFILEOPSTRUCTW operation = {};
  operation.wFunc = FO_DELETE;
  operation.pFrom = from.data();
  operation.fFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI | FOF_NOCONFIRMMKDIR;
  SHFileOperationW(&operation);
}

std::wstring TempFolder::Write(const std::wstring& relative, const std::string& bytes) const {
  const std::wstring path = Child(relative);
  for (size_t slash = path.find(L'\\', m_path.size() + 1); slash != std::wstring::npos;
       slash = path.find(L'\\', slash + 1))
    CreateDirectoryW(path.substr(0, slash).c_str(), nullptr);
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    DWORD written = 0;
    if (!bytes.empty()) WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
  }
  return path;
}

std::wstring TempFolder::ListNames(const std::wstring& relative) const {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW data;
  const std::wstring pattern = (relative.empty() ? m_path : Child(relative)) + L"\\*";
  HANDLE find = FindFirstFileW(pattern.c_str(), &data);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      if (wcscmp(data.cFileName, L".") != 0 && wcscmp(data.cFileName, L"..") != 0) names.push_back(data.cFileName);
    } while (FindNextFileW(find, &data));
    FindClose(find);
  }
  std::sort(names.begin(), names.end());
  std::wstring joined;
  for (const std::wstring& name : names) joined += (joined.empty() ? L"" : L" ") + name;
  return joined;
}

bool FileExists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::string ReadBytes(const std::wstring& path) {
  std::string bytes;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return bytes;
  char block[65536];
  DWORD read = 0;
  while (ReadFile(file, block, sizeof(block), &read, nullptr) && read > 0) bytes.append(block, read);
  CloseHandle(file);
  return bytes;
}

std::string PatternBytes(size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  unsigned state = seed * 2654435761u + 1;
  for (char& c : bytes) {
    state = state * 1664525u + 1013904223u;
    c = static_cast<char>(state >> 24);
  }
  return bytes;
}

std::string ToUtf8(const std::wstring& text) {
  if (text.empty()) return std::string();
  int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                   nullptr);
  std::string narrow(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &narrow[0], length, nullptr, nullptr);
  return narrow;
}

}  // namespace StandInTest
