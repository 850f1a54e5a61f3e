// "check": checks (and with --fix repairs) an installed game against a check
// list through the module's game file fixer, drawing progress on the
// terminal. Exit code 0: the game is intact or has been repaired.
#include <windows.h>

#include <cstdio>

#include "CheckSession.h"
#include "Command.h"
#include "FixerResults.h"
#include "HostOptions.h"
#include "InterruptedInstall.h"

namespace {

constexpr wchar_t kName[] = L"check";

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
  FixerSession session(module, true);
  if (session.fixer() == nullptr) {
    fwprintf(stderr, L"check: the module has no game file fixer\n");
    return 1;
  }
  // The fixer leaves its temporary folder after a check; a run that ends
  // without a fix removes it again unless it was there before.
  const TemporaryFolderKeeper tempFolder(request.gameFolder);
  if (!session.Check(request)) {
    fwprintf(stderr, L"\ncheck: no answer from the fixer within a minute\n");
    return 1;
  }
  const FixerReport& report = session.report();
  if (report.checkResult != 0) {
    fwprintf(stdout, L"check: failed: %ls\n", FixerResultInWords(report.checkResult).c_str());
    PrintDetails(report.checkMessage, report.checkCurrentFile);
    return 1;
  }
  fwprintf(stdout, L"check: %ls, %d broken file(s)\n", report.brokenCount == 0 ? L"the game is intact" : L"done",
           report.brokenCount);
  PrintBroken(report);
  if (report.brokenCount == 0) return 0;
  if (!fix) {
    fwprintf(stdout, L"check: run again with --fix to repair them\n");
    return 1;
  }
  if (!session.Fix()) {
    fwprintf(stderr, L"\nfix: no answer from the fixer within two minutes\n");
    return 1;
  }
  if (report.fixResult != 0) {
    fwprintf(stdout, L"fix: failed: %ls\n", FixerResultInWords(report.fixResult).c_str());
    PrintDetails(report.fixMessage, report.fixCurrentFile);
    return 1;
  }
  fwprintf(stdout, L"fix: %d file(s) repaired (%ls)\n", report.brokenCount, report.fixMessage.c_str());
  return 0;
}

const HostCommand g_check(kName,
                          L"check --game DIR --list URL --md5 HEX --base URL [--full] [--quoted] [--fix]\n"
                          L"      checks a game's files against a check list; --fix repairs the broken ones",
                          &RunCheck);

}  // namespace
