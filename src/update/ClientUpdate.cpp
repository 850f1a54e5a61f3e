// Client update and game start (ClientUpdate.h).
#include "update/ClientUpdate.h"

#include <string>

#include "util/CommandLineBuilder.h"
#include "util/CommandLineParser.h"
#include "util/LinkSafety.h"

namespace Brisa {

namespace {

constexpr size_t kClientPathChars = 260;
constexpr size_t kValueChars = 3072;
constexpr DWORD kMinAssistantExitTimeout = 1000;
constexpr DWORD kMaxAssistantExitTimeout = 3600000;

}  // namespace

int ClientUpdateFlow::CheckAndUpdateClient(const wchar_t* commandLine) {
  BOOL wait = TRUE;
  CommandLineParser parser(commandLine, L"s", FALSE);
  for (int option = parser.GetNextOption(); option != CommandLineParser::kEndOfOptions; option = parser.GetNextOption())
    if (option == L's') wait = FALSE;

  const std::wstring backupSetting = m_observer.CommonSettingText(L"client", L"backuppath", kClientPathChars);
  wchar_t backupDirectory[kClientPathChars] = {};
  ResolvePath(!backupSetting.empty() ? backupSetting.c_str() : L"ClientBack", backupDirectory, kClientPathChars,
              m_gameDirectory);
  NormalizePath(backupDirectory, kClientPathChars);

  const std::wstring assistantSetting = m_observer.CommonSettingText(L"client", L"assistant", kClientPathChars);
  wchar_t assistantPath[kClientPathChars] = {};
  ResolvePath(assistantSetting.c_str(), assistantPath, kClientPathChars, m_gameDirectory);

  // Paths from the settings file are outside input: the backup folder (which
  // the assistant empties into the game) and the assistant (which the backup
  // copy replaces) stay inside the game folder, links on the way resolved.
  if (!SettingStaysInGame(L"client\\backuppath", backupDirectory) ||
      !SettingStaysInGame(L"client\\assistant", assistantPath))
    return 1;

  if (wait && !OldAssistantEnded(assistantPath)) {
    // Nothing takes over: the launcher stays, and the host is told why.
    m_observer.OnClientUpdateFailed(kAssistantStillRunningCode, assistantPath);
    return 1;
  }

  const DWORD backupAttributes = GetFileAttributesW(backupDirectory);
  if (backupAttributes == INVALID_FILE_ATTRIBUTES || !(backupAttributes & FILE_ATTRIBUTE_DIRECTORY)) return 1;
  wchar_t pattern[kClientPathChars] = {};
  FormatText(pattern, kClientPathChars, FALSE, L"%s\\*.*", backupDirectory);
  RestoreAssistant(backupDirectory, assistantPath);
  if (StartAssistant(assistantPath, pattern, m_gameDirectory)) return 0;  // the assistant takes over
  m_observer.OnClientUpdateFailed(kAssistantNotStartedCode, assistantPath);
  return 1;
}

bool ClientUpdateFlow::SettingStaysInGame(const wchar_t* setting, const wchar_t* path) {
  if (StaysInsideFolder(m_gameDirectory, path)) return true;
  LogError(L"[Update][CUpdate::CheckAndUpdateClient]setting %s names %s, outside the game folder %s; no client update",
           setting, path, m_gameDirectory);
  return false;
}

bool ClientUpdateFlow::OldAssistantEnded(const wchar_t* assistantPath) {
  ScopedHandle running = m_environment.FindProcessByModulePath(assistantPath);
  const int configured = m_observer.CommonSettingNumber(L"timeout", L"exittimeout");
  if (configured >= static_cast<int>(kMinAssistantExitTimeout) && configured <= static_cast<int>(kMaxAssistantExitTimeout))
    m_dwAssistantExitTimeout = static_cast<DWORD>(configured);
  return !running || m_environment.WaitForProcessEnd(running.get(), m_dwAssistantExitTimeout);
}

// The backup folder's copy of the assistant replaces the installed one.
void ClientUpdateFlow::RestoreAssistant(const wchar_t* backupDirectory, const wchar_t* assistantPath) {
  wchar_t assistantName[kClientPathChars] = {};
  GetFileName(assistantPath, assistantName, kClientPathChars);
  wchar_t backupCopy[kClientPathChars] = {};
  FormatText(backupCopy, kClientPathChars, FALSE, L"%s\\%s", backupDirectory, assistantName);
  if (!FileExists(backupCopy, FALSE)) return;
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

BOOL ClientUpdateFlow::StartAssistant(const wchar_t* assistantPath, const wchar_t* pattern,
                                      const wchar_t* gameDirectory) {
  if (assistantPath == nullptr || pattern == nullptr || gameDirectory == nullptr) return FALSE;
  AssistantCommandLineValues values;
  values.assistantPath = assistantPath;
  values.backupPattern = pattern;
  values.gameDirectory = gameDirectory;
  values.launcherPath = m_environment.OwnProgramPath();
  FillConfiguredValues(&values, gameDirectory);

  const std::wstring commandLine = BuildAssistantCommandLine(values);
  ProcessLaunchOptions options;
  options.inheritHandles = TRUE;
  LaunchedProcess launched;  // both handles are closed: nothing here uses them again
  const BOOL started = m_environment.StartProgram(assistantPath, commandLine.c_str(), options, &launched);
  const DWORD error = GetLastError();
  IReportRecord* report = m_observer.Report();
  if (report != nullptr) {
    if (started) {
      report->SetNumber(2, 5, 0);
      LogTrace(L"[Update][CUpdate::CheckAndUpdateClient]Create assistant process success %s,param : %s", assistantPath,
               commandLine.c_str());
    } else {
      report->SetNumber(2, 50, 0);
      LogError(L"[Update][CUpdate::CheckAndUpdateClient]Create assistant process fail %s, param : %s, LastErrorCode = %d",
               assistantPath, commandLine.c_str(), static_cast<int>(error));
    }
  }
  return started;
}

// The assistant's values from the login record, the settings and the statistics record.
void ClientUpdateFlow::FillConfiguredValues(AssistantCommandLineValues* values, const wchar_t* gameDirectory) {
  wchar_t loginFile[520] = {};
  std::wstring userNumber(kValueChars, L'\0');
  if (ResolvePath(L"config\\loginp.dat", loginFile, 520, gameDirectory) && FileExists(loginFile, FALSE))
    GetPrivateProfileStringW(L"Public", L"LastPimUin", L"", &userNumber[0], kValueChars, loginFile);
  userNumber.resize(wcslen(userNumber.c_str()));
  LogTrace(L"[Update][CUpdate::CheckAndUpdateClient] Add Pimnum:%s to Assistant's param", userNumber.c_str());
  if (!userNumber.empty() && !IsDigitsOnly(userNumber))
    LogError(L"[Update][CUpdate::CheckAndUpdateClient]user number %s is not a number; left out", userNumber.c_str());
  values->userNumber = userNumber;

  values->serviceId = ParseHexNumber(m_observer.CommonSettingText(L"Service", L"id", 32).c_str());
  LogTrace(L"[Update][CUpdate::CheckAndUpdateClient] Add ServiceID:%s to Assistant's param",
           QuoteCommandLineValue(std::to_wstring(static_cast<int>(values->serviceId))).c_str());

  values->dns = m_observer.CommonSettingText(L"TQosCfg", L"dns", kClientPathChars);
  LogTrace(L"[Update][CUpdate::CheckAndUpdateClient] Add QOSDNS:%s to Assistant's param", values->dns.c_str());
  values->port = m_observer.CommonSettingText(L"TQosCfg", L"port", kClientPathChars);
  LogTrace(L"[Update][CUpdate::CheckAndUpdateClient] Add QOSPort:%s to Assistant's param", values->port.c_str());
  values->qosId = m_observer.CommonSettingText(L"TQosCfg", L"QosID", kClientPathChars);
  LogTrace(L"[Update][CUpdate::CheckAndUpdateClient] Add QOSID:%s to Assistant's param", values->qosId.c_str());
  IReportRecord* report = m_observer.Report();
  if (report != nullptr) {
    wchar_t versionIp[520] = {};
    report->GetVersionIp(versionIp, 520);
    values->versionServer = versionIp;
    LogTrace(L"[Update][CUpdate::CheckAndUpdateClient] Add VersionIp:%s to Assistant's param", versionIp);
  }
  values->projectName = m_observer.ProjectName(kClientPathChars);
  if (report == nullptr) return;
  values->hasVersionEntries = true;
  ReportEntry entry = {};
  for (BOOL more = report->FirstEntry(&entry); more; more = report->NextEntry(&entry)) {
    entry.szText1[259] = L'\0';
    entry.szText2[519] = L'\0';
    values->versionEntries += entry.szText1;
    values->versionEntries += entry.szText2;
    entry = ReportEntry{};
  }
}

void ClientUpdateFlow::GetGameProcessInfo(DWORD* processId, DWORD* process, DWORD* startEvent) {
  if (processId != nullptr) *processId = m_dwGameProcessId;
  if (process != nullptr) *process = static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(m_hGameProcess.get()));
  if (startEvent != nullptr) *startEvent = static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(m_hGameStartEvent.get()));
}

