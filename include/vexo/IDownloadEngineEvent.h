#pragma once
// The events of the framework's download engine, which a host receives when it
// downloads through the module's download wrapper (IDownloadWrapper.h): the
// host implements IDownloadEngineEvent and hands it to SetDownloadEventSink.
#include "Abi.h"
#include "IEvent.h"

namespace Brisa {

// Codes of IDownloadEngineEvent::OnTaskFail. An HTTP status of 400 or more is
// reported as the status itself; everything else is one of these.
enum : DWORD {
  kDownloadErrorConnect = 1001,     // the server cannot be reached, or the connection broke
  kDownloadErrorBadAddress = 1002,  // the configuration names no usable address or file
  kDownloadErrorRedirect = 1003,    // too many redirects, or one without a target or to another scheme
  kDownloadErrorIncomplete = 1004,  // the body ended before its framing said it was complete
  kDownloadErrorWriteFile = 1005,   // the local file cannot be created, written or moved into place
  kDownloadErrorStopped = 1006,     // the engine was released while the task ran
  kDownloadErrorTimeout = 1007,     // no connection or answer in time, or nothing for the low-speed time
  kDownloadErrorHttpStatus = 1008,  // an answer that is neither 200 nor an error status (1xx, 3xx, other 2xx)
  kDownloadErrorFileExists = 1009,  // the local file exists and replacing it was not asked for
  kDownloadErrorSecure = 1010,      // the TLS handshake failed or the server's certificate was refused
  kDownloadErrorBadAnswer = 1011,   // the answer's framing is unusable (a Content-Length that is not one
                                    // number or disagrees with another, a malformed chunk, an unknown coding)
  kDownloadErrorTooSlow = 1012,     // some, but fewer than the low-speed bytes, in the low-speed time
  kDownloadErrorLocalPath = 1013,   // the local path names a DOS device
};

// Events of the download engine, called on the task's worker thread. Sinks
// are registered through the engine's IEventProducer as their IEvent base, so
// every sink registered with the engine must implement this interface. Each
// created task reports OnTaskStart, any number of OnTaskProgress, then exactly
// one OnTaskSuccess or OnTaskFail. A sink must not block on the thread that
// removes it: RemoveEventSink waits for a call in progress to that sink. No
// sink may release the engine: the release stops the running tasks and waits
// for their threads (within a second, however the server behaves).
struct IDownloadEngineEvent : IEvent {
  virtual void VEXO_METHOD OnTaskStart(int taskId, DWORD taskKey) = 0;  // slot 1
  // slot 2: bytes written so far; `total` is 0 when the server sent no length.
  virtual void VEXO_METHOD OnTaskProgress(int taskId, ULONGLONG downloaded, ULONGLONG total) = 0;
  // slot 3: the file is complete at `localPath` (valid during the call only).
  virtual void VEXO_METHOD OnTaskSuccess(int taskId, const wchar_t* localPath) = 0;
  virtual void VEXO_METHOD OnTaskFail(int taskId, DWORD errorCode) = 0;  // slot 4
};

}  // namespace Brisa
