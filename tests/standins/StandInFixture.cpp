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

std::string PatternBytes(size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  unsigned state = seed * 2654435761u + 1;
  for (char& c : bytes) {
    state = state * 1664525u + 1013904223u;
    c = static_cast<char>(state >> 24);
  }
  return bytes;
}

}  // namespace StandInTest
