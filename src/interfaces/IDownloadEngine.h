#pragma once
// The framework's download engine (component id 148); its events are public
// (vexo/IDownloadEngineEvent.h), because a host receives them through the
// download wrapper.
#include "IDownloadConfig.h"
#include "vexo/IComponent.h"
#include "vexo/IDownloadEngineEvent.h"
#include "vexo/IEvent.h"

namespace Brisa {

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
