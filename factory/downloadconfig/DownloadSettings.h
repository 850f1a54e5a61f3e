#pragma once
// The download limits of the factory's engines: the [Download] section of the
// component registry file, bounding every task's own timeout.
//   [Download]
//   ConnectTimeoutMs=15000     ; to open a connection
//   FirstByteTimeoutMs=30000   ; from the request to the answer's whole head
//   LowSpeedBytes=1024         ; fewer than this many bytes ...
//   LowSpeedSeconds=30         ; ... in this many seconds end the task
// A missing, empty or non-numeric value, or 0, keeps the default.
#include <windows.h>

#include "HttpClient.h"

namespace BrisaFactory {

// The settings of the registry file a component request names (null: Brisa.ini beside the executable).
VexoHttp::DownloadLimits ReadDownloadLimits(const wchar_t* registryPath);

// The limits of one task: `taskTimeoutMs` (0: none given) bounds the connect
// and first-byte limits and the low-speed time, never beyond the settings.
VexoHttp::DownloadLimits LimitsForTask(const VexoHttp::DownloadLimits& settings, DWORD taskTimeoutMs);

}  // namespace BrisaFactory
