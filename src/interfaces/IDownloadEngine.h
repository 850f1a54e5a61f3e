#pragma once
// The framework's download engine (component id 148) and the events it sends.
#include "vexo/IComponent.h"
#include "IDownloadConfig.h"
#include "vexo/IEvent.h"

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
  virtual void OnTaskStart(int taskId, DWORD taskKey) = 0;  // slot 1
  // slot 2: bytes written so far; `total` is 0 when the server sent no length.
  virtual void OnTaskProgress(int taskId, ULONGLONG downloaded, ULONGLONG total) = 0;
  // slot 3: the file is complete at `localPath` (valid during the call only).
  virtual void OnTaskSuccess(int taskId, const wchar_t* localPath) = 0;
  virtual void OnTaskFail(int taskId, DWORD errorCode) = 0;  // slot 4
};

// Downloads one file per task over HTTP or HTTPS, as the task's configuration
// record says: scheme, first address server (host, port), timeout, then the
// server path followed by the record's remote file. The file is written to
// the record's local file inside the download folder, through a temporary
// file beside it that replaces the local file only once the body is complete,
// so a failed task leaves an existing file as it was.
struct IDownloadEngine : IComponent, IEventProducer {
  static constexpr DWORD kComponentId = 148;
  virtual void EngineReserved1() = 0;  // slot 8
  // slot 9: sets the download folder; an empty or null text means the
  // process's current directory. Answers 1 when the folder exists.
  virtual int PrepareEngine(const wchar_t* downloadFolder) = 0;
  virtual void EngineReserved3() = 0;  // slot 10
  // slot 11: starts a task from the configuration attached to `taskKey`
  // (SetTaskConfig). `replaceExisting` nonzero lets the task replace an
  // existing local file. The remaining arguments are accepted for the
  // framework's callers and not used. Answers the task id (0 or more), or -1
  // when no task was started (no configuration for the key, no usable address
  // or file name); that refusal is logged and sends no event.
  virtual int CreateTask(DWORD taskKey, DWORD replaceExisting, int reserved3, DWORD reserved4, DWORD reserved5,
                         DWORD reserved6, DWORD reserved7) = 0;
  virtual void EngineReserved5() = 0;  // slot 12
  virtual void EngineReserved6() = 0;  // slot 13
  virtual void EngineReserved7() = 0;  // slot 14
  // slot 15: copies the record that `config` holds and attaches it to
  // `taskKey` for the next CreateTask with that key (the engine keeps no
  // pointer to `config`). A null `config`, or one that holds no record,
  // detaches any configuration from the key; answers 1 when one is attached.
  virtual int SetTaskConfig(DWORD taskKey, IDownloadConfig* config) = 0;
};

}  // namespace Brisa
