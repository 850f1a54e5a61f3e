#pragma once
// An optional second observer of an update run, registered by the host with
// IUpdate::SetUpdateListener. Called on the host's user-interface thread.
#include <windows.h>

#include "UpdateRecords.h"

namespace Brisa {

struct VersionProgressRecord;  // UpdateProgressRecords.h

struct IUpdateListener {
  virtual void ListenerReserved0() = 0;                                  // 0: not called
  virtual void ListenerReserved1() = 0;                                  // 1: not called
  virtual void OnUpdateSuccess() = 0;                                    // 2
  virtual void OnUpdateFail(DWORD errorCode, const wchar_t* file) = 0;   // 3
  virtual void OnUpdaterSignal3() = 0;                                   // 4
  virtual void OnNeedBackgroundUpdate() = 0;                             // 5
  virtual void OnProgress(const VersionProgressRecord* record) = 0;     // 6
  virtual void OnUpdaterSignal6() = 0;                                   // 7
  virtual void OnUpdaterSignal7() = 0;                                   // 8
  virtual void OnPluginDownloadAllSuccess() = 0;                         // 9
  // 10: the listener may set *proceed to say whether the update goes on.
  virtual void OnTaskRecordReady(const UpdateTaskRecord* record, DWORD* proceed) = 0;
  virtual void OnUpdaterValue(DWORD value1, DWORD value2) = 0;           // 11
  virtual void OnNeedSelfUpdate() = 0;                                   // 12
  virtual void OnSelfUpdateByHost() = 0;                                 // 13
  virtual void OnUpdaterPair(DWORD value1, DWORD value2) = 0;            // 14
  virtual void OnNotifyUrl(const wchar_t* address, const wchar_t* objectText, DWORD a, DWORD b, DWORD c,
                           DWORD d) = 0;                                 // 15
  virtual void OnNeedCopyTempFilesToDest() = 0;                          // 16
};

}  // namespace Brisa
