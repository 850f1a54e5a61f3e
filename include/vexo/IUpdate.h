#pragma once
#include "Abi.h"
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
  virtual int VEXO_METHOD GetModuleType() = 0;                               // 8: always 3
  virtual BOOL VEXO_METHOD Init(IModuleHost* host) = 0;                      // 9
  virtual void VEXO_METHOD SetMessageChannel(IMessageChannel* channel) = 0;  // 10
  virtual int VEXO_METHOD Execute(const void* record, DWORD length) = 0;     // 11
  virtual void VEXO_METHOD Term() = 0;                                       // 12
  virtual void VEXO_METHOD Reserved13() = 0;                                 // 13
  virtual void VEXO_METHOD Reserved14() = 0;                                 // 14
  virtual void VEXO_METHOD Reserved15() = 0;                                 // 15
};

// The update orchestrator (slots 16-42); IEventProducer is its second base.
// Texts and lists cross the boundary as plain buffers, never as library types.
struct IUpdate : IModule, IEventProducer {
  static constexpr DWORD kComponentId = 1374;
  virtual void VEXO_METHOD SetUpdateListener(IUpdateListener* listener) = 0;  // 16
  // 17: starts a run of the version updater; Execute(kStartUpdateCommand)
  // calls it with what it obtained from the host and the configuration, so a
  // host rarely calls it itself. Answers the updater's start result, or 0 when
  // no updater could be created or the free disk space is short (then
  // *failureRecord's error code is kDiskSpaceShortError). The arguments are
  // handed to the updater's UpdateVersion in this order.
  virtual int VEXO_METHOD StartUpdate(
      DWORD sessionValue,     // SessionRecord::dwHostValueA (IModuleHost::GetSessionInfo)
      DWORD serviceValue,     // ServiceRecords::dwHostValueB (the host's service 5)
      DWORD reserved3,        // 0
      DWORD appIdBelowRange,  // minAppId - 1, or 99 when minAppId is 0
      DWORD minAppId,         // "safe\minappid" of commonconfig.cfg
      DWORD maxAppId,         // "safe\maxappid" of commonconfig.cfg
      DWORD failureRecord,    // address of an UpdateFailureRecord, or 0
      DWORD updaterValue8,    // the updater's own values 8-13: 0 from Execute
      DWORD updaterValue9, DWORD updaterValue10, DWORD updaterValue11, DWORD updaterValue12, DWORD updaterValue13,
      DWORD updaterValue16,  // handed over as the updater's value 16: 0 from Execute
      DWORD updaterFlag17    // its low 8 bits become the updater's value 17: 0 from Execute
      ) = 0;
  // 18: updates the launcher's own files through the assistant program when
  // they are out of date (Execute(kClientUpdateCommand) passes the process's
  // command line); 0 when the assistant was started and the launcher should end.
  virtual int VEXO_METHOD CheckAndUpdateClient(const wchar_t* commandLine) = 0;
  virtual void VEXO_METHOD MergeVersionList(const VersionEntryList* list) = 0;  // 19: kept, items merged by id
  virtual int VEXO_METHOD GetUpdateResult() = 0;     // 20: 0 no result yet, 1 failed, 2 succeeded
  virtual int VEXO_METHOD HasNoFailure() = 0;        // 21: 1 unless the current run failed
  virtual int VEXO_METHOD IsBackgroundUpdate() = 0;  // 22: the updater went on in the background
  virtual DWORD VEXO_METHOD GetLastErrorCode() = 0;  // 23: the client update's last error code
  virtual void VEXO_METHOD Stop() = 0;               // 24: writes the run's statistics (Term calls it)
  virtual void VEXO_METHOD ContinueUpdate() = 0;     // 25: the updater goes on where it waits
  // 26: moves the updater's pending text into out (capacity in characters,
  // terminator included); 0 when there is none.
  virtual BOOL VEXO_METHOD TakePendingText(wchar_t* out, DWORD capacity) = 0;
  // 27: the updater's "<from>-><to>" version text (capacity in characters).
  virtual void VEXO_METHOD GetUpdaterVersionText(wchar_t* out, DWORD capacity) = 0;
  virtual BOOL VEXO_METHOD GetUpdateInfo(UpdateResultBlock* block) = 0;  // 28: the updater's last result block
  virtual int VEXO_METHOD SendUpdaterCommand14() = 0;                    // 29: passes command 14 on; always 1
  virtual void VEXO_METHOD SetOrbWorkMode(DWORD mode) = 0;  // 30: for the next updater; nonzero: the host self-updates
  // 31-33: how a repair tool download ends or advances (percentage 0-100);
  // the progress reaches the host as VERSIONUPDATEINFO records of step 11.
  virtual void VEXO_METHOD OnDownloadRepairEXESuccess() = 0;
  virtual void VEXO_METHOD OnRepairEXEProgress(WORD percentage) = 0;
  virtual void VEXO_METHOD OnRepairEXEFail(int errorCode) = 0;
  virtual int VEXO_METHOD NotifyFreshUiProxy() = 0;  // 34: asks the launcher's UI to reload its resources
  // 35: the game process started ahead of time: its id, process handle and
  // start event (0 when none was started).
  virtual void VEXO_METHOD GetGameProcessInfo(DWORD* processId, DWORD* process, DWORD* startEvent) = 0;
  virtual DWORD VEXO_METHOD GetConfigFlag4() = 0;  // 36: 4 when the version's configuration data set flag 4
  // 37: Init with the game's folder (its "config" folder holds the
  // configuration files) and the game id's two halves.
  virtual BOOL VEXO_METHOD InitWithGame(IModuleHost* host, const wchar_t* gameDirectory, DWORD gameIdLow,
                                        DWORD gameIdHigh) = 0;
  // 38: downloads the next versions without installing them; false when it
  // did not start (*failure's error code says why when it was the disk space).
  virtual bool VEXO_METHOD PreDownload(DWORD value, UpdateFailureRecord* failure) = 0;
  virtual void VEXO_METHOD GetVersionData(UpdateVersionData* block) = 0;  // 39: the installed version's data entry
  virtual void VEXO_METHOD GameIdTransmission(DWORD gameIdLow, DWORD gameIdHigh) = 0;  // 40: to the updater
  virtual bool VEXO_METHOD SetSpeedLimit(DWORD speed) = 0;  // 41: bytes per second, 0 none; false without updater
  // 42: nonzero: after the plug-ins the update waits for the host's
  // ContinueUpdate (the listener hears OnPluginDownloadAllSuccess).
  virtual void VEXO_METHOD SetExternalContinue(DWORD flag) = 0;
};

}  // namespace Brisa
