// "check": checks (and with --fix repairs) an installed game against a check
// list through the module's game file fixer, drawing progress on the
// terminal. Exit code 0: the game is intact or has been repaired.
#include <cstdio>

#include "CheckSession.h"
#include "Command.h"

namespace {

// Turns the arguments into a CheckRequest, runs the check through one FixerSession and, when --fix
// is given and files are broken, runs the repair on that same session. Exit code 2 means unusable
// arguments. Exit code 1 covers a module that does not load, a fixer that is absent or gives no
// answer, a nonzero result, and broken files found without --fix.
void PrintBroken(const FixerReport& report) {
  for (DWORD i = 0; i < report.broken.dwCount; ++i)
    fwprintf(stdout, L"  broken: %ls (%ls)\n", report.broken.szPaths[i], report.broken.szNames[i]);
  // The path list may hold fewer entries than the total: with 10 broken files and 3 listed, this
  // prints "... and 7 more".
  if (report.brokenCount > static_cast<int>(report.broken.dwCount))
    fwprintf(stdout, L"  ... and %d more\n", report.brokenCount - static_cast<int>(report.broken.dwCount));
}

int RunCheck(const HostArgs& args) {
  CheckRequest request;
  bool fix = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::wstring& arg = args[i];
    const bool hasValue = i + 1 < args.size();
    // A value option matches only when another argument follows, so a trailing "--md5" ends in the
    // error branch below. The ++i consumes the value, which keeps it from being read as an option.
    if (arg == L"--game" && hasValue) request.gameFolder = args[++i];
    else if (arg == L"--list" && hasValue) request.listUrl = args[++i];
    else if (arg == L"--md5" && hasValue) request.listMd5 = args[++i];
    else if (arg == L"--base" && hasValue) request.baseUrl = args[++i];
    else if (arg == L"--full") request.full = true;
    else if (arg == L"--quoted") request.quoted = true;
    else if (arg == L"--fix") fix = true;
    else {
      fwprintf(stderr, L"check: unknown or incomplete option %ls\n", arg.c_str());
      return 2;
    }
  }
  if (request.gameFolder.empty() || request.listUrl.empty() || request.listMd5.empty() || request.baseUrl.empty()) {
    fwprintf(stderr, L"check: --game, --list, --md5 and --base are required\n");
    return 2;
  }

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
  if (!session.Check(request)) {
    fwprintf(stderr, L"\ncheck: no answer from the fixer\n");
    return 1;
  }
  const FixerReport& report = session.report();
  fwprintf(stdout, L"check: result %d (%ls), %d broken file(s)\n", report.checkResult, report.checkMessage.c_str(),
           report.brokenCount);
  PrintBroken(report);
  // A check with a nonzero result stops here even with --fix, so a repair starts only from a
  // completed check that found broken files.
  if (report.checkResult != 0) return 1;
  if (report.brokenCount == 0) return 0;
  if (!fix) return 1;
  if (!session.Fix()) {
    fwprintf(stderr, L"\nfix: no answer from the fixer\n");
    return 1;
  }
  // The fix fields are read through the reference taken before Fix(), which relies on
  // session.report() referring to the session's own record.
  fwprintf(stdout, L"fix: result %d (%ls)%ls%ls\n", report.fixResult, report.fixMessage.c_str(),
           report.fixCurrentFile.empty() ? L"" : L", at ", report.fixCurrentFile.c_str());
  return report.fixResult == 0 ? 0 : 1;
}

const HostCommand g_check(L"check",
                          L"check --game DIR --list URL --md5 HEX --base URL [--full] [--quoted] [--fix]\n"
                          L"      checks a game's files against a check list; --fix repairs the broken ones",
                          &RunCheck);

}  // namespace
