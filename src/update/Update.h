#pragma once
// The update orchestrator (component 1374). The host drives it with numbered
// commands through Execute; it creates the outside version updater, turns the
// updater's events into records on the host's message channel and into
// statistics, and starts the repair, background-downloader, client-update
// and freshness flows.
//
// Every operation runs on the host's user-interface thread: the updater's
// events, the interval ticks and the thread timer all arrive there from its
// message loop, so the component takes no locks. Texts from the host and the
// updater are read only within their fields, and copied into the component's
// buffers only when they fit.
//
// The flows are objects of their own, each with its state and a small
// observer interface back to this orchestrator (a nested ...Link member):
// progress (UpdateProgress.h), failure report (FailureReport.h), repair
// (RepairFlow.h), client update (ClientUpdate.h), background-downloader
// control (BkgDownloaderFlow.h) and UI freshness (FreshUI.h). The clock, the
// process list and the programs started are asked of one UpdateEnvironment
// (the real one in production, a scripted one in tests). The orchestrator keeps the component's slots and
// forwards; it is implemented in several files, one per responsibility, and
// each block below names its file.
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/BrisaPtr.h"
#include "framework/Component.h"
#include "framework/EventImpl.h"
#include "framework/Log.h"
#include "framework/MessageEvent.h"
#include "framework/TimerHelper.h"
#include "framework/Timerable.h"
#include "interfaces/ICommonVersionUpdater.h"
#include "interfaces/IUpdateComponent.h"
#include "interfaces/IFreshUiProxy.h"
#include "vexo/ILaunchSettings.h"
#include "vexo/IModuleHost.h"
#include "interfaces/IPimLoginStorage.h"
#include "vexo/IUpdate.h"
#include "vexo/IUpdateListener.h"
#include "vexo/UpdateEvents.h"
#include "vexo/UpdateProgressRecords.h"
#include "vexo/UpdateRecords.h"
#include "update/BkgDownloaderControl.h"
#include "update/BkgDownloaderFlow.h"
#include "update/ClientUpdate.h"
#include "update/ErrorTips.h"
#include "update/FailureReport.h"
#include "update/FreshUI.h"
#include "update/RepairFlow.h"
#include "update/UpdateEnvironment.h"
#include "update/UpdateProgress.h"
#include "update/config/ConfigReaders.h"
#include "util/FileOperator.h"
#include "util/ProcessHelp.h"
#include "util/ScopedHandle.h"
#include "util/StringManipulate.h"

