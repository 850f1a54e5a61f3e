#pragma once
#include <windows.h>

namespace Brisa {
// A broken lifetime rule is a programming error: trace it and break into the
// debugger. Without a debugger the breakpoint ends the process, so a test that
// trips it fails loudly.
[[noreturn]] void AssertionFailed(const char* condition, const char* file, int line);
}  // namespace Brisa

#define BRISA_ASSERT(condition) \
  ((condition) ? (void)0 : ::Brisa::AssertionFailed(#condition, __FILE__, __LINE__))
