#include "StandInFixture.h"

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
