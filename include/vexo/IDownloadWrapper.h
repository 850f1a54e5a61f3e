#pragma once
#include "Abi.h"
#include "IComponent.h"
#include "IEvent.h"

namespace Brisa {

// The module's download wrapper (a singleton): starts the download of one
// address through the download engine (IDownloadEngine) with a ready-made
// configuration record.
struct IDownloadWrapper : IComponent {
  static constexpr DWORD kComponentId = 33554457;
  // slot 8: the sink the engine reports to (an IDownloadEngineEvent, passed as
  // its IEvent base); registered with the engine on the next start.
  virtual void VEXO_METHOD SetDownloadEventSink(IEvent* sink) = 0;
  // slot 9: downloads `address` (http:// or https://, host, optional port,
  // path); `secondText` (fewer than 260 characters) names the file to fetch
  // below the address's folder and to write into the engine's download
  // folder. `taskValueA` nonzero lets the task replace an existing file;
  // `taskValueB` is the caller's task key. 1 when the engine created a task.
  virtual int VEXO_METHOD StartDownload(const wchar_t* address, const wchar_t* secondText, DWORD taskValueA,
                                        DWORD taskValueB) = 0;
};

}  // namespace Brisa