// Kept for a game start ahead of time; nothing calls it, so no game process
// is ever known (GetGameProcessInfo answers 0, null, null).
void ClientUpdateFlow::PreStartGame() {
  const int preload = m_observer.CommonSettingNumber(L"LaunchProcess", L"PreLoadGame");
  LogTrace(L"[CUpdate][CUpdate::PreStartGame]Need PreStartGame = %d", preload);
  if (preload != 1) return;
  const std::wstring gameSetting = m_observer.CommonSettingText(L"client", L"name", kClientPathChars);
  wchar_t gameFile[kClientPathChars] = {};
  ResolvePath(gameSetting.c_str(), gameFile, kClientPathChars, m_gameDirectory);
  NormalizePath(gameFile, kClientPathChars);
  const std::wstring workPath = GameWorkPath(gameFile);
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
  if (!m_environment.StartProgram(gameFile, line.c_str(), options, &launched)) {
    LogError(L"[CUpdate][CUpdate::PreStartGame]CreateProcessfail, ErrorCode is %d", static_cast<int>(GetLastError()));
    return;
  }
  m_dwGameProcessId = launched.processId;
  m_hGameProcess = std::move(launched.process);
}

std::wstring ClientUpdateFlow::GameWorkPath(const wchar_t* gameFile) {
  std::wstring workSetting = m_observer.CommonSettingText(L"client", L"workpath", kClientPathChars);
  wchar_t trimmed[kClientPathChars] = {};
  TrimSpaces(workSetting.c_str(), trimmed, kClientPathChars);
  std::wstring workPath;
  if (!IsBlankText(trimmed)) {
    std::wstring setting = trimmed;
    if (setting.back() != L'\\') setting += L'\\';
    wchar_t resolved[kClientPathChars] = {};
    ResolvePath(setting.c_str(), resolved, kClientPathChars, m_gameDirectory);
    NormalizePath(resolved, kClientPathChars);
    workPath = resolved;
    if (!workPath.empty()) workPath.pop_back();
  } else {
    workPath = gameFile;
    workPath.resize(workPath.find_last_of(L"\\/") == std::wstring::npos ? 0 : workPath.find_last_of(L"\\/"));
  }
  return workPath;
}

}  // namespace Brisa
