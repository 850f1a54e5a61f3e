#pragma once
// The failure report of the update: the failed run's code and file, their
// diagnosis in the statistics record, and the "UPDATEFAILINFO" record with
// its tip from updateconfig.cfg (the texts are composed in ErrorTips). What
// a failure does to the run (the repair offer, the end of the run) is the
// orchestrator's; this flow keeps what is reported.
#include <windows.h>

#include "framework/Log.h"
#include "interfaces/ICommonVersionUpdater.h"
#include "update/ErrorTips.h"
#include "update/UpdateEnvironment.h"
#include "update/config/ConfigReaders.h"
#include "util/FileOperator.h"
#include "util/StringManipulate.h"
#include "vexo/IReportRecord.h"
#include "vexo/IUpdateListener.h"
#include "vexo/UpdateProgressRecords.h"

namespace Brisa {

class FailureReportObserver {
 public:
  virtual ~FailureReportObserver() = default;
  // The host's objects and the updater; null when there is none.
  virtual IReportRecord* Report() = 0;
  virtual int ReportScene() = 0;
  virtual ICommonVersionUpdater* Updater() = 0;
  virtual IUpdateListener* Listener() = 0;
  // The patch project named by the host, for the tips' placeholders.
  virtual const wchar_t* PatchProjectName() = 0;
  // The finished record goes to the host's message channel.
  virtual void SendFailureRecord(const UpdateFailInfoRecord& record) = 0;
};

class FailureReport : private FileOperator<FailureReport>,
                      private StringManipulate<FailureReport>,
                      private TLogHelp<FailureReport, 1374> {
 public:
  FailureReport(FailureReportObserver& observer, UpdateEnvironment& environment, CLiveUpdateConfig::CAssist& tips)
      : m_observer(observer), m_environment(environment), m_tips(tips) {}
  FailureReport(const FailureReport&) = delete;
  FailureReport& operator=(const FailureReport&) = delete;

  // The failure to report: its code and file (a file that does not fit is
  // not named at all: a cut one could name another file).
  void Record(DWORD errorCode, const wchar_t* file);
  // A new run has no failure yet.
  void Clear();
  DWORD ErrorCode() const { return m_dwUpdateErrorCode; }
  // Writes what can be told about the recorded failure into the statistics record.
  void Diagnose();
  // Tells the listener and sends the record with its tip.
  void Send();

  int GetErrorTipType(DWORD errorCode);
  void GetErrorTip(TipField& tip, TipField& link, DWORD errorCode);
  void GetErrorTipWithFile(TipField& tip, TipField& link, DWORD errorCode, const wchar_t* file);
  // The prompt texts of config\prompt.ini, each in a buffer of its own.
  const wchar_t* GetPromptText(DWORD code, const wchar_t* baseDirectory);
  const wchar_t* GetPromptText2(DWORD code, const wchar_t* baseDirectory);

 private:
  // The tip of a "<file>E:<system error>" text for its two special system errors; false for others.
  bool WriteSystemErrorTip(UpdateFailInfoRecord* record);
  void DiagnoseDownload(IReportRecord* report, int scene);

  FailureReportObserver& m_observer;
  UpdateEnvironment& m_environment;
  CLiveUpdateConfig::CAssist& m_tips;
  DWORD m_dwUpdateErrorCode = 0;
  wchar_t m_szUpdateErrorFile[520] = {};
  wchar_t m_szPromptText[520] = {};
  wchar_t m_szPromptText2[520] = {};
};

}  // namespace Brisa