namespace Brisa {

// The free-space threshold when no progress record named one.
constexpr DWORD kDefaultMinFreeDisk = 0x100000;
// The period of the progress interval.
constexpr DWORD kProgressIntervalMs = 2000;

// A version entry kept by MergeVersionList: its values and its own copy of
// the items.
struct MergedVersionEntry {
  DWORD dwValue = 0;
  DWORD dwId = 0;
  std::vector<VersionItem> items;
  DWORD dwValue24 = 0;
  DWORD dwValue28 = 0;
};

class CUpdate
    : public MessageEventImpl<IEventProducerImpl<IUpdateEvent, TComponentImpl<IUpdateComponent, CUpdate, 1374, 1, 0>>>,
      public IEventImpl<IVersionUpdaterEvent, 1>,
      public FileOperator<CUpdate>,
      public StringManipulate<CUpdate>,
      public TLogHelp<CUpdate, 1374>,
      public TTimerHelper<CUpdate, 0>,
      public TTimerable<CUpdate, 0>,
      public FreshUIListener,
      public ProcessHelp<CUpdate>,
      public BkgDloaderhelper<CUpdate> {
 public:
  CUpdate();
  ~CUpdate() override;

  // ---- The component and its module operations (Update.cpp) ----
  // IModule
  int GetModuleType() override;                             // 8
  BOOL Init(IModuleHost* host) override;                    // 9
  int Execute(const void* record, DWORD length) override;   // 11
  void Term() override;                                     // 12
  void Reserved13() override;                               // 13
  void Reserved14() override;                               // 14
  void Reserved15() override;                               // 15
  // IUpdate
  BOOL InitWithGame(IModuleHost* host, const wchar_t* gameDirectory, DWORD gameIdLow,
                    DWORD gameIdHigh) override;             // 37
  // TComponentImpl
  void Uninitialize() override;                             // 43

  // ---- Driving the version updater (UpdaterDriving.cpp) ----
  void SetUpdateListener(IUpdateListener* listener) override;  // 16
  int StartUpdate(DWORD a1, DWORD a2, DWORD a3, DWORD a4, DWORD a5, DWORD a6, DWORD a7, DWORD a8, DWORD a9,
                  DWORD a10, DWORD a11, DWORD a12, DWORD a13, DWORD a14, DWORD a15) override;  // 17
  void MergeVersionList(const VersionEntryList* list) override;           // 19
  int GetUpdateResult() override;                                         // 20
  int HasNoFailure() override;                                            // 21
  int IsBackgroundUpdate() override;                                      // 22
  DWORD GetLastErrorCode() override;                                      // 23
  void Stop() override;                                                   // 24
  void ContinueUpdate() override;                                         // 25
  BOOL TakePendingText(wchar_t* out, DWORD capacity) override;            // 26
  void GetUpdaterVersionText(wchar_t* out, DWORD capacity) override;      // 27
  BOOL GetUpdateInfo(UpdateResultBlock* block) override;                  // 28
  int SendUpdaterCommand14() override;                                    // 29
  void SetOrbWorkMode(DWORD mode) override;                               // 30
  DWORD GetConfigFlag4() override;                                        // 36
  bool PreDownload(DWORD value, UpdateFailureRecord* failure) override;   // 38
  void GetVersionData(UpdateVersionData* block) override;                 // 39
  void GameIdTransmission(DWORD gameIdLow, DWORD gameIdHigh) override;    // 40
  bool SetSpeedLimit(DWORD speed) override;                               // 41
  void SetExternalContinue(DWORD flag) override;                          // 42
  // The entries MergeVersionList has gathered.
  const std::vector<MergedVersionEntry>& MergedVersionLists() const { return m_mergedVersionLists; }
  // IUpdateComponent, after FireEmptyEvent (45)
  void ReportUpdateVersions() override;                                   // 46
  // Background downloader control (BkgDownloaderControl.cpp).
  void OnTaskRecordReady(const UpdateTaskRecord* record) override;        // 47

  // ---- Updater run events and simple events (UpdateRunEvents.cpp) ----
  // IVersionUpdaterEvent
  void OnUpdateSuccess(const UpdateResultBlock* block, const wchar_t* text) override;  // 1
  void OnUpdaterSignal3() override;                                       // 3
  void OnNeedBackgroundUpdate() override;                                 // 4
  void OnUpdaterSignal6() override;                                       // 6
  void OnUpdaterSignal7() override;                                       // 7
  void Reserved8() override;                                              // 8
  void OnPluginDownloadAllSuccess() override;                             // 9
  void OnTaskRecord(const UpdateTaskRecord* record) override;             // 10
  void OnUpdaterValue(DWORD value1, DWORD value2) override;               // 11
  void OnNeedSelfUpdate() override;                                       // 12
  void SetUpdaterText13(const wchar_t* text) override;                    // 13
  void SetUpdaterValue14(DWORD value) override;                           // 14
  void SetUpdaterText15(const wchar_t* text) override;                    // 15
  void SetUpdaterValue16(DWORD value) override;                           // 16
  void OnUpdaterPair(DWORD value1, DWORD value2) override;                // 17
  void OnNotifyText(const wchar_t* text, DWORD a, DWORD b, DWORD c, DWORD d) override;  // 18
  void Reserved19() override;                                             // 19
  void OnWaitNotice(DWORD value) override;                                // 20
  void OnRecvConfigData(IUpdateConfigData* data, DWORD error) override;   // 21
  void SetUpdaterValue22(DWORD value) override;                           // 22
  void OnNeedCopyTempFilesToDest() override;                              // 23

  // ---- Progress (UpdateProgressEvents.cpp) ----
  void OnVersionUpdateInfo(const VersionProgressRecord* record) override;  // sink slot 5
  void OnInterval(DWORD value) override;  // the progress interval's tick (IIntervalEvent)
  void SendRepairProgress(WORD percent);
  // Ends the progress interval and the wait notice; nothing when not running.
  void StopProgressInterval();

  // ---- Failure handling (UpdateFailure.cpp; the report is FailureReport.h's) ----
  void OnUpdateFail(const UpdateResultBlock* block, DWORD errorCode, const wchar_t* file) override;  // sink slot 2
  BOOL NeedLaunchRepairWhenUpdateFail(DWORD errorCode);
  void DiagnoseUpdateFail();
  void ReportUpdateFail();
  int GetErrorTipType(DWORD errorCode);
  void GetErrorTip(TipField& tip, TipField& link, DWORD errorCode);
  void GetErrorTipWithFile(TipField& tip, TipField& link, DWORD errorCode, const wchar_t* file);
  const wchar_t* GetPromptText(DWORD code, const wchar_t* baseDirectory);
  const wchar_t* GetPromptText2(DWORD code, const wchar_t* baseDirectory);

  // ---- Repair launching (the flow of RepairFlow.h; forwarded in RepairLink.cpp) ----
  void OnDownloadRepairEXESuccess() override;            // 31
  void OnRepairEXEProgress(WORD percentage) override;    // 32
  void OnRepairEXEFail(int errorCode) override;          // 33
  // The update goes on without repair: EMPTY 0x10000108 and the updater's Command25.
  void ProceedWithUpdate();

  // ---- Client update (the flow of ClientUpdate.h; forwarded in Update.cpp) ----
  int CheckAndUpdateClient(const wchar_t* commandLine) override;  // 18
  void GetGameProcessInfo(DWORD* processId, DWORD* process, DWORD* startEvent) override;  // 35

  // ---- Around the background downloader (BkgDownloaderControl.cpp) ----
  // The background downloader is out of the way: the update goes on (or the
  // client check runs first), and LoginP.dat records whether to ask about a
  // game backup.
  void OnStopPreDLBrisaDLSuccess();

  // ---- UI freshness check (FreshUI.h; the component's side in BkgDownloaderControl.cpp) ----
  int NotifyFreshUiProxy() override;  // 34
  void OnFreshUIDone(BOOL success) override;
  // Starts the freshness check of the game directory against the list named
  // by the configuration text; listener is told when it ends.
  void StartFreshCheck(const wchar_t* gameDirectory, const wchar_t* configText, FreshUIListener* listener);

 private:
  // ---- The component and its module operations (Update.cpp) ----
  // Command 0x100: the statistics scene, the host values, the application-id range, the start.
  int StartFromCommand();
  // Command 0x102; 1 when the update was closed.
  int CloseFromCommand();
  void OfferSurvey();
  void RecordRunDuration();

  // What the orchestrator and its flows ask of the system.
  UpdateEnvironment& m_environment = SystemEnvironment();
  IUpdateListener* m_pListener = nullptr;
  IModuleHost* m_pHost = nullptr;
  IReportRecord* m_pReport = nullptr;
  DWORD m_dwLastErrorCode = 0;
  DWORD m_dwMinFreeDisk = 0;  // 0 means kDefaultMinFreeDisk; replaced by each progress record
  DWORD m_dwRunStartTick = m_environment.TickCount();
  TBrisaPtr<IFreshUiProxy, 1> m_freshUiProxy;
  ConnectionSettings m_connectionSettings = {};
  ICommonVersionUpdater* m_pVersionUpdater = nullptr;
  std::vector<MergedVersionEntry> m_mergedVersionLists;
  std::wstring m_strPendingText;
  UpdateResultBlock m_updateInfo = {};
  DWORD m_dwUpdateResult = 0;  // 0 none yet, 1 failed, 2 succeeded
  wchar_t m_szUpdaterText13[260] = {};
  wchar_t m_szUpdaterText15[260] = {};
  DWORD m_dwUpdaterValue16 = 0;
  DWORD m_dwUpdaterValue14 = 0;
  CCommonConfig::CAssist m_commonConfig;
  CLiveUpdateConfig::CAssist m_liveUpdateConfig;
  BOOL m_bNoSuccessYet = 1;
  int m_nReportScene = -1;  // 1 or 5 once an update started
  BOOL m_bBackgroundUpdate = 0;
  DWORD m_dwHostValueA = 0;
  DWORD m_dwHostValueB = 0;
  BOOL m_bUpdateFailed = 0;
  BOOL m_bIntervalRunning = 0;
  BOOL m_bWaitNoticePending = 0;
  BOOL m_bOfferSurvey = 0;  // chosen at construction, about one component in three
  BOOL m_bCancelAllowed = 1;
  wchar_t m_szPatchProjectName[260] = {};
  TBrisaPtr<IPimLoginStorage, 1> m_loginStorage;
  PimLoginRecord m_loginRecord = {};
  DWORD m_dwFirstStartTick = 0;
  std::vector<DWORD> m_firstRunDurations;  // seconds, runs before the first success
  std::vector<DWORD> m_laterRunDurations;  // seconds, runs after it
  DWORD m_dwOrbWorkMode = 0;
  BOOL m_bRunOpen = 0;
  DWORD m_dwUpdaterValue22 = 0;
  wchar_t m_szGameDir[260] = {};
  ULONGLONG m_ullGameId = 0;
  wchar_t m_szConfigText1[256] = {};
  wchar_t m_szConfigText12[128] = {};
  std::unique_ptr<UpdateTaskRecord> m_pTaskRecord;
  UpdateVersionData m_versionData = {};
  DWORD m_dwConfigFlags = 0;
  DWORD m_bExternalContinue = 0;  // an 8-bit flag kept in 32 bits

  // ---- Driving the version updater (UpdaterDriving.cpp) ----
  // Obtains, initialises and configures the updater when none is held; 1 when one is held.
  int CreateUpdater();
  // Gives the updater back after unhooking the sink.
  void ReleaseUpdater();
  void ResetRunState(bool preDownload);
  void PassConnectionSettings();

  // ---- Progress (UpdateProgressEvents.cpp) ----
  UpdateProgress m_progress;  // shares, speeds, versions and the outgoing record

  // ---- Failure handling (FailureReport.h, UpdateFailure.cpp) ----
  // The failure report's way back: the host's objects, the updater and the channel.
  class FailureReportLink final : public FailureReportObserver {
   public:
    explicit FailureReportLink(CUpdate& owner) : m_owner(owner) {}
    IReportRecord* Report() override { return m_owner.m_pReport; }
    int ReportScene() override { return m_owner.m_nReportScene; }
    ICommonVersionUpdater* Updater() override { return m_owner.m_pVersionUpdater; }
    IUpdateListener* Listener() override { return m_owner.m_pListener; }
    const wchar_t* PatchProjectName() override { return m_owner.m_szPatchProjectName; }
    void SendFailureRecord(const UpdateFailInfoRecord& record) override;

   private:
    CUpdate& m_owner;
  };
  FailureReportLink m_failureLink{*this};
  FailureReport m_failure{m_failureLink, m_environment, m_liveUpdateConfig};

  // ---- Repair launching (RepairFlow.h) ----
  // The repair flow's way back: prompts, records and how the update goes on (RepairLink.cpp).
  class RepairLink final : public RepairObserver {
   public:
    explicit RepairLink(CUpdate& owner) : m_owner(owner) {}
    const wchar_t* PromptText(DWORD code) override { return m_owner.GetPromptText(code, nullptr); }
    const wchar_t* PromptText2(DWORD code) override { return m_owner.GetPromptText2(code, nullptr); }
    void ReadToolName(wchar_t* name, size_t capacity) override;
    IReportRecord* Report() override { return m_owner.m_pReport; }
    int ReportScene() override { return m_owner.m_nReportScene; }
    ILaunchSettings* LaunchSettings() override;
    IUpdate* UpdateComponent() override { return &m_owner; }
    void OfferRepair(const wchar_t* prompt) override;
    void SendRepairProgress(WORD percent) override { m_owner.SendRepairProgress(percent); }
    void ProceedWithUpdate() override { m_owner.ProceedWithUpdate(); }
    void StayWithoutRepair() override;
    void EndLauncher() override;

   private:
    CUpdate& m_owner;
  };
  RepairLink m_repairLink{*this};
  RepairFlow m_repair{m_repairLink, m_environment, m_szGameDir};
  BOOL m_bClientCheckEnabled = 0;   // commonconfig.cfg checkclient\enablecheck = 1

  // ---- Background downloader control (BkgDownloaderFlow.h, BkgDownloaderControl.cpp) ----
  // The flow's way back: the freshness proxy and the wait timer.
  class BkgDownloaderLink final : public BkgDownloaderObserver {
   public:
    explicit BkgDownloaderLink(CUpdate& owner) : m_owner(owner) {}
    void OnBkgDownloaderCheck() override;
    bool StartBkgWaitTimer(UINT periodMs) override;
    void StopBkgWaitTimer() override;

   private:
    CUpdate& m_owner;
  };
  BkgDownloaderLink m_bkgDownloaderLink{*this};
  BkgDownloaderFlow m_bkgDownloader{m_bkgDownloaderLink, m_environment};
  void OnBkgWaitTimer(DWORD key, DWORD tickTime);
  // The step that follows once the background downloader is out of the way.
  void GoOnAfterBkgDownloader();

  // ---- Client update (ClientUpdate.h) ----
  // The client update's way back: the settings, the statistics record and
  // the failure report (Update.cpp).
  class ClientUpdateLink final : public ClientUpdateObserver {
   public:
    explicit ClientUpdateLink(CUpdate& owner) : m_owner(owner) {}
    std::wstring CommonSettingText(const wchar_t* section, const wchar_t* key, size_t capacity) override;
    int CommonSettingNumber(const wchar_t* section, const wchar_t* key) override;
    std::wstring ProjectName(size_t capacity) override;
    IReportRecord* Report() override { return m_owner.m_pReport; }
    void OnClientUpdateFailed(DWORD code, const wchar_t* file) override;

   private:
    CUpdate& m_owner;
  };
  ClientUpdateLink m_clientUpdateLink{*this};
  ClientUpdateFlow m_clientUpdate{m_clientUpdateLink, m_environment, m_szGameDir};
  // A client update that did not hand over, reported as a failure (UpdateFailure.cpp).
  void ReportClientUpdateFailure(DWORD code, const wchar_t* file);

  // ---- UI freshness check (FreshUI.h) ----
  FreshUI m_freshUI;
};

}  // namespace Brisa
