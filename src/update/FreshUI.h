#pragma once
// The user-interface resource freshness check of one game.
#include <windows.h>

namespace Brisa {

// Told when a freshness check ends.
class FreshUIListener {
 public:
  virtual ~FreshUIListener() = default;
  virtual void OnFreshUIDone(BOOL success) = 0;
};

}  // namespace Brisa
