// repair.exe: the launcher's repair tool. The launcher starts it from its own
// folder and quits; the tool then
//   1. takes the mutex "<installation folder, '\' and '/' as '$'>$repair" (lower
//      case) for as long as it runs, so the launcher starts no second one;
//   2. waits for the launcher (the process that started it) to end;
//   3. checks the installation (its own folder) against a check list with the
//      game file fixer of VexoCore.dll, as a launcher does, and fixes what is
//      broken, showing its progress;
//   4. starts the launcher again.
//
//   repair.exe -t [-u <check list address> <check list MD5>]
//
// Without "-u" the list comes from "repair.ini" beside the tool (README,
// "The repair tool"). Exit codes are listed in RepairExit below.
#include <windows.h>

#include <cstdio>
#include <string>

#include "CheckSession.h"
#include "CoreModule.h"
#include "LauncherWait.h"
#include "ToolLog.h"
#include "ToolUsage.h"
#include "util/CommandLineBuilder.h"
#include "util/CommandLineParser.h"
#include "util/PathFunctions.h"
#include "util/ProcessLaunch.h"
#include "util/FileOperator.h"
#include "util/StringManipulate.h"

namespace {

using namespace VexoTool;

enum RepairExit : int {
  kExitRepaired = 0,         // the installation is intact (again) and the launcher was started
  kExitUsage = 1,            // unknown option, or "-u" without address and hash
  kExitAlreadyRunning = 2,   // another repair tool holds the installation's mutex
  kExitLauncherRunning = 3,  // the launcher did not end in time; nothing was touched
  kExitNoList = 4,           // no check list: neither "-u" nor repair.ini names one
  kExitCheckFailed = 5,      // the check list could not be downloaded, verified or read
  kExitFixFailed = 6,        // broken files remain (see the log)
  kExitNoModule = 7,         // VexoCore.dll or its fixer could not be loaded
  kExitRestartFailed = 8,    // repaired, but the launcher could not be started again
};

constexpr wchar_t kSettingsFile[] = L"repair.ini";
constexpr wchar_t kSettingsSection[] = L"repair";
constexpr DWORD kDefaultWaitMs = 60000;

std::wstring ReadSetting(const std::wstring& file, const wchar_t* key) {
  wchar_t value[2048] = {};
  GetPrivateProfileStringW(kSettingsSection, key, L"", value, 2048, file.c_str());
  return Brisa::TrimPath(value);
}

// The single-instance mutex of an installation folder, named as the launcher
// names it when it checks for a running repair tool.
std::wstring RepairMutexName(const std::wstring& installationFolder) {
  std::wstring name = installationFolder;
  for (wchar_t& c : name)
    if (c == L'\\' || c == L'/') c = L'$';
  name += L"$repair";
  for (wchar_t& c : name)
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  return name;
}

struct RepairOptions {
  std::wstring listUrl, listHash;
};

bool ReadOptions(ToolLog& log, RepairOptions* options) {
  const std::vector<std::wstring> arguments = Brisa::SplitCommandLine(GetCommandLineW(), TRUE);
  for (size_t i = 1; i < arguments.size(); ++i) {  // 0 is the program name
    if (arguments[i] == L"-t") continue;
    if (arguments[i] == L"-u" && i + 2 < arguments.size()) {
      options->listUrl = arguments[i + 1];
      options->listHash = arguments[i + 2];
      i += 2;
      continue;
    }
    log.Line(L"unknown or incomplete option %s", arguments[i].c_str());
    return false;
  }
  return true;
}

// Checks the installation and fixes what is broken; answers the exit code.
int RepairInstallation(ToolLog& log, const std::wstring& folder, const std::wstring& settings,
                       RepairOptions options) {
  if (options.listUrl.empty()) {
    options.listUrl = ReadSetting(settings, L"listurl");
    options.listHash = ReadSetting(settings, L"listhash");
  }
  if (options.listUrl.empty() || options.listHash.empty()) {
    log.Line(L"no check list: give -u <address> <hash> or set listurl and listhash in %s", settings.c_str());
    return kExitNoList;
  }
  std::wstring baseUrl = ReadSetting(settings, L"baseurl");
  if (baseUrl.empty()) baseUrl = options.listUrl.substr(0, options.listUrl.find_last_of(L'/'));

  CoreModule module;
  if (!module.loaded()) {
    log.Line(L"cannot load VexoCore.dll, error %lu", module.error());
    return kExitNoModule;
  }
  FixerSession session(module, true);
  if (session.fixer() == nullptr) {
    log.Line(L"VexoCore.dll has no game file fixer");
    return kExitNoModule;
  }
  CheckRequest request;
  request.gameFolder = folder;
  request.listUrl = options.listUrl;
  request.listMd5 = options.listHash;
  request.baseUrl = baseUrl;
  request.full = true;
  log.Line(L"checking %s against %s", folder.c_str(), options.listUrl.c_str());
  const FixerReport& report = session.report();
  if (!session.Check(request) || report.checkResult != 0) {
    log.Line(L"check failed: result %d (%s)", report.checkResult, report.checkMessage.c_str());
    return kExitCheckFailed;
  }
  log.Line(L"check: %d broken file(s)", report.brokenCount);
  for (DWORD i = 0; i < report.broken.dwCount; ++i) log.Line(L"  broken: %s", report.broken.szPaths[i]);
  if (report.brokenCount == 0) return kExitRepaired;
  if (!session.Fix() || report.fixResult != 0) {
    log.Line(L"fix failed: result %d (%s) at %s", report.fixResult, report.fixMessage.c_str(),
             report.fixCurrentFile.c_str());
    return kExitFixFailed;
  }
  log.Line(L"fixed %d file(s)", report.brokenCount);
  return kExitRepaired;
}

constexpr wchar_t kUsage[] =
    L"usage: repair.exe -t [-u <check list address> <check list MD5>]\n"
    L"  The launcher's repair tool. The launcher starts it from its own folder and quits; the tool waits for the\n"
    L"  launcher to end, checks the installation (its own folder) against the check list, fixes what is broken\n"
    L"  and starts the launcher again. Without -u the list comes from listurl and listhash in repair.ini beside\n"
    L"  the tool. It logs to repair.log beside itself.\n"
    L"  Exit codes: 0 repaired (or intact) and the launcher started again, 1 bad options, 2 another repair tool\n"
    L"  runs, 3 the launcher did not end, 4 no check list, 5 the check list cannot be used, 6 files stay broken,\n"
    L"  7 no VexoCore.dll, 8 the launcher could not be started again.\n";

int Run() {
  if (AskedForUsage()) return PrintUsage(kUsage);
  // The launcher is this process's parent, and it ends soon after starting
  // the tool: take hold of it before anything else, and before the mutex that
  // tells a launcher waiting for the tool that it may go.
  std::wstring launcher;
  Brisa::ScopedHandle parent = OpenParentProcess(&launcher);
  ToolLog log(L"repair.log");
  log.Line(L"started: %s", GetCommandLineW());
  const std::wstring folder = ProgramDirectory();
  const std::wstring settings = folder + L"\\" + kSettingsFile;

  RepairOptions options;
  if (!ReadOptions(log, &options)) return kExitUsage;

  const std::wstring mutexName = RepairMutexName(folder);
  Brisa::ScopedHandle mutex(CreateMutexW(nullptr, FALSE, mutexName.c_str()));
  if (!mutex || GetLastError() == ERROR_ALREADY_EXISTS) {
    log.Line(L"another repair tool holds %s", mutexName.c_str());
    return kExitAlreadyRunning;
  }
  log.Line(L"holding %s", mutexName.c_str());

  if (launcher.empty()) {
    const std::wstring configured = ReadSetting(settings, L"launcher");
    if (!configured.empty())
      launcher = Brisa::detail::IsRelativePath(configured.c_str()) ? folder + L"\\" + configured : configured;
  }
  const int waitSetting = Brisa::detail::TrimToInt(ReadSetting(settings, L"waittimeout").c_str());
  const DWORD waitMs = waitSetting > 0 ? static_cast<DWORD>(waitSetting) : kDefaultWaitMs;
  if (parent) {
    log.Line(L"waiting for the launcher %s to end", launcher.c_str());
    if (WaitForSingleObject(parent.get(), waitMs) != WAIT_OBJECT_0) {
      log.Line(L"the launcher is still running after %lu ms; nothing repaired", waitMs);
      return kExitLauncherRunning;
    }
  }
  parent.reset();

  // The launcher comes back whatever the repair achieved.
  const int exitCode = RepairInstallation(log, folder, settings, options);

  if (launcher.empty()) {
    log.Line(L"no launcher to start again");
    return exitCode == kExitRepaired ? kExitRestartFailed : exitCode;
  }
  Brisa::ProcessLaunchOptions launchOptions;
  const std::wstring launcherFolder = Brisa::GetParentPath(launcher);
  launchOptions.workingDirectory = launcherFolder.c_str();
  Brisa::LaunchedProcess started;
  if (!Brisa::LaunchProcess(launcher.c_str(), Brisa::QuoteCommandLineValue(launcher).c_str(), launchOptions,
                            &started)) {
    log.Line(L"cannot start the launcher %s again, error %lu", launcher.c_str(), GetLastError());
    return exitCode == kExitRepaired ? kExitRestartFailed : exitCode;
  }
  log.Line(L"started the launcher again: %s (process %lu)", launcher.c_str(), started.processId);
  return exitCode;
}

}  // namespace

int wmain() { return Run(); }
