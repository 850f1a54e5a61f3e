#pragma once
#include "framework/Component.h"
#include "framework/EventImpl.h"
#include "framework/MessageEvent.h"
#include "interfaces/IUpdate.h"

namespace Brisa {

// The update orchestrator. Its flows are not built yet: every operation
// answers its failure value.
class CUpdate
    : public MessageEventImpl<IEventProducerImpl<IUpdateEvent, TComponentImpl<IUpdate, CUpdate, 1374, 1, 0>>> {
 public:
  CUpdate() = default;
  ~CUpdate() override = default;

  // IModule
  int GetModuleType() override { return 3; }
  BOOL Init(IModuleHost* host) override { return TRUE; }
  int Execute(const void* record, DWORD length) override { return 0; }
  void Term() override {}
  void Reserved13() override {}
  void Reserved14() override {}
  void Reserved15() override {}

  // IUpdate
  void SetUpdateListener(IUpdateListener* listener) override { m_pListener = listener; }
  int StartUpdate(DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD,
                  DWORD, DWORD) override {
    return 0;
  }
  int CheckAndUpdateClient(const wchar_t* commandLine) override { return 1; }
  void MergeVersionList(const VersionEntryList* list) override {}
  int GetUpdateResult() override { return 0; }
  int HasNoFailure() override { return 1; }
  int IsBackgroundUpdate() override { return 0; }
  DWORD GetLastErrorCode() override { return 0; }
  void Stop() override {}
  void ContinueUpdate() override {}
  BOOL TakePendingText(wchar_t* out, DWORD capacity) override {
    if (out != nullptr && capacity > 0) out[0] = L'\0';
    return FALSE;
  }
  void GetUpdaterVersionText(wchar_t* out, DWORD capacity) override {}
  BOOL GetUpdateInfo(UpdateResultBlock* block) override { return FALSE; }
  int SendUpdaterCommand14() override { return 1; }
  void SetOrbWorkMode(DWORD mode) override { m_dwOrbWorkMode = mode; }
  void OnDownloadRepairEXESuccess() override {}
  void OnRepairEXEProgress(WORD percentage) override {}
  void OnRepairEXEFail(int errorCode) override {}
  int NotifyFreshUiProxy() override { return 0; }
  void GetGameProcessInfo(DWORD* processId, DWORD* process, DWORD* startEvent) override {}
  DWORD GetConfigFlag4() override { return 0; }
  BOOL InitWithGame(IModuleHost* host, const wchar_t* gameDirectory, DWORD gameIdLow, DWORD gameIdHigh) override {
    return Init(host);
  }
  bool PreDownload(DWORD value, UpdateFailureRecord* failure) override { return false; }
  void GetVersionData(UpdateVersionData* block) override {}
  void GameIdTransmission(DWORD gameIdLow, DWORD gameIdHigh) override {}
  bool SetSpeedLimit(DWORD speed) override { return false; }
  void SetExternalContinue(DWORD flag) override { m_bExternalContinue = static_cast<BYTE>(flag); }

  void Uninitialize() override { m_mapEventSink.clear(); }

 private:
  IUpdateListener* m_pListener = nullptr;
  DWORD m_dwOrbWorkMode = 0;
  BYTE m_bExternalContinue = 0;
};

}  // namespace Brisa
