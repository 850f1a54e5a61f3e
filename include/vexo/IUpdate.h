#pragma once
#include "IComponent.h"
#include "IEvent.h"
#include "UpdateRecords.h"

namespace Brisa {

struct IModuleHost;
struct IMessageChannel;
struct IUpdateListener;

// The event interface the update component produces for its sinks; the
// host is told through the message channel instead.
struct IUpdateEvent : IEvent {};

// The host's module interface (slots 8-15).
struct IModule : IComponent {
  virtual int GetModuleType() = 0;                             // 8: always 3
  virtual BOOL Init(IModuleHost* host) = 0;                    // 9
  virtual void SetMessageChannel(IMessageChannel* channel) = 0;  // 10
  virtual int Execute(const void* record, DWORD length) = 0;   // 11
  virtual void Term() = 0;                                     // 12
  virtual void Reserved13() = 0;                               // 13
  virtual void Reserved14() = 0;                               // 14
  virtual void Reserved15() = 0;                               // 15
};

// The update orchestrator (slots 16-42); IEventProducer is its second base.
// Texts and lists cross the boundary as plain buffers, never as library types.
struct IUpdate : IModule, IEventProducer {
  static constexpr DWORD kComponentId = 1374;
  virtual void SetUpdateListener(IUpdateListener* listener) = 0;  // 16
  virtual int StartUpdate(DWORD a1, DWORD a2, DWORD a3, DWORD a4, DWORD a5, DWORD a6, DWORD a7, DWORD a8,
                          DWORD a9, DWORD a10, DWORD a11, DWORD a12, DWORD a13, DWORD a14,
                          DWORD a15) = 0;                                   // 17
  virtual int CheckAndUpdateClient(const wchar_t* commandLine) = 0;        // 18
  virtual void MergeVersionList(const VersionEntryList* list) = 0;          // 19
  virtual int GetUpdateResult() = 0;                                       // 20
  virtual int HasNoFailure() = 0;                                          // 21
  virtual int IsBackgroundUpdate() = 0;                                    // 22
  virtual DWORD GetLastErrorCode() = 0;                                    // 23
  virtual void Stop() = 0;                                                 // 24
  virtual void ContinueUpdate() = 0;                                       // 25
  virtual BOOL TakePendingText(wchar_t* out, DWORD capacity) = 0;          // 26
  virtual void GetUpdaterVersionText(wchar_t* out, DWORD capacity) = 0;    // 27
  virtual BOOL GetUpdateInfo(UpdateResultBlock* block) = 0;                // 28
  virtual int SendUpdaterCommand14() = 0;                                  // 29
  virtual void SetOrbWorkMode(DWORD mode) = 0;                             // 30
  virtual void OnDownloadRepairEXESuccess() = 0;                           // 31
  virtual void OnRepairEXEProgress(WORD percentage) = 0;                   // 32
  virtual void OnRepairEXEFail(int errorCode) = 0;                         // 33
  virtual int NotifyFreshUiProxy() = 0;                                    // 34
  virtual void GetGameProcessInfo(DWORD* processId, DWORD* process, DWORD* startEvent) = 0;  // 35
  virtual DWORD GetConfigFlag4() = 0;                                      // 36
  virtual BOOL InitWithGame(IModuleHost* host, const wchar_t* gameDirectory, DWORD gameIdLow,
                            DWORD gameIdHigh) = 0;                         // 37
  virtual bool PreDownload(DWORD value, UpdateFailureRecord* failure) = 0;  // 38
  virtual void GetVersionData(UpdateVersionData* block) = 0;               // 39
  virtual void GameIdTransmission(DWORD gameIdLow, DWORD gameIdHigh) = 0;  // 40
  virtual bool SetSpeedLimit(DWORD speed) = 0;                             // 41
  virtual void SetExternalContinue(DWORD flag) = 0;                        // 42
};

// The update component's slots after IUpdate: the two the component base
// adds (43, 44) and the component's own (45-47). Declared here, in the
// interface, so that they keep these slots whatever the component's helper
// bases add to its vtable (under the Itanium ABI an overrider of a secondary
// base's operation gets an entry of its own in the primary vtable).
struct IUpdateComponent : IUpdate {
  virtual void Uninitialize() = 0;                                                         // 43
  virtual void GetDllRegistryPath(const wchar_t* givenPath, wchar_t* out, int capacity) = 0;  // 44
  virtual void FireEmptyEvent(DWORD eventId) = 0;  // 45: an "EMPTY" record through the message channel
  virtual void ReportUpdateVersions() = 0;         // 46
  virtual void OnTaskRecordReady(const UpdateTaskRecord* record) = 0;  // 47: may be null
};

}  // namespace Brisa
