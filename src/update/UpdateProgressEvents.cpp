// Progress events and the progress interval: the updater's progress records
// and the 2000 ms ticks between them become "VERSIONUPDATEINFO" records for
// the host, log lines and statistics. The computation itself is
// UpdateProgress's; this file wires it to the channel, the listener, the log
// and the statistics record.
#include <cwchar>
#include <string>

#include "update/NarrowFields.h"
#include "update/Update.h"
#include "util/FixedBuffer.h"

namespace Brisa {

void CUpdate::OnVersionUpdateInfo(const VersionProgressRecord* record) {
  if (record == nullptr) return;
  // The listener may release the component from OnProgress; the rest of the
  // event still runs on a live object.
  _CallStackCounter guard(this);
  m_progress.NoteItem(*record);
  m_dwMinFreeDisk = static_cast<DWORD>(record->ullRequiredSize);
  const std::wstring project = FieldText(record->szProjectText);
  if (!project.empty()) CopyIfFitsElseEmpty(m_szPatchProjectName, project);
  if (m_pListener != nullptr) {
    LogTrace(L"Starategy:%d step:%d Singleprogress:%d 【TotalProcess:%d】GameID:%I64u", record->dwStrategy,
             record->dwStep, record->dwSingleProgress, record->dwTotalProgress, m_ullGameId);
    m_pListener->OnProgress(record);
  }
  if (m_pMessageChannel == nullptr) return;

  // What the computation reports, turned into the component's effects in
  // the order they happen.
  struct ComponentEffects final : ProgressEventObserver {
    explicit ComponentEffects(CUpdate& update) : self(update) {}
    void OnCancelAllowed(BOOL allowed) override { self.m_bCancelAllowed = allowed; }
    void OnDownloadTimeAdded(DWORD totalMs) override {
      self.LogTrace(L"[Update][CUpdate:OnVersionUpdateInfo] DownLoad Total Time: %d", totalMs);
    }
    void OnDownloadComplete() override { self.FireEmptyEvent(kPluginsDownloadedEvent); }
    void OnInstallTimeAdded(DWORD totalMs) override {
      self.LogTrace(L"[Update][CUpdate:OnVersionUpdateInfo] Install Total Time: %d", totalMs);
    }
    void OnPercentComputed(double download, double install, const wchar_t* text, DWORD step) override {
      self.LogTrace(L"下载进度 : %.2f, 安装进度 : %.2f, 更新进度:%s，当前阶段:%d",
                    download, install, text, step);
    }
    void OnToUpdateVersion(const wchar_t* label) override {
      self.LogTrace(L"[Update][CUpdateUI::VersionUpdateInfo]Insert toupdate version : %s", label);
    }
    std::wstring ReadUpdaterVersionText() override {
      wchar_t text[260] = {};
      self.GetUpdaterVersionText(text, _countof(text));
      return FieldText(text);
    }
    void OnUpdateSequenceEntry(const wchar_t* versionText) override {
      self.LogTrace(L"[Update][CUpdateUI::VersionUpdateInfo]Insert toupdate versionList : %s", versionText);
    }
    void OnStatistics(DWORD speed, DWORD downloadTimeMs, DWORD installTimeMs) override {
      if (self.m_pReport == nullptr) return;
      if (speed >= 1024) self.m_pReport->SetNumber(5, speed / 1024, self.m_nReportScene);
      self.m_pReport->SetNumber(4, downloadTimeMs / 1000, self.m_nReportScene);
      self.m_pReport->SetNumber(6, installTimeMs / 1000, self.m_nReportScene);
    }
    void OnShownPercent(WORD shownPercent) override {
      self.LogTrace(L"升级进度 : %d", shownPercent);
    }
    CUpdate& self;
  };
  ComponentEffects effects(*this);
  const int uiType = m_commonConfig.GetInt(L"client", L"uitype", 1);
  m_progress.ApplyProgressEvent(*record, m_environment.TickCount(), uiType, effects);
  SendMessageRecord(m_progress.m_pProgressRecord.get(), sizeof(VersionUpdateInfoRecord));
}

void CUpdate::OnInterval(DWORD value) {
  _CallStackCounter guard(this);
  if (m_pMessageChannel == nullptr) return;
  const IntervalTickResult tick = m_progress.ApplyIntervalTick();
  LogTrace(L"[Update][CUpdate::OnInterval]下载进度 : %.2f, 安装进度 : %.2f, 更新进度:%s, 阶段:%d",
           tick.dDownloadPercent, tick.dInstallPercent, tick.szPercentText, tick.wStep);
  LogTrace(L"[Update][CUpdate::OnInterval]升级进度 : %d", tick.wShownPercent);
  SendMessageRecord(m_progress.m_pProgressRecord.get(), sizeof(VersionUpdateInfoRecord));
}

void CUpdate::SendRepairProgress(WORD percent) {
  if (m_pMessageChannel == nullptr) return;
  VersionUpdateInfoRecord record;
  FillRepairProgressRecord(&record, percent);
  SendMessageRecord(&record, sizeof(record));
}

void CUpdate::StopProgressInterval() {
  if (!m_bIntervalRunning) return;
  if (m_pInterval != nullptr) m_pInterval->EndInterval();
  m_bIntervalRunning = 0;
  if (m_bWaitNoticePending) {
    m_bWaitNoticePending = 0;
    FireEmptyEvent(kWaitNoticeEndEvent);
  }
}

}  // namespace Brisa
