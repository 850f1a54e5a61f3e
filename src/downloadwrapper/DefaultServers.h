#pragma once
// The download service's default servers: a deployment setting, read from
// the launcher's configuration.
#include <windows.h>

namespace Brisa {

enum class DefaultServer {
  kTcp,         // TCP connection server (32-character field)
  kDownload,    // the download service's first server (32)
  kStun,        // STUN server (32)
  kNetService,  // network service server, written twice (256)
  kHello,       // hello server (256)
  kConnection,  // connection server (256)
  kService,     // further service server (256)
  kReport,      // report server (256)
};

// The configured host name of `server`, copied into `out` when it has fewer
// than `capacity` characters. Answers 1 when copied; 0 leaves `out` empty,
// with the reason logged (not configured, or too long for its field).
int ReadDefaultServerHost(DefaultServer server, wchar_t* out, size_t capacity);

}  // namespace Brisa
