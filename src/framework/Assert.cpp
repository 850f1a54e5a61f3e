#include "framework/Assert.h"

#include "util/DebugTrace.h"

namespace Brisa {

void AssertionFailed(const char* condition, const char* file, int line) {
  ModuleTrace(L"Brisa[Error]: assertion failed: %S (%S:%d)\n", condition, file, line);
  DebugBreak();
  // Continuing after the break would run on a broken object.
  TerminateProcess(GetCurrentProcess(), EXCEPTION_BREAKPOINT);
  for (;;) {
  }
}

}  // namespace Brisa
