// A host in a folder of its own: it loads the module beside it without a
// factory handle and makes the module build three component pointers, then
// prints what the debugger output and (when found) the recording factory saw.
#include <windows.h>

#include <cstdio>
#include <string>

#include "CoreModule.h"
#include "DebugOutputCapture.h"

int wmain(int argc, wchar_t** argv) {
  DebugOutputCapture trace;
  CoreModule module;
  if (!module.loaded()) {
    printf("cannot load the module\n");
    return 2;
  }
  module.Create(65537)->Release(FALSE);   // idle notice: one pointer
  // The download wrapper opens its two configuration readers (two pointers),
  // then announces the singleton (one pointer).
  Brisa::IComponent* wrapper = module.Create(33554457);
  wrapper->Release(TRUE);                  // idle notice: one pointer
  printf("load-failures=%zu\n", trace.Count("[Brisa_Error] Load BrisaFact.dll Fail.\n"));
  printf("missing-export=%zu\n", trace.Count("[Brisa_Error] Can't find CreateComponent().\n"));
  printf("factory-failures=%zu\n", trace.Count("[Brisa_Error] Create ComponentFactory in BrisaFact.dll Fail\n"));

  if (argc > 1) {
    HMODULE factory = GetModuleHandleW(argv[1]);
    printf("factory-library-loaded=%d\n", factory != nullptr ? 1 : 0);
    auto journal = factory ? reinterpret_cast<DWORD (*)(wchar_t*, DWORD, BOOL)>(
                                 reinterpret_cast<void*>(GetProcAddress(factory, "FakeFactoryJournal")))
                           : nullptr;
    if (journal != nullptr) {
      std::wstring text(journal(nullptr, 0, FALSE) + 1, L'\0');
      journal(&text[0], static_cast<DWORD>(text.size()), FALSE);
      printf("%ls", text.c_str());
    }
  }
  return 0;
}
