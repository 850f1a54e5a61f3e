#pragma once
#include "vexo/IComponent.h"
#include "vexo/IEvent.h"

namespace Brisa {

constexpr DWORD kInvalidDLTaskId = 0xFFFFFFFF;

// Error codes of IDownloadAndUpdateEvent::OnDownloadError from the quick
// download engine. An HTTP status of 400 or more is reported as the status
// itself; everything else is one of these.
enum : DWORD {
  kQuickDLErrorConnect = 1001,      // the server cannot be reached, or the connection broke
  kQuickDLErrorBadAddress = 1002,   // the address cannot be parsed (not http/https)
  kQuickDLErrorRedirect = 1003,     // too many redirects, or a redirect without a target
  kQuickDLErrorIncomplete = 1004,   // the body ended before its framing said it was complete
  kQuickDLErrorWriteFile = 1005,    // the local file cannot be created, written or moved into place
  kQuickDLErrorStopped = 1006,      // StopTask ended the task
  kQuickDLErrorTimeout = 1007,      // no connection or answer in time, or nothing for the low-speed time
  kQuickDLErrorHttpStatus = 1008,   // an answer that is not an error status nor success (1xx, 3xx)
  kQuickDLErrorFileExists = 1009,   // the local path exists and replacing was not asked for
  kQuickDLErrorSecure = 1010,       // the TLS handshake failed or the server's certificate was refused
  kQuickDLErrorBadAnswer = 1011,    // the answer's framing is unusable (a Content-Length that is not one
                                    // number or disagrees with another, a malformed chunk, an unknown coding)
  kQuickDLErrorTooSlow = 1012,      // some, but fewer than the low-speed bytes, in the low-speed time
};

// The framework's quick download engine (component id 1552). Its second base,
// IEventProducer, registers IDownloadAndUpdateEvent sinks (passed as their
// IEvent base); every sink receives the events of every task. Each started
// task ends with exactly one OnDownloadSuccess or OnDownloadError.
struct IQuickDLEngine : IComponent, IEventProducer {
  static constexpr DWORD kComponentId = 1552;
  // slot 8: `workDirectory` is where the engine may keep its own files; answers 1.
  virtual int Initialize(const wchar_t* workDirectory, DWORD reserved) = 0;
  // slot 9: nonzero when the engine's worker runs and takes tasks.
  virtual BOOL Start() = 0;
  // slot 10: downloads `url` (UTF-8, http or https, percent-encoded) to
  // `localPath` (UTF-8). The body goes to a temporary file beside the local
  // path, which replaces the local path only once the download is complete,
  // so a failed task leaves no file there. `replaceExisting` 0 refuses a local
  // path that already exists. `timeoutSeconds` nonzero bounds the connect
  // and first-byte limits and the low-speed time; 0 keeps the engine's
  // settings. Answers the task id, kInvalidDLTaskId when no task was started
  // (no Start, no address, an empty local path or one naming a DOS device).
  virtual DWORD CreateTask(const char* url, const char* localPath, DWORD reserved1, BOOL replaceExisting,
                           DWORD timeoutSeconds, DWORD reserved4, DWORD reserved5) = 0;
  // slot 11: ends the task; a running task then reports kQuickDLErrorStopped.
  virtual void StopTask(DWORD taskId) = 0;
};

}  // namespace Brisa
