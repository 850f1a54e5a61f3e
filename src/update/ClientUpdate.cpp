// Client update and game start: the launcher's own files are replaced by the
// assistant program once the launcher has ended. CheckAndUpdateClient waits
// for an old assistant, restores the assistant itself from the backup folder
// and starts it with the command line of AssistantCommandLine.h; the host
// ends the launcher only when the assistant was started.
#include <windows.h>

#include <psapi.h>
#include <tlhelp32.h>

#include <string>

#include "vexo/ILaunchSettings.h"
#include "update/AssistantCommandLine.h"
#include "update/Update.h"
#include "util/CommandLineBuilder.h"
#include "util/CommandLineParser.h"
#include "util/ProcessLaunch.h"

namespace Brisa {

namespace {

constexpr size_t kClientPathChars = 260;
constexpr size_t kValueChars = 3072;
constexpr DWORD kMinAssistantExitTimeout = 1000;
constexpr DWORD kMaxAssistantExitTimeout = 3600000;
// The old assistant did not end in time.
constexpr DWORD kAssistantStillRunningCode = 0x2C0001E6;
// The assistant could not be started.
constexpr DWORD kAssistantNotStartedCode = 0x2C0001E7;

std::wstring ConfigText(CCommonConfig::CAssist& config, const wchar_t* section, const wchar_t* key, size_t capacity) {
  std::wstring value(capacity, L'\0');
  config.GetString(section, key, &value[0], capacity, L"");
  value.resize(wcslen(value.c_str()));
  return value;
}

}  // namespace

HANDLE CUpdate::FindProcessByModulePath(const wchar_t* path) {
  wchar_t name[kClientPathChars] = {};
  if (path == nullptr || !GetFileName(path, name, kClientPathChars)) return nullptr;
  ScopedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return nullptr;
  PROCESSENTRY32W entry = {};
  entry.dwSize = sizeof(entry);
  for (BOOL more = Process32FirstW(snapshot.get(), &entry); more; more = Process32NextW(snapshot.get(), &entry)) {
    if (_wcsicmp(entry.szExeFile, name) != 0) continue;
    ScopedHandle process(OpenProcess(0x100411, FALSE, entry.th32ProcessID));
    if (!process) continue;
    wchar_t modulePath[kClientPathChars] = {};
    if (GetModuleFileNameExW(process.get(), nullptr, modulePath, kClientPathChars) != 0 && _wcsicmp(modulePath, path) == 0)
      return process.release();
  }
  return nullptr;
}

int CUpdate::CheckAndUpdateClient(const wchar_t* commandLine) {
  BOOL wait = TRUE;
  CommandLineParser parser(commandLine, L"s", FALSE);
  for (int option = parser.GetNextOption(); option != CommandLineParser::kEndOfOptions; option = parser.GetNextOption())
    if (option == L's') wait = FALSE;

  wchar_t backupSetting[kClientPathChars] = {};
  m_commonConfig.GetString(L"client", L"backuppath", backupSetting, kClientPathChars, L"");
  wchar_t backupDirectory[kClientPathChars] = {};
  ResolvePath(backupSetting[0] != L'\0' ? backupSetting : L"ClientBack", backupDirectory, kClientPathChars, m_szGameDir);
  NormalizePath(backupDirectory, kClientPathChars);

  wchar_t assistantSetting[kClientPathChars] = {};
  m_commonConfig.GetString(L"client", L"assistant", assistantSetting, kClientPathChars, L"");
  wchar_t assistantPath[kClientPathChars] = {};
  ResolvePath(assistantSetting, assistantPath, kClientPathChars, m_szGameDir);

  if (wait) {
    ScopedHandle running(FindProcessByModulePath(assistantPath));
    const int configured = m_commonConfig.GetInt(L"timeout", L"exittimeout", 0);
    if (configured >= static_cast<int>(kMinAssistantExitTimeout) && configured <= static_cast<int>(kMaxAssistantExitTimeout))
      m_dwAssistantExitTimeout = static_cast<DWORD>(configured);
    if (running && WaitForSingleObject(running.get(), m_dwAssistantExitTimeout) != WAIT_OBJECT_0) {
      m_dwLastErrorCode = kAssistantStillRunningCode;
      // Nothing takes over: the launcher stays, and the host is told why.
      ReportClientUpdateFailure(kAssistantStillRunningCode, assistantPath);
      return 1;
    }
  }

  const DWORD backupAttributes = GetFileAttributesW(backupDirectory);
  if (backupAttributes == INVALID_FILE_ATTRIBUTES || !(backupAttributes & FILE_ATTRIBUTE_DIRECTORY)) return 1;
  wchar_t pattern[kClientPathChars] = {};
  FormatText(pattern, kClientPathChars, FALSE, L"%s\\*.*", backupDirectory);
  wchar_t assistantName[kClientPathChars] = {};
  GetFileName(assistantPath, assistantName, kClientPathChars);
  wchar_t backupCopy[kClientPathChars] = {};
  FormatText(backupCopy, kClientPathChars, FALSE, L"%s\\%s", backupDirectory, assistantName);
  if (FileExists(backupCopy, FALSE)) {
    BOOL cleared = TRUE;
    if (FileExists(assistantPath, TRUE)) {
      const DWORD attributes = GetFileAttributesW(assistantPath);
      if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        cleared = SetFileAttributesW(assistantPath, FILE_ATTRIBUTE_NORMAL);
    }
    if (cleared && MoveFileExW(backupCopy, assistantPath, MOVEFILE_REPLACE_EXISTING)) {
      LogTrace(L"[Update][CUpdate::CheckAndUpdateClient]Move File %s -> %s Success", backupCopy, assistantPath);
    } else {
      LogTrace(L"[Update][CUpdate::CheckAndUpdateClient]Move File %s -> %s Fail, LastErrorCode : %d", backupCopy,
               assistantPath, static_cast<int>(GetLastError()));
    }
  }
  if (StartAssistant(assistantPath, pattern, m_szGameDir)) return 0;  // the assistant takes over
  m_dwLastErrorCode = kAssistantNotStartedCode;
  ReportClientUpdateFailure(kAssistantNotStartedCode, assistantPath);
  return 1;
}

void CUpdate::ReportClientUpdateFailure(DWORD code, const wchar_t* file) {
  LogError(L"[Update][CUpdate::CheckAndUpdateClient]client update failed: %d, %s", static_cast<int>(code), file);
  m_dwUpdateErrorCode = code;
  m_szUpdateErrorFile[0] = L'\0';
  if (file != nullptr && wcslen(file) < 520) wcscpy(m_szUpdateErrorFile, file);
  ReportUpdateFail();
}

BOOL CUpdate::StartAssistant(const wchar_t* assistantPath, const wchar_t* pattern, const wchar_t* gameDirectory) {
  if (assistantPath == nullptr || pattern == nullptr || gameDirectory == nullptr) return FALSE;
  AssistantCommandLineValues values;
  values.assistantPath = assistantPath;
  values.backupPattern = pattern;
  values.gameDirectory = gameDirectory;
  wchar_t executable[kClientPathChars] = {};
  GetModuleFileNameW(nullptr, executable, kClientPathChars - 1);
  values.launcherPath = executable;

  wchar_t loginFile[520] = {};
  std::wstring userNumber(kValueChars, L'\0');
  if (ResolvePath(L"config\\loginp.dat", loginFile, 520, gameDirectory) && FileExists(loginFile, FALSE))
    GetPrivateProfileStringW(L"Public", L"LastPimUin", L"", &userNumber[0], kValueChars, loginFile);
  userNumber.resize(wcslen(userNumber.c_str()));
  LogTrace(L"[Update][CUpdate::CheckAndUpdateClient] Add Pimnum:%s to Assistant's param", userNumber.c_str());
  if (!userNumber.empty() && !IsDigitsOnly(userNumber))
    LogError(L"[Update][CUpdate::CheckAndUpdateClient]user number %s is not a number; left out", userNumber.c_str());
  values.userNumber = userNumber;

  values.serviceId = ParseHexNumber(ConfigText(m_commonConfig, L"Service", L"id", 32).c_str());
  LogTrace(L"[Update][CUpdate::CheckAndUpdateClient] Add ServiceID:%s to Assistant's param",
           QuoteCommandLineValue(std::to_wstring(static_cast<int>(values.serviceId))).c_str());

  values.dns = ConfigText(m_commonConfig, L"TQosCfg", L"dns", kClientPathChars);
  LogTrace(L"[Update][CUpdate::CheckAndUpdateClient] Add QOSDNS:%s to Assistant's param", values.dns.c_str());
  values.port = ConfigText(m_commonConfig, L"TQosCfg", L"port", kClientPathChars);
  LogTrace(L"[Update][CUpdate::CheckAndUpdateClient] Add QOSPort:%s to Assistant's param", values.port.c_str());
  values.qosId = ConfigText(m_commonConfig, L"TQosCfg", L"QosID", kClientPathChars);
  LogTrace(L"[Update][CUpdate::CheckAndUpdateClient] Add QOSID:%s to Assistant's param", values.qosId.c_str());
  if (m_pReport != nullptr) {
    wchar_t versionIp[520] = {};
    m_pReport->GetVersionIp(versionIp, 520);
    values.versionServer = versionIp;
    LogTrace(L"[Update][CUpdate::CheckAndUpdateClient] Add VersionIp:%s to Assistant's param", versionIp);
  }

  wchar_t project[kClientPathChars] = {};
  m_liveUpdateConfig.GetTaskInfo(L"ProjectOption", L"projectname", project, kClientPathChars);
  values.projectName = project;

  if (m_pReport != nullptr) {
    values.hasVersionEntries = true;
    ReportEntry entry = {};
    for (BOOL more = m_pReport->FirstEntry(&entry); more; more = m_pReport->NextEntry(&entry)) {
      entry.szText1[259] = L'\0';
      entry.szText2[519] = L'\0';
      values.versionEntries += entry.szText1;
      values.versionEntries += entry.szText2;
      entry = ReportEntry{};
    }
  }

  const std::wstring commandLine = BuildAssistantCommandLine(values);
  ProcessLaunchOptions options;
  options.inheritHandles = TRUE;
  LaunchedProcess launched;  // both handles are closed: nothing here uses them again
  const BOOL started = LaunchProcess(assistantPath, commandLine.c_str(), options, &launched);
  const DWORD error = GetLastError();
  if (m_pReport != nullptr) {
    if (started) {
      m_pReport->SetNumber(2, 5, 0);
      LogTrace(L"[Update][CUpdate::CheckAndUpdateClient]Create assistant process success %s,param : %s", assistantPath,
               commandLine.c_str());
    } else {
      m_pReport->SetNumber(2, 50, 0);
      LogError(L"[Update][CUpdate::CheckAndUpdateClient]Create assistant process fail %s, param : %s, LastErrorCode = %d",
               assistantPath, commandLine.c_str(), static_cast<int>(error));
    }
  }
  return started;
}

void CUpdate::OnStopPreDLBrisaDLSuccess() {
  m_bVEXOALLFileOK = 1;
  // The client integrity check runs before the first successful update when
  // commonconfig.cfg switches it on; it decides itself how the update goes on.
  m_bClientCheckEnabled = m_commonConfig.GetInt(L"checkclient", L"enablecheck", 0) == 1;
  if (m_bClientCheckEnabled && m_bNoSuccessYet) {
    CheckVEXO();
  } else {
    ProceedWithUpdate();
  }
  LogTrace(L"[Update][CUpdateUI::OnStopPreDLBrisaDLSuccess]m_bLoadConfig =%d m_bVEXOALLFileOK=%d", m_bLoadConfig,
           m_bVEXOALLFileOK);
  if (m_pHost == nullptr) return;
  ILaunchSettings* settings = m_pHost->GetLaunchSettings();
  wchar_t loginFile[520] = {};
  if (!ResolvePath(L"config\\LoginP.dat", loginFile, 520, m_szGameDir)) return;
  const bool askBackup = settings != nullptr && settings->NeedAskBackup();
  WritePrivateProfileStringW(L"gamebackup", L"askbackup", askBackup ? L"1" : L"0", loginFile);
}

void CUpdate::GetGameProcessInfo(DWORD* processId, DWORD* process, DWORD* startEvent) {
  if (processId != nullptr) *processId = m_dwGameProcessId;
  if (process != nullptr) *process = static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(m_hGameProcess.get()));
  if (startEvent != nullptr) *startEvent = static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(m_hGameStartEvent.get()));
}

