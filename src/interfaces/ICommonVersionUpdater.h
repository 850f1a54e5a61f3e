#pragma once
// The framework's version updater (component id 1014) and the sink through
// which it reports an update run. Events reach the sink on the thread that
// started the updater, from that thread's message loop, so the sink runs on
// the update component's thread.
#include "vexo/IComponent.h"
#include "vexo/IEvent.h"
#include "IUpdateConfigData.h"
#include "vexo/UpdateRecords.h"

namespace Brisa {

struct VersionProgressRecord;   // UpdateProgressRecords.h
struct UpdateFailureDetail;     // UpdateProgressRecords.h

// Registered with the updater's IEventProducer (kept value 0).
struct IVersionUpdaterEvent : IEvent {
  // 1: block may be null; text is the updater's result text.
  virtual void OnUpdateSuccess(const UpdateResultBlock* block, const wchar_t* text) = 0;
  // 2: block and file may be null.
  virtual void OnUpdateFail(const UpdateResultBlock* block, DWORD errorCode, const wchar_t* file) = 0;
  virtual void OnUpdaterSignal3() = 0;                                      // 3
  virtual void OnNeedBackgroundUpdate() = 0;                                // 4
  virtual void OnVersionUpdateInfo(const VersionProgressRecord* record) = 0;  // 5
  virtual void OnUpdaterSignal6() = 0;                                      // 6
  virtual void OnUpdaterSignal7() = 0;                                      // 7
  virtual void Reserved8() = 0;                                             // 8
  virtual void OnPluginDownloadAllSuccess() = 0;                            // 9
  virtual void OnTaskRecord(const UpdateTaskRecord* record) = 0;            // 10: may be null
  virtual void OnUpdaterValue(DWORD value1, DWORD value2) = 0;              // 11
  virtual void OnNeedSelfUpdate() = 0;                                      // 12
  virtual void SetUpdaterText13(const wchar_t* text) = 0;                   // 13
  virtual void SetUpdaterValue14(DWORD value) = 0;                          // 14
  virtual void SetUpdaterText15(const wchar_t* text) = 0;                   // 15
  virtual void SetUpdaterValue16(DWORD value) = 0;                          // 16
  virtual void OnUpdaterPair(DWORD value1, DWORD value2) = 0;               // 17
  virtual void OnNotifyText(const wchar_t* text, DWORD a, DWORD b, DWORD c, DWORD d) = 0;  // 18
  virtual void Reserved19() = 0;                                            // 19
  virtual void OnWaitNotice(DWORD value) = 0;                               // 20: 0 begins the wait notice
  virtual void OnRecvConfigData(IUpdateConfigData* data, DWORD error) = 0;  // 21: data may be null
  virtual void SetUpdaterValue22(DWORD value) = 0;                          // 22
  virtual void OnNeedCopyTempFilesToDest() = 0;                             // 23
};

// Text operations take the capacity in characters (terminator included) and
// never write past it.
struct ICommonVersionUpdater : IComponent, IEventProducer {
  static constexpr DWORD kComponentId = 1014;
  // 8: nonzero when the update started; its events follow on the sink.
  virtual int UpdateVersion(DWORD a1, DWORD a2, DWORD a3, DWORD a4, DWORD a5, DWORD a6, DWORD a7, DWORD a8,
                            DWORD a9, DWORD a10, DWORD a11, DWORD a12, DWORD a13, DWORD a14, DWORD a15,
                            DWORD a16, DWORD a17, DWORD a18, DWORD a19) = 0;
  virtual void SetConnectionSettings(const ConnectionEntry* entry) = 0;  // 9: copied by the updater
  // 10: the game directory the run works on and the game id.
  virtual BOOL Initialize(const wchar_t* gameDirectory, DWORD gameIdLow, DWORD gameIdHigh, DWORD reserved) = 0;
  virtual void UpdaterReserved11() = 0;                                  // 11
  virtual void Continue() = 0;                                           // 12
  virtual void GetVersionText(wchar_t* out, DWORD capacity) = 0;         // 13
  virtual void Command14() = 0;                                          // 14
  virtual void UpdaterReserved15() = 0;                                  // 15
  virtual void UpdaterReserved16() = 0;                                  // 16
  virtual void UpdaterReserved17() = 0;                                  // 17
  virtual void UpdaterReserved18() = 0;                                  // 18
  virtual void GetUpdateName(wchar_t* out, DWORD capacity) = 0;          // 19
  virtual void GetFailureDetail(UpdateFailureDetail* detail) = 0;        // 20: fills a zeroed record
  // 21: valid until the next call into the updater; never null.
  virtual const wchar_t* GetResultText() = 0;
  virtual void GetFailureText(wchar_t* out, DWORD capacity) = 0;         // 22
  virtual void Command23() = 0;                                          // 23
  virtual void SetOrbWorkMode(DWORD mode, DWORD reserved) = 0;           // 24
  virtual void Command25() = 0;                                          // 25
  virtual void UpdaterReserved26() = 0;                                  // 26
  virtual void UpdaterReserved27() = 0;                                  // 27
  virtual bool PreDownload(DWORD value) = 0;                             // 28
  virtual bool SetSpeedLimit(DWORD bytesPerSecond) = 0;                  // 29
  virtual void GameIdTransmission(DWORD gameIdLow, DWORD gameIdHigh) = 0;  // 30
  virtual void UpdaterReserved31() = 0;                                  // 31
  virtual void UpdaterReserved32() = 0;                                  // 32
  virtual void UpdaterReserved33() = 0;                                  // 33
  virtual void SetExternalContinue(bool externalContinue) = 0;           // 34
};

}  // namespace Brisa
