#pragma once
// The repair flow of the update: the prompt that offers the repair tool, the
// host's answer, the start of the tool (which ends the launcher's message
// loop), the repair tool download reported back by the check client proxy,
// and the client integrity check that raises the offer when the launcher's
// own files are damaged (switched on by commonconfig.cfg
// checkclient\enablecheck = 1).
//
// The flow owns the integrity check's state; the prompt texts, the records
// and the way the update goes on are the orchestrator's (RepairObserver).
#include <windows.h>

#include <string>

#include "framework/Log.h"
#include "update/UpdateEnvironment.h"
#include "util/FileOperator.h"
#include "util/StringManipulate.h"
#include "vexo/ILaunchSettings.h"
#include "vexo/IReportRecord.h"
#include "vexo/IUpdate.h"

namespace Brisa {

class RepairObserver {
 public:
  virtual ~RepairObserver() = default;
  // The prompt texts of config\prompt.ini (GetPromptText, GetPromptText2).
  virtual const wchar_t* PromptText(DWORD code) = 0;
  virtual const wchar_t* PromptText2(DWORD code) = 0;
  // commonconfig.cfg's checkclient\checktoolname into name (capacity characters, "repair.exe" when absent).
  virtual void ReadToolName(wchar_t* name, size_t capacity) = 0;
  // The host's objects; null when there is none.
  virtual IReportRecord* Report() = 0;
  virtual int ReportScene() = 0;
  virtual ILaunchSettings* LaunchSettings() = 0;
  // The component the check client proxy reports to.
  virtual IUpdate* UpdateComponent() = 0;
  // The offer goes to the host (the number-and-text record 0x1000010D).
  virtual void OfferRepair(const wchar_t* prompt) = 0;
  virtual void SendRepairProgress(WORD percent) = 0;
  // The update goes on without repair (EMPTY 0x10000108 and the updater's Command25).
  virtual void ProceedWithUpdate() = 0;
  // Nothing took over and the launcher stays: a failed update is reported,
  // otherwise the update goes on.
  virtual void StayWithoutRepair() = 0;
  // A repair tool takes over: the launcher's message loop ends.
  virtual void EndLauncher() = 0;
};

class RepairFlow : private FileOperator<RepairFlow>,
                   private StringManipulate<RepairFlow>,
                   private TLogHelp<RepairFlow, 1374> {
 public:
  // gameDirectory is the orchestrator's buffer: read at every call.
  RepairFlow(RepairObserver& observer, UpdateEnvironment& environment, const wchar_t* gameDirectory)
      : m_observer(observer), m_environment(environment), m_gameDirectory(gameDirectory) {}
  RepairFlow(const RepairFlow&) = delete;
  RepairFlow& operator=(const RepairFlow&) = delete;

  // The offer of the repair tool for an update failure's code (0: the default one).
  void LaunchRepairClient(DWORD errorCode);
  // The host's answers to the offer.
  void LaunchRepairTool();
  void DeclineRepair();
  // The check client proxy's reports on the repair tool download.
  void OnDownloadRepairEXESuccess();
  void OnRepairEXEProgress(WORD percentage);
  void OnRepairEXEFail(int errorCode);
  // The client integrity check, before an update goes on: raises the repair
  // offer for damaged client files and downloads a damaged repair tool again first.
  void CheckVEXO();
  // A new look at the client's files begins: they count as whole until the check says otherwise.
  void AssumeClientWhole() { m_bVEXOALLFileOK = 1; }
  BOOL LoadedConfig() const { return m_bLoadConfig; }
  BOOL ClientWhole() const { return m_bVEXOALLFileOK; }

 private:
  // Statistics number with scene 0, when the record exists.
  void WriteRepairNumber(DWORD field, DWORD value);
  BOOL IsClientIntact();
  void StartRepairExeDownload();
  BOOL CheckInit();
  // Reads the four addresses and hashes of the integrity check; false when one is blank.
  BOOL ReadCheckAddresses(ILaunchSettings* settings);
  // The tool's local path from its address: a plain file name in the game folder only.
  BOOL MakeRepairExePath();
  BOOL CheckrepairEXE();
  // The client files the check found damaged: recorded, and true when there is one.
  bool NoteBrokenFile();
  BOOL DeleteErrorFile(const wchar_t* path);

  RepairObserver& m_observer;
  UpdateEnvironment& m_environment;
  const wchar_t* m_gameDirectory;
  // Filled only by the client integrity check.
  wchar_t m_szCheckListURL[kCheckListUrlChars] = {};
  wchar_t m_szCheckListHash[kCheckListHashChars] = {};
  wchar_t m_szCheckEXEURL[kCheckExeUrlChars] = {};
  wchar_t m_szCheckExeHash[kCheckExeHashChars] = {};
  wchar_t m_szRepairExePath[520] = {};
  BOOL m_bRepairFlag0 = 0;
  BOOL m_bRepairFlag1 = 0;
  DWORD m_dwRepairExeStartTick = 0;
  DWORD m_dwRepairExeAttempts = 0;  // repair tool downloads started; never reset
  BOOL m_bLoadConfig = 0;           // the integrity check's set-up succeeded
  BOOL m_bVEXOALLFileOK = 1;
};

}  // namespace Brisa
