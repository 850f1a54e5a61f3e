#pragma once
// What the stand-in tests share: the factory reached the way a host reaches
// it (BrisaFact.dll, its "CreateComponent" export, id 361), components held
// until released, and the files they compare.
#include <windows.h>

#include <string>

#include "TestFiles.h"
#include "interfaces/IBrisaComponentFactory.h"

namespace StandInTest {

// The factory object of BrisaFact.dll beside the test program; null on failure.
Brisa::IBrisaComponentFactory* LoadFactory();

// A component obtained from the factory, released when the holder goes.
template <typename I>
class Component {
 public:
  Component() {
    if (Brisa::IBrisaComponentFactory* factory = LoadFactory())
      m_component = static_cast<I*>(factory->CreateComponent(I::kComponentId, nullptr));
  }
  ~Component() { reset(); }
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;
  void reset() {
    if (m_component != nullptr) m_component->Release(FALSE);
    m_component = nullptr;
  }
  I* get() const { return m_component; }
  I* operator->() const { return m_component; }
  explicit operator bool() const { return m_component != nullptr; }

 private:
  I* m_component = nullptr;
};

// Bytes that differ from position to position (not periodic over short spans).
std::string PatternBytes(size_t size, unsigned seed);

}  // namespace StandInTest
