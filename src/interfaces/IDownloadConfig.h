#pragma once
// The download-configuration component (id 140) and the fixed engine
// configuration record it carries from the download wrapper to the download
// engine (IDownloadEngine::SetTaskConfig).
#include <windows.h>

#include <cstddef>

#include "vexo/IComponent.h"

namespace Brisa {

#pragma pack(push, 1)

// One address server: the host and port of the address to download from.
struct DownloadAddressServer {
  wchar_t szHost[64];  // zero-terminated within the field
  DWORD dwIPv4;        // inet_addr of the host when it is a dotted address, else 0
  WORD wPort;
  WORD wPadding;
};
static_assert(sizeof(DownloadAddressServer) == 136, "address server entry is 136 bytes");

// Default servers of the download service. The engine of this tree carries
// them but does not contact them: an HTTP download needs only the address.
template <size_t kHostChars>
struct DownloadDefaultServer {
  wchar_t szHost[kHostChars];  // empty when the deployment names none
  WORD wPort;
};
using DownloadShortServer = DownloadDefaultServer<32>;
using DownloadLongServer = DownloadDefaultServer<256>;
struct DownloadLongServerTwoPorts {
  wchar_t szHost[256];
  WORD wPort;
  WORD wSecondPort;
};

// Little-endian, 23,308 bytes; every byte not named here is zero.
struct DownloadConfigRecord {
  static constexpr DWORD kSchemeHttp = 1;
  static constexpr DWORD kSchemeHttps = 5;
  static constexpr WORD kMaxAddressServers = 64;

  wchar_t szServerPath[4096];  // 0: folder part of the address path, "dir/sub/" (no leading slash)
  wchar_t szRemoteFile[260];   // 8192: file to fetch, relative to the server path
  wchar_t szLocalFile[260];    // 8712: file to write, relative to the engine's download folder
  DWORD dwFlags;               // 9232: 0 (no option is defined)
  BYTE reserved9236[4];
  DWORD dwTimeoutMs;  // 9240: connect / send / receive timeout in ms; 0 keeps WinHTTP's defaults
  BYTE reserved9244[4];
  WORD wAddressServerCount;  // 9248: entries used in addressServers, 1..64
  BYTE reserved9250[2];
  DownloadAddressServer addressServers[kMaxAddressServers];  // 9252: the engine uses the first
  BYTE reserved17956[4];
  DWORD dwReserved17960;                  // 17960: 0
  DownloadShortServer tcpServer;          // 17964: TCP connection server, port 443
  DownloadShortServer downloadServer;     // 18030: the download service's first server, 8000
  DownloadShortServer stunServer;         // 18096: STUN server, 8000
  DownloadLongServer netServer;           // 18162: network service server, 8000
  DownloadLongServer netServerHttp;       // 18676: the same network service server, 80
  DownloadLongServerTwoPorts helloServer;  // 19190: hello server, 8000 and 443
  DownloadLongServer connectionServer;    // 19706: connection server, 443
  DownloadLongServer serviceServer;       // 20220: further service server, 443
  DownloadLongServer reportServer;        // 20734: report server, 443
  DWORD dwDefaultServersSet;              // 21248: 1 once the default servers are written
  DWORD dwReserved21252;                  // 21252: 0
  BYTE reserved21256[2048];
  DWORD dwScheme;  // 23304: kSchemeHttp or kSchemeHttps
};

#pragma pack(pop)

static_assert(sizeof(DownloadConfigRecord) == 23308, "configuration record is 23,308 bytes");
static_assert(offsetof(DownloadConfigRecord, szRemoteFile) == 8192, "layout");
static_assert(offsetof(DownloadConfigRecord, szLocalFile) == 8712, "layout");
static_assert(offsetof(DownloadConfigRecord, dwFlags) == 9232, "layout");
static_assert(offsetof(DownloadConfigRecord, dwTimeoutMs) == 9240, "layout");
static_assert(offsetof(DownloadConfigRecord, wAddressServerCount) == 9248, "layout");
static_assert(offsetof(DownloadConfigRecord, addressServers) == 9252, "layout");
static_assert(offsetof(DownloadConfigRecord, dwReserved17960) == 17960, "layout");
static_assert(offsetof(DownloadConfigRecord, tcpServer) == 17964, "layout");
static_assert(offsetof(DownloadConfigRecord, downloadServer) == 18030, "layout");
static_assert(offsetof(DownloadConfigRecord, stunServer) == 18096, "layout");
static_assert(offsetof(DownloadConfigRecord, netServer) == 18162, "layout");
static_assert(offsetof(DownloadConfigRecord, netServerHttp) == 18676, "layout");
static_assert(offsetof(DownloadConfigRecord, helloServer) == 19190, "layout");
static_assert(offsetof(DownloadConfigRecord, connectionServer) == 19706, "layout");
static_assert(offsetof(DownloadConfigRecord, serviceServer) == 20220, "layout");
static_assert(offsetof(DownloadConfigRecord, reportServer) == 20734, "layout");
static_assert(offsetof(DownloadConfigRecord, dwDefaultServersSet) == 21248, "layout");
static_assert(offsetof(DownloadConfigRecord, dwReserved21252) == 21252, "layout");
static_assert(offsetof(DownloadConfigRecord, dwScheme) == 23304, "layout");

// The framework's download-configuration component (component id 140).
struct IDownloadConfig : IComponent {
  static constexpr DWORD kComponentId = 140;
  // slot 8: copies and checks the record (the caller's memory may be gone
  // right after the call). A record whose texts are not terminated within
  // their fields, or whose address-server count is not 1..64, is refused:
  // answers 0, logs why and holds no record afterwards. `label` names the
  // record in log lines and may be empty.
  virtual int LoadConfigRecord(const DownloadConfigRecord* record, const wchar_t* label) = 0;
  // slot 9: copies the held record into `out`; 0 when none is held.
  virtual int GetConfigRecord(DownloadConfigRecord* out) = 0;
};

}  // namespace Brisa
