#pragma once
// How the freshness proxy (component 33554455) reaches the launcher's user
// interface: the host keeps a hidden window of class "static" titled
// "VEXO_FRESHUI_HOST_<its process id>", and the proxy's Command11 posts
// kFreshUiReloadMessage (both parameters 0) to every such window of the
// calling process. The host then reloads its user-interface resources, which
// the update's freshness check may just have replaced.
#include "Abi.h"

namespace Brisa {

constexpr UINT kFreshUiReloadMessage = WM_APP + 0x11;
constexpr wchar_t kFreshUiHostWindowFormat[] = L"VEXO_FRESHUI_HOST_%u";

}  // namespace Brisa
