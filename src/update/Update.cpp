// The update component as a whole: construction, the module operations,
// the commands of Execute, the end of a run and Uninitialize.
#include "update/Update.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <new>

#include "util/DebugTrace.h"  // kPathChars
#include "util/FixedBuffer.h"
#include "util/WebAddress.h"

namespace Brisa {

namespace {

// Set at module load; the first start command of the process clears it.
BOOL g_bFirstStartInProcess = TRUE;

// The statistics scene of the first start in the process and of a start after a success.
constexpr int kFirstStartScene = 1;
constexpr int kLaterStartScene = 5;

constexpr DWORD kFirstRunDurationsWritten = 3;

}  // namespace

CUpdate::CUpdate() {
  CopyIfFitsElseUntouched(m_szGameDir, GetExeDir());
  // About one component in three offers the survey when the host closes the update.
  srand(static_cast<unsigned>(time(nullptr)));
  m_bOfferSurvey = (rand() % 3 == 0) ? 1 : 0;
}

CUpdate::~CUpdate() = default;

int CUpdate::GetModuleType() { return 3; }

BOOL CUpdate::Init(IModuleHost* host) {
  wmemset(m_szConfigText1, L'\0', _countof(m_szConfigText1));
  wmemset(m_szConfigText12, L'\0', _countof(m_szConfigText12));
  m_pTaskRecord.reset();

  m_pHost = host;
  if (m_pHost != nullptr) m_pReport = m_pHost->GetReportRecord();

  wchar_t configFolder[kPathChars] = {};
  if (m_loginStorage && ResolvePath(L"config", configFolder, _countof(configFolder), m_szGameDir)) {
    m_loginStorage->SetFolder(configFolder);
    m_loginStorage->ReadLoginRecord(&m_loginRecord);
  }

  m_firstRunDurations.clear();
  m_laterRunDurations.clear();
  return TRUE;
}

BOOL CUpdate::InitWithGame(IModuleHost* host, const wchar_t* gameDirectory, DWORD gameIdLow, DWORD gameIdHigh) {
  if (gameDirectory != nullptr && gameDirectory[0] != L'\0') {
    // A directory cut to fit would name another folder: one that does not fit is refused.
    if (!CopyIfFitsElseUntouched(m_szGameDir, _countof(m_szGameDir), gameDirectory,
                                 wcsnlen(gameDirectory, _countof(m_szGameDir))))
      LogError(L"[Update][CUpdate::InitWithGame]game directory longer than %u characters, kept %s",
               static_cast<unsigned>(_countof(m_szGameDir) - 1), m_szGameDir);
  }
  m_commonConfig.Retarget(m_szGameDir);
  m_liveUpdateConfig.Retarget(m_szGameDir);
  m_ullGameId = (static_cast<ULONGLONG>(gameIdHigh) << 32) | gameIdLow;
  return Init(host);
}

int CUpdate::Execute(const void* record, DWORD length) {
  if (record == nullptr || length < sizeof(DWORD)) return 0;
  const BYTE* bytes = static_cast<const BYTE*>(record);
  DWORD command = 0;
  memcpy(&command, bytes, sizeof(command));
  switch (command) {
    case kStartUpdateCommand:
      return StartFromCommand();
    case kContinueUpdateCommand:
      ContinueUpdate();
      return 1;
    case kCloseUpdateCommand:
      return CloseFromCommand();
    case kClientUpdateCommand:
      StopProgressInterval();
      return CheckAndUpdateClient(GetCommandLineW());
    case kUpdaterCommand23Command:
      if (m_pVersionUpdater != nullptr) m_pVersionUpdater->Command23();
      return 0;
    case kRepairAnswerCommand: {
      // The answer is the 32-bit parameter of a one-value record; a shorter
      // record does not hold it and is ignored.
      if (length < sizeof(OneParamDwordRecord)) {
        LogError(L"[Update][CUpdate::Execute]repair answer record of %lu bytes ignored", length);
        return 0;
      }
      DWORD answer = 0;
      memcpy(&answer, bytes + offsetof(OneParamDwordRecord, dwParam), sizeof(answer));
      if (answer != 0)
        m_repair.LaunchRepairTool();
      else
        m_repair.DeclineRepair();
      return 0;
    }
    default:
      return 0;
  }
}

int CUpdate::StartFromCommand() {
  const DWORD now = m_environment.TickCount();
  if (g_bFirstStartInProcess) {
    if (m_pReport != nullptr) {
      m_nReportScene = kFirstStartScene;
      m_pReport->SetNumber(0, 31, kFirstStartScene);
      if (m_pHost != nullptr) m_pHost->NotifyPhase(1);
      if (m_dwFirstStartTick == 0) m_dwFirstStartTick = now;
    }
    g_bFirstStartInProcess = FALSE;
  } else if (!m_bNoSuccessYet && m_pReport != nullptr && m_pHost != nullptr) {
    m_nReportScene = kLaterStartScene;
    m_pReport->SetNumber(0, 37, kLaterStartScene);
    m_pHost->PreparePhase(4);
    m_pHost->NotifyPhase(4);
    if (m_dwFirstStartTick == 0) m_dwFirstStartTick = now;
  }

  if (m_pHost != nullptr) {
    void* service = nullptr;
    m_pHost->QueryService(kServiceRecordsService, &service);
    if (service != nullptr) {
      std::unique_ptr<ServiceRecords> records(new (std::nothrow) ServiceRecords());
      if (records != nullptr) {
        static_cast<IHostServiceRecords*>(service)->GetServiceRecords(records.get());
        m_dwHostValueB = records->dwHostValueB;
      }
    }
    SessionRecord session = {};
    if (m_pHost->GetSessionInfo(&session)) m_dwHostValueA = session.dwHostValueA;
  }

  const int minAppId = m_commonConfig.GetInt(L"safe", L"minappid", 0);
  const int maxAppId = m_commonConfig.GetInt(L"safe", L"maxappid", 0);
  const DWORD appIdBelow = minAppId > 0 ? static_cast<DWORD>(minAppId - 1) : 99;

  UpdateFailureRecord failure = {};
  const int started = StartUpdate(m_dwHostValueA, m_dwHostValueB, 0, appIdBelow, static_cast<DWORD>(minAppId),
                                  static_cast<DWORD>(maxAppId),
                                  static_cast<DWORD>(reinterpret_cast<UINT_PTR>(&failure)), 0, 0, 0, 0, 0, 0, 0, 0);
  if (started == 0) {
    // The updater may have written the text: it is read within its field only.
    failure.szText[_countof(failure.szText) - 1] = L'\0';
    OnUpdateFail(nullptr, failure.dwErrorCode, failure.szText);
  } else if (!m_bIntervalRunning) {
    StartInterval(kProgressIntervalMs, 0, &CUpdate::OnInterval);
    m_bIntervalRunning = 1;
  }
  return started;
}

int CUpdate::CloseFromCommand() {
  if (!m_bCancelAllowed) return 0;
  StopProgressInterval();
  if (m_bUpdateFailed) return 0;
  if (m_pReport != nullptr && m_pVersionUpdater != nullptr) m_pReport->SetNumber(2, 2, m_nReportScene);
  Term();
  if (m_bOfferSurvey) OfferSurvey();
  return 1;
}

void CUpdate::OfferSurvey() {
  wchar_t address[kPathChars] = {};
  m_commonConfig.GetString(L"notice", L"SurveyURL", address, _countof(address), L"");
  LogTrace(L"[Update][CUpdate::Execute]OpenAddr=%s", address);
  if (address[0] == L'\0') return;  // still offered at the next close
  // The address comes from a configuration file: it is opened the way the
  // message box opens links, and only when it is a web address.
  std::wstring webAddress;
  if (MakeSafeWebAddress(address, &webAddress))
    OpenWebAddress(webAddress, &LogError);
  else
    LogError(L"[Update][CUpdate::Execute]survey address is not a web address, not opened: %s", address);
  m_bOfferSurvey = 0;
}

void CUpdate::Term() {
  if (m_pVersionUpdater != nullptr) {
    Stop();
    ReleaseUpdater();
  }
  if (m_bRunOpen == 1) RecordRunDuration();
  m_bRunOpen = 0;
}

void CUpdate::RecordRunDuration() {
  const DWORD now = m_environment.TickCount();
  const DWORD seconds = (now - m_dwRunStartTick) / 1000;
  m_dwRunStartTick = now;
  std::vector<DWORD>& runs = m_bNoSuccessYet ? m_firstRunDurations : m_laterRunDurations;
  runs.push_back(seconds);
  if (m_pReport == nullptr) return;
  const DWORD count = static_cast<DWORD>(runs.size());
  for (DWORD i = 0; i < count && i < kFirstRunDurationsWritten; ++i)
    m_pReport->SetNumber(16 + i, runs[i], m_nReportScene);
  m_pReport->SetNumber(15, count, m_nReportScene);
}

void CUpdate::Uninitialize() {
  StopProgressInterval();
  m_bkgDownloader.StopWaiting();
  Term();
  if (m_pReport != nullptr) {
    DWORD recorded = 0;
    if (!m_pReport->GetNumber(13, &recorded, m_nReportScene)) {
      m_pReport->SetNumber(13, (m_environment.TickCount() - m_dwFirstStartTick) / 1000, m_nReportScene);
      m_dwFirstStartTick = 0;
    }
  }
  m_mapEventSink.clear();
}

int CUpdate::CheckAndUpdateClient(const wchar_t* commandLine) {
  return m_clientUpdate.CheckAndUpdateClient(commandLine);
}

void CUpdate::GetGameProcessInfo(DWORD* processId, DWORD* process, DWORD* startEvent) {
  m_clientUpdate.GetGameProcessInfo(processId, process, startEvent);
}

std::wstring CUpdate::ClientUpdateLink::CommonSettingText(const wchar_t* section, const wchar_t* key,
                                                          size_t capacity) {
  std::wstring value(capacity, L'\0');
  m_owner.m_commonConfig.GetString(section, key, &value[0], capacity, L"");
  value.resize(wcslen(value.c_str()));
  return value;
}

int CUpdate::ClientUpdateLink::CommonSettingNumber(const wchar_t* section, const wchar_t* key) {
  return m_owner.m_commonConfig.GetInt(section, key, 0);
}

std::wstring CUpdate::ClientUpdateLink::ProjectName(size_t capacity) {
  std::wstring value(capacity, L'\0');
  m_owner.m_liveUpdateConfig.GetTaskInfo(L"ProjectOption", L"projectname", &value[0], capacity);
  value.resize(wcslen(value.c_str()));
  return value;
}

void CUpdate::ClientUpdateLink::OnClientUpdateFailed(DWORD code, const wchar_t* file) {
  m_owner.m_dwLastErrorCode = code;
  m_owner.ReportClientUpdateFailure(code, file);
}

void CUpdate::Reserved13() {}
void CUpdate::Reserved14() {}
void CUpdate::Reserved15() {}

}  // namespace Brisa
