/*
 * Loads the factory library on first use, keeping even a null result for later calls, and makes
 * repeatable test bytes from a seed.
 */
#include "StandInFixture.h"

#include "FactoryLibrary.h"

namespace StandInTest {

Brisa::IBrisaComponentFactory* LoadFactory() {
  static Brisa::IBrisaComponentFactory* factory = FactoryOfLibrary(LoadLibraryW(L"BrisaFact.dll"));
  return factory;
}

std::string PatternBytes(size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  unsigned state = seed * 2654435761u + 1;
  for (char& c : bytes) {
    state = state * 1664525u + 1013904223u;
    // The top byte is taken because this generator's low bits repeat after short periods.
    c = static_cast<char>(state >> 24);
  }
  return bytes;
}

}  // namespace StandInTest
