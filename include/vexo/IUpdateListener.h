#pragma once
// An optional second observer of an update run, registered by the host with
// IUpdate::SetUpdateListener. Called on the host's user-interface thread.
#include "Abi.h"
#include "UpdateRecords.h"

namespace Brisa {

struct VersionProgressRecord;  // UpdateProgressRecords.h

struct IUpdateListener {
  virtual void VEXO_METHOD ListenerReserved0() = 0;                                 // 0: not called
  virtual void VEXO_METHOD ListenerReserved1() = 0;                                 // 1: not called
  virtual void VEXO_METHOD OnUpdateSuccess() = 0;                                   // 2
  virtual void VEXO_METHOD OnUpdateFail(DWORD errorCode, const wchar_t* file) = 0;  // 3
  virtual void VEXO_METHOD OnUpdaterSignal3() = 0;                                  // 4
  virtual void VEXO_METHOD OnNeedBackgroundUpdate() = 0;                            // 5
  virtual void VEXO_METHOD OnProgress(const VersionProgressRecord* record) = 0;     // 6
  virtual void VEXO_METHOD OnUpdaterSignal6() = 0;                                  // 7
  virtual void VEXO_METHOD OnUpdaterSignal7() = 0;                                  // 8
  virtual void VEXO_METHOD OnPluginDownloadAllSuccess() = 0;                        // 9
  // 10: the listener may set *proceed to say whether the update goes on.
  virtual void VEXO_METHOD OnTaskRecordReady(const UpdateTaskRecord* record, DWORD* proceed) = 0;
  virtual void VEXO_METHOD OnUpdaterValue(DWORD value1, DWORD value2) = 0;  // 11
  virtual void VEXO_METHOD OnNeedSelfUpdate() = 0;                          // 12
  virtual void VEXO_METHOD OnSelfUpdateByHost() = 0;                        // 13
  virtual void VEXO_METHOD OnUpdaterPair(DWORD value1, DWORD value2) = 0;   // 14
  virtual void VEXO_METHOD OnNotifyUrl(const wchar_t* address, const wchar_t* objectText, DWORD a, DWORD b, DWORD c,
                                       DWORD d) = 0;         // 15
  virtual void VEXO_METHOD OnNeedCopyTempFilesToDest() = 0;  // 16
};

}  // namespace Brisa
