#pragma once
// Control of the separate background downloader program: it must be gone
// before an update goes on with the updater's task record.
#include <windows.h>

namespace Brisa {

// Mix-in base of the update component for finding and closing the background downloader.
template <typename C>
class BkgDloaderhelper {};

}  // namespace Brisa