// Kept for a game start ahead of time; nothing calls it, so no game process
// is ever known (GetGameProcessInfo answers 0, null, null).
void CUpdate::PreStartGame() {
  const int preload = m_commonConfig.GetInt(L"LaunchProcess", L"PreLoadGame", 0);
  LogTrace(L"[CUpdate][CUpdate::PreStartGame]Need PreStartGame = %d", preload);
  if (preload != 1) return;
  wchar_t gameSetting[kClientPathChars] = {};
  m_commonConfig.GetString(L"client", L"name", gameSetting, kClientPathChars, L"");
  wchar_t gameFile[kClientPathChars] = {};
  ResolvePath(gameSetting, gameFile, kClientPathChars, m_szGameDir);
  NormalizePath(gameFile, kClientPathChars);
  wchar_t workSetting[kClientPathChars] = {};
  m_commonConfig.GetString(L"client", L"workpath", workSetting, kClientPathChars, L"");
  TrimSpaces(workSetting, workSetting, kClientPathChars);
  std::wstring workPath;
  if (!IsBlankText(workSetting)) {
    std::wstring setting = workSetting;
    if (setting.back() != L'\\') setting += L'\\';
    wchar_t resolved[kClientPathChars] = {};
    ResolvePath(setting.c_str(), resolved, kClientPathChars, m_szGameDir);
    NormalizePath(resolved, kClientPathChars);
    workPath = resolved;
    if (!workPath.empty()) workPath.pop_back();
  } else {
    workPath = gameFile;
    workPath.resize(workPath.find_last_of(L"\\/") == std::wstring::npos ? 0 : workPath.find_last_of(L"\\/"));
  }
  if (!FileExists(gameFile, FALSE)) {
    LogError(L"[CUpdate][CUpdate::PreStartGame]Game File:%s is not exist!", gameFile);
    return;
  }
  wchar_t eventName[64] = {};
  FormatText(eventName, 64, FALSE, L"VEXO_%d", static_cast<int>(GetCurrentProcessId()));
  m_hGameStartEvent.reset(CreateEventW(nullptr, FALSE, FALSE, eventName));
  if (!m_hGameStartEvent) {
    LogError(L"[CUpdate][CUpdate::PreStartGame]Create Start Event %s fail, ErrorCode is %d", eventName,
             static_cast<int>(GetLastError()));
    return;
  }
  wchar_t arguments[64] = {};
  FormatText(arguments, 64, FALSE, L"-vexo_pid %d", static_cast<int>(GetCurrentProcessId()));
  LogTrace(L"[CUpdate][CUpdate::PreStartGame]Create Game File=%s, cmd=%s, workpath=%s", gameFile, arguments,
           workPath.c_str());
  // The game's C runtime reads its own name first: the path goes in front.
  CommandLineBuilder line;
  line.AppendQuoted(gameFile).AppendRaw(arguments);
  ProcessLaunchOptions options;
  options.inheritHandles = TRUE;
  options.workingDirectory = workPath.c_str();
  LaunchedProcess launched;
  if (!LaunchProcess(gameFile, line.c_str(), options, &launched)) {
    LogError(L"[CUpdate][CUpdate::PreStartGame]CreateProcessfail, ErrorCode is %d", static_cast<int>(GetLastError()));
    return;
  }
  m_dwGameProcessId = launched.processId;
  m_hGameProcess = std::move(launched.process);
}

}  // namespace Brisa
