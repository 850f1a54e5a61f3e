#pragma once
#include "vexo/IEvent.h"

namespace Brisa {

// Events of the download engines (IQuickDLEngine). The engine calls them on
// its own worker thread. Parameters named `unused` carry nothing today.
struct IDownloadAndUpdateEvent : IEvent {
  virtual void OnDownloadSuccess(DWORD taskId, DWORD unused) = 0;  // slot 1
  virtual void OnDownloadError(DWORD taskId, DWORD errorCode) = 0;  // slot 2
  virtual void OnProgressChanged(DWORD taskId, DWORD total, DWORD downloaded, DWORD unused1, DWORD unused2,
                                 DWORD unused3) = 0;  // slot 3
  virtual void OnProgressVerify(DWORD taskId, DWORD unused1, DWORD unused2, DWORD unused3,
                                DWORD unused4) = 0;  // slot 4
  virtual void OnProgressFixing(DWORD taskId, DWORD unused1, DWORD unused2, DWORD unused3,
                                DWORD unused4) = 0;  // slot 5
  virtual void OnProgressUpdating(DWORD taskId, DWORD unused1, DWORD unused2, DWORD unused3,
                                  DWORD unused4) = 0;                // slot 6
  virtual void OnUpdateSuccess(DWORD unused) = 0;                    // slot 7
  virtual void OnUpdateFail(DWORD unused1, DWORD unused2) = 0;       // slot 8
};

}  // namespace Brisa
