// Stand-in freshness proxy (component 33554455). The update component calls
// Command11 each time it is about to go on with a task record, after any UI
// resource freshness check: the proxy passes that on to the launcher's user
// interface as a reload notice (vexo/FreshUiNotice.h) and answers how
// many of the process's interface windows took it (0 when none listens).
#include <windows.h>

#include <cwchar>

#include "core/FactoryLog.h"
#include "core/StandIn.h"
#include "vexo/FreshUiNotice.h"
#include "interfaces/IFreshUiProxy.h"

namespace BrisaFactory {
namespace {

class FreshUiProxy final : public TStandIn<Brisa::IFreshUiProxy> {
 public:
  void ProxyReserved8() override {}
  void ProxyReserved9() override {}
  void ProxyReserved10() override {}

  int Command11() override {
    wchar_t title[64] = {};
    _snwprintf(title, 63, Brisa::kFreshUiHostWindowFormat, static_cast<unsigned>(GetCurrentProcessId()));
    int told = 0;
    for (HWND window = FindWindowW(L"static", title); window != nullptr;
         window = FindWindowExW(nullptr, window, L"static", title)) {
      DWORD owner = 0;
      GetWindowThreadProcessId(window, &owner);
      if (owner != GetCurrentProcessId()) continue;  // a title alone proves nothing
      if (PostMessageW(window, Brisa::kFreshUiReloadMessage, 0, 0)) ++told;
    }
    FactoryLog(kFactoryLogTrace, L"[FreshUiProxy::Command11] reload notice to %d window(s)", told);
    return told;
  }
};

BRISA_STAND_IN(FreshUiProxy, Brisa::IFreshUiProxy::kComponentId);

}  // namespace
}  // namespace BrisaFactory
