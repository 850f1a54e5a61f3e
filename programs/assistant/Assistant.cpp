// VexoAssistant: replaces the launcher's client files after the launcher has
// ended, then starts the launcher again. The launcher starts it as
//
//   "<assistant>" -m "<backup folder>\*.*","<game folder>" -e "<launcher>"
//       -q <user number> -s "<service id>" -i "<dns>","<port>","<QoS id>","<version server>"
//       -g "<project>" [-v "<version entries>"]
//
// Every option is logged ("VexoAssistant.log" beside the program). Exit codes
// are listed in AssistantExit below and in the README.
#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "ClientFileSwap.h"
#include "LauncherWait.h"
#include "ToolLog.h"
#include "ToolUsage.h"
#include "util/CommandLineBuilder.h"
#include "util/CommandLineParser.h"
#include "util/DecimalText.h"
#include "util/LinkSafety.h"
#include "util/PathFunctions.h"
#include "util/ProcessLaunch.h"

namespace {

using namespace VexoTool;

enum AssistantExit : int {
  kExitDone = 0,             // files replaced (or nothing to do) and the launcher started again
  kExitUsage = 1,            // "-m" or "-e" missing or unreadable
  kExitLauncherRunning = 2,  // the launcher did not end in time; nothing was touched
  kExitSwapFailed = 3,       // a file could not be replaced; the old files are back, the backup is kept
  kExitRestoreFailed = 4,    // as 3, but some old file could not be put back (see the log)
  kExitRestartFailed = 5,    // files replaced, but the launcher could not be started again
};

// How long the launcher may take to end after starting the assistant.
constexpr DWORD kLauncherExitTimeoutMs = 60000;

// "-m" carries "<backup folder>\*.*" and the game folder joined by a comma;
// the pattern always ends in "*.*", which no folder name contains.
bool SplitBackupValue(const std::wstring& value, std::wstring* backupFolder, std::wstring* gameFolder) {
  const size_t pattern = value.find(L"*.*,");
  if (pattern == std::wstring::npos) return false;
  *backupFolder = Brisa::TrimPath(value.substr(0, pattern));
  *gameFolder = Brisa::TrimPath(value.substr(pattern + 4));
  return !backupFolder->empty() && !gameFolder->empty();
}

// The launcher writes "-q" with an empty value when there is no user number
// ("-q  -s "26""), which the argument rules drop: "-q" would take "-s" as its
// value. A user number is digits, so anything else after "-q" is the next
// option, and "-q" is given an empty value of its own before parsing.
std::wstring WithUserNumberValue(const wchar_t* commandLine) {
  std::vector<std::wstring> arguments = Brisa::SplitCommandLine(commandLine, TRUE);
  for (size_t i = 1; i < arguments.size(); ++i)
    if (arguments[i] == L"-q" && (i + 1 == arguments.size() || !Brisa::IsDigitsOnly(arguments[i + 1])))
      arguments.insert(arguments.begin() + static_cast<std::ptrdiff_t>(i) + 1, std::wstring());
  std::wstring line;
  for (const std::wstring& argument : arguments)
    line += (line.empty() ? L"" : L" ") + Brisa::QuoteCommandLineValue(argument);
  return line;
}

constexpr wchar_t kUsage[] =
    L"usage: VexoAssistant.exe -m \"<backup folder>\\*.*\",\"<game folder>\" -e \"<launcher>\" [-q <user number>]\n"
    L"       [-s \"<service id>\"] [-i \"<dns>\",\"<port>\",\"<QoS id>\",\"<version server>\"] [-g \"<project>\"]\n"
    L"       [-v \"<version entries>\"]\n"
    L"  The launcher's assistant: the launcher starts it and quits; it waits for the launcher to end, moves the\n"
    L"  launcher's new client files from the backup folder over the old ones (putting every old file back when\n"
    L"  one cannot be replaced) and starts the launcher again. It logs to VexoAssistant.log beside itself.\n"
    L"  Exit codes: 0 done, 1 -m or -e missing, 2 the launcher did not end, 3 a file could not be replaced (the\n"
    L"  old files are back), 4 as 3 but some old file could not be put back, 5 the launcher could not be started.\n";

int Run() {
  if (AskedForUsage()) return PrintUsage(kUsage);
  ToolLog log(L"VexoAssistant.log");
  log.Line(L"started: %s", GetCommandLineW());

  std::map<wchar_t, std::wstring> options;
  Brisa::CommandLineParser parser(WithUserNumberValue(GetCommandLineW()).c_str(), L"m:e:q:s:i:g:v:", TRUE);
  for (int option = parser.GetNextOption(); option != Brisa::CommandLineParser::kEndOfOptions;
       option = parser.GetNextOption()) {
    if (option == Brisa::CommandLineParser::kBadOption) {
      if (parser.GetErrorText()[0] != L'\0') log.Line(L"option error: %s", parser.GetErrorText());
      continue;
    }
    options[static_cast<wchar_t>(option)] = parser.GetOptionValue();
  }
  static const wchar_t* const kNames[][2] = {{L"m", L"backup"},       {L"e", L"launcher"}, {L"q", L"user number"},
                                             {L"s", L"service id"},   {L"i", L"network"},  {L"g", L"project"},
                                             {L"v", L"version entries"}};
  for (const auto& name : kNames) {
    auto it = options.find(name[0][0]);
    log.Line(L"option -%s (%s): %s", name[0], name[1], it == options.end() ? L"(none)" : it->second.c_str());
  }

  std::wstring backupFolder, gameFolder;
  if (!SplitBackupValue(options[L'm'], &backupFolder, &gameFolder) || options[L'e'].empty()) {
    log.Line(L"usage: -m \"<backup folder>\\*.*\",\"<game folder>\" and -e \"<launcher>\" are required");
    return kExitUsage;
  }
  // The folder the new files come from (and which is deleted afterwards) is
  // the game's own: one elsewhere, or reached through a link, is refused.
  if (!Brisa::StaysInsideFolder(gameFolder, backupFolder)) {
    log.Line(L"usage: the backup folder %s of -m lies outside the game folder %s", backupFolder.c_str(),
             gameFolder.c_str());
    return kExitUsage;
  }
  const std::wstring launcher = options[L'e'];

  if (!WaitForProcessesByPath(launcher, kLauncherExitTimeoutMs)) {
    log.Line(L"the launcher %s is still running after %lu ms; nothing replaced", launcher.c_str(),
             kLauncherExitTimeoutMs);
    return kExitLauncherRunning;
  }
  log.Line(L"the launcher has ended");

  int exitCode = kExitDone;
  if (!Brisa::IsDirectoryPath(backupFolder)) {
    log.Line(L"no backup folder %s: nothing to replace", backupFolder.c_str());
  } else {
    const SwapResult swap = SwapInClientFiles(backupFolder, gameFolder, ProgramPath(), log);
    if (!swap.ok) {
      log.Line(L"update failed at %s (error %lu)%s", swap.failedPath.c_str(), swap.error,
               swap.restoreFailed ? L"; some old files could not be put back" : L"; the old files are back");
      exitCode = swap.restoreFailed ? kExitRestoreFailed : kExitSwapFailed;
    } else {
      log.Line(L"%d client file(s) replaced", swap.replaced);
      std::wstring blockedBy;
      if (!Brisa::DeleteTreeWithoutFollowingLinks(backupFolder, &blockedBy))
        log.Line(L"the backup folder %s could not be removed whole (%s)", backupFolder.c_str(), blockedBy.c_str());
    }
  }

  // The launcher comes back whatever happened to the files: with the new
  // files, or with the old ones it had before.
  Brisa::ProcessLaunchOptions launchOptions;
  const std::wstring launcherFolder = Brisa::GetParentPath(launcher);
  launchOptions.workingDirectory = launcherFolder.c_str();
  Brisa::LaunchedProcess started;
  const std::wstring commandLine = Brisa::QuoteCommandLineValue(launcher);
  if (!Brisa::LaunchProcess(launcher.c_str(), commandLine.c_str(), launchOptions, &started)) {
    log.Line(L"cannot start the launcher %s again, error %lu", launcher.c_str(), GetLastError());
    return exitCode == kExitDone ? kExitRestartFailed : exitCode;
  }
  log.Line(L"started the launcher again: %s (process %lu)", launcher.c_str(), started.processId);
  return exitCode;
}

}  // namespace

int wmain() { return Run(); }
