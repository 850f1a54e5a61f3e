// "check": checks (and with --fix repairs) an installed game against a check
// list through the module's game file fixer, drawing progress on the
// terminal. Exit code 0: the game is intact or has been repaired; 1: broken
// files stay, the check failed, or the list held no files to check.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "CheckListCount.h"
#include "CheckSession.h"
#include "Command.h"
#include "FixerResults.h"
#include "HostOptions.h"
#include "InterruptedInstall.h"
#include "VersionServers.h"

namespace {

constexpr wchar_t kName[] = L"check";

// The fixer's success text for a chosen section without files (a misspelled
// section name, a list of archives it does not read).
constexpr wchar_t kEmptyListMessage[] = L"check filelist all empty";

// " of 12 checked", or "" when the list cannot be counted.
std::wstring CheckedText(const CheckRequest& request) {
  const std::wstring& url = request.listUrl;
  const std::wstring list = request.gameFolder + L"\\FIX_TEMP_DIR\\" + url.substr(url.find_last_of(L'/') + 1);
  const int count = CountCheckedFiles(list, request.quoted, request.full);
  return count < 0 ? std::wstring() : L" of " + std::to_wstring(count) + L" checked";
}

void PrintBroken(const FixerReport& report) {
  for (DWORD i = 0; i < report.broken.dwCount; ++i)
    fwprintf(stdout, L"  broken: %ls (%ls)\n", report.broken.szPaths[i], report.broken.szNames[i]);
  if (report.brokenCount > static_cast<int>(report.broken.dwCount))
    fwprintf(stdout, L"  ... and %d more\n", report.brokenCount - static_cast<int>(report.broken.dwCount));
}

// The message and the file a result came with, when there are any.
void PrintDetails(const std::wstring& message, const std::wstring& file) {
  if (!message.empty()) fwprintf(stdout, L"  details: %ls\n", message.c_str());
  if (!file.empty()) fwprintf(stdout, L"  file: %ls\n", file.c_str());
}

// "a,b,c" as its parts; an empty part is kept (and refused by the caller).
std::vector<std::wstring> SplitCommas(const std::wstring& text) {
  std::vector<std::wstring> parts;
  size_t start = 0;
  for (;;) {
    const size_t comma = text.find(L',', start);
    parts.push_back(text.substr(start, comma == std::wstring::npos ? std::wstring::npos : comma - start));
    if (comma == std::wstring::npos) return parts;
    start = comma + 1;
  }
}

// A failed download that another server may not share: the details of
// ERROR_DOWNLOAD_FILE_FAILED start with the download's error code; a wrong
// digest (ERROR_FILE_HASH_NOT_MATCHED) is tried on the next server too, and
// checked again there.
bool NextServerMayHelp(int result, const std::wstring& message) {
  if (result == 51) return true;
  if (result != 48) return false;
  return VexoManifest::VersionServers::IsServerFault(static_cast<DWORD>(wcstoul(message.c_str(), nullptr, 10)));
}

enum class RunEnd { kDone, kNextServer };

// One check (and fix) against one server; `exitCode` is the command's when done.
RunEnd CheckOnce(const CoreModule& module, const CheckRequest& request, bool fix, bool lastServer, int& exitCode) {
  exitCode = 1;
  FixerSession session(module, true);
  if (session.fixer() == nullptr) {
    fwprintf(stderr, L"check: the module has no game file fixer\n");
    return RunEnd::kDone;
  }
  // The fixer leaves its temporary folder after a check; a run that ends
  // without a fix removes it again unless it was there before.
  const TemporaryFolderKeeper tempFolder(request.gameFolder);
  if (!session.Check(request)) {
    fwprintf(stderr, L"\ncheck: no answer from the fixer within a minute\n");
    return RunEnd::kDone;
  }
  const FixerReport& report = session.report();
  if (report.checkResult != 0) {
    fwprintf(stdout, L"check: failed: %ls\n", FixerResultInWords(report.checkResult).c_str());
    PrintDetails(report.checkMessage, report.checkCurrentFile);
    return !lastServer && NextServerMayHelp(report.checkResult, report.checkMessage) ? RunEnd::kNextServer
                                                                                     : RunEnd::kDone;
  }
  if (report.checkMessage == kEmptyListMessage) {
    fwprintf(stdout, L"check: the check list held no files to check (%ls)\n", kEmptyListMessage);
    return RunEnd::kDone;
  }
  fwprintf(stdout, L"check: %ls, %d broken file(s)%ls\n", report.brokenCount == 0 ? L"the game is intact" : L"done",
           report.brokenCount, CheckedText(request).c_str());
  PrintBroken(report);
  exitCode = report.brokenCount == 0 ? 0 : 1;
  if (report.brokenCount == 0) return RunEnd::kDone;
  if (!fix) {
    fwprintf(stdout, L"check: run again with --fix to repair them\n");
    return RunEnd::kDone;
  }
  if (!session.Fix()) {
    fwprintf(stderr, L"\nfix: no answer from the fixer within two minutes\n");
    return RunEnd::kDone;
  }
  if (report.fixResult != 0) {
    fwprintf(stdout, L"fix: failed: %ls\n", FixerResultInWords(report.fixResult).c_str());
    PrintDetails(report.fixMessage, report.fixCurrentFile);
    return !lastServer && NextServerMayHelp(report.fixResult, report.fixMessage) ? RunEnd::kNextServer
                                                                                 : RunEnd::kDone;
  }
  fwprintf(stdout, L"fix: %d file(s) repaired (%ls)\n", report.brokenCount, report.fixMessage.c_str());
  exitCode = 0;
  return RunEnd::kDone;
}

int RunCheck(const HostArgs& args) {
  CheckRequest request;
  bool fix = false;
  HostOptions options(kName, args);
  while (options.More()) {
    if (options.Value(L"--game", &request.gameFolder) || options.Value(L"--list", &request.listUrl) ||
        options.Value(L"--md5", &request.listMd5) || options.Value(L"--base", &request.baseUrl) ||
        options.Flag(L"--full", &request.full) || options.Flag(L"--quoted", &request.quoted) ||
        options.Flag(L"--fix", &fix))
      continue;
    return options.RejectUnknown();
  }
  if (!options.ok()) return 2;
  if (request.gameFolder.empty() || request.listUrl.empty() || request.listMd5.empty() || request.baseUrl.empty())
    return UsageError(kName, L"--game, --list, --md5 and --base are required");
  if (!IsMd5Hex(request.listMd5))
    return UsageError(kName, L"--md5 \"%ls\" is not an MD5 digest (32 hexadecimal digits)", request.listMd5.c_str());
  // Mirrors: the n-th list address goes with the n-th base address.
  const std::vector<std::wstring> lists = SplitCommas(request.listUrl), bases = SplitCommas(request.baseUrl);
  if (lists.size() != bases.size())
    return UsageError(kName, L"--list and --base name %u and %u server(s): one base for each list",
                      static_cast<unsigned>(lists.size()), static_cast<unsigned>(bases.size()));
  // The fixer would create a missing folder and report every file broken.
  if (!FolderExists(request.gameFolder))
    return UsageError(kName, L"the game folder \"%ls\" does not exist", request.gameFolder.c_str());

  // The fixer joins its temporary folder and the listed paths to this one.
  wchar_t fullGameFolder[MAX_PATH];
  const DWORD length = GetFullPathNameW(request.gameFolder.c_str(), MAX_PATH, fullGameFolder, nullptr);
  if (length == 0 || length >= MAX_PATH)
    return UsageError(kName, L"the game folder \"%ls\" cannot be used", request.gameFolder.c_str());
  request.gameFolder = fullGameFolder;
  if (!VexoHost::RecoverInterruptedInstallFor(kName, request.gameFolder)) return 1;

  CoreModule module;
  if (!module.loaded()) {
    fwprintf(stderr, L"check: cannot load VexoCore.dll (error %lu)\n", module.error());
    return 1;
  }
  int exitCode = 1;
  for (size_t server = 0; server < lists.size(); ++server) {
    request.listUrl = lists[server];
    request.baseUrl = bases[server];
    if (server != 0) fwprintf(stdout, L"check: going on from the mirror %ls\n", bases[server].c_str());
    if (CheckOnce(module, request, fix, server + 1 == lists.size(), exitCode) == RunEnd::kDone) break;
  }
  return exitCode;
}

const HostCommand g_check(kName,
                          L"check --game DIR --list URL[,URL...] --md5 HEX --base URL[,URL...] [--full] [--quoted] [--fix]\n"
                          L"      checks a game's files against a check list; --fix repairs the broken ones; more\n"
                          L"      lists and bases are mirrors, taken in turn when a server fails",
                          &RunCheck);

}  // namespace
