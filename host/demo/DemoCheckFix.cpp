// Demo step: a generated sample game served from 127.0.0.1, installed into a
// temporary folder and damaged, then checked, fixed and checked again through
// the module's game file fixer.
#include <windows.h>

#include <cstdio>

#include "CheckSession.h"
#include "Command.h"
#include "DemoGame.h"
#include "DemoSummary.h"
#include "FixerResults.h"

namespace {

// Four kinds of damage: changed bytes, wrong size, missing, read-only.
bool DamageGame(const std::wstring& game, const std::vector<demo::GameFile>& files) {
  // Answers a copy of a sample file's bytes, or an empty string for an unknown path. The edits
  // below index into that copy, so the three paths must be in the sample and data\sounds.bank must
  // hold at least 100 bytes.
  auto content = [&files](const wchar_t* path) {
    for (const demo::GameFile& file : files)
      if (file.path == path) return file.content;
    return std::string();
  };
  std::string changed = content(L"bin\\engine.dll");
  // XOR with a non-zero mask is certain to change the byte while the size stays the same, so a
  // size comparison alone would miss this damage.
  changed[changed.size() / 2] ^= 0x5A;
  std::string shorter = content(L"data\\sounds.bank");
  shorter.resize(shorter.size() - 100);
  std::string readOnly = content(L"data\\ui pack.dat");
  readOnly[0] ^= 0x01;
  const std::wstring readOnlyPath = game + L"\\data\\ui pack.dat";
  // The chain stops at the first step that fails. The read-only attribute comes last because
  // Windows refuses to open a read-only file for writing.
  return demo::WriteFileBytes(game + L"\\bin\\engine.dll", changed) &&
         demo::WriteFileBytes(game + L"\\data\\sounds.bank", shorter) &&
         DeleteFileW((game + L"\\data\\maps\\town.map").c_str()) &&
         demo::WriteFileBytes(readOnlyPath, readOnly) &&
         SetFileAttributesW(readOnlyPath.c_str(), FILE_ATTRIBUTE_READONLY);
}

// Compares the bytes on disk with the originals in memory, which gives a count that doesn't depend
// on what the fixer reports.
int CountIntact(const std::wstring& game, const std::vector<demo::GameFile>& files) {
  int intact = 0;
  for (const demo::GameFile& file : files)
    if (demo::ReadFileBytes(game + L"\\" + file.path) == file.content) ++intact;
  return intact;
}

// Answers 0 only if the fix worked, both second checks found nothing broken and every file matches
// its original; a failed setup answers 1.
int RunDemo(const HostArgs&) {
  const std::vector<demo::GameFile> files = demo::MakeSampleFiles();
  VexoHttp::HttpServer server;
  if (!server.Start()) {
    fwprintf(stdout, L"demo: cannot start the local HTTP server\n");
    return 1;
  }
  const demo::PublishedGame published = demo::Publish(server, files);
  const demo::DemoFolder folder(L"vexo_demo_");
  const std::wstring game = folder.path() + L"\\game";
  int result = 1;
  {
    // The inner block ends the module and the fixer sessions before the folder and the server,
    // which they work with, are destroyed.
    CoreModule module;
    if (!module.loaded() || !demo::InstallFiles(game, files) || !DamageGame(game, files)) {
      fwprintf(stdout, L"demo: cannot set up the sample game\n");
    } else {
      fwprintf(stdout, L"sample game: %u files in %ls, served from %ls\n", static_cast<unsigned>(files.size()),
               game.c_str(), server.BaseUrl().c_str());
      fwprintf(stdout, L"damaged 4 of them: bin\\engine.dll changed, data\\sounds.bank shortened, "
                       L"data\\maps\\town.map deleted,\n  data\\ui pack.dat changed and made read-only\n");
      fwprintf(stdout, L"first check (pipe list, full check by MD5 and size):\n");
      CheckRequest request{game, published.pipeListUrl, published.pipeListMd5, published.pipeBaseUrl, true, false, 7};
      FixerSession first(module, true);
      const bool checked = first.Check(request);
      // A reference, so after Fix() the same name shows the fix result too.
      const FixerReport& report = first.report();
      if (!checked)
        fwprintf(stdout, L"  no answer from the fixer\n");
      else if (report.checkResult != 0)
        fwprintf(stdout, L"  check failed: %ls\n", FixerResultInWords(report.checkResult).c_str());
      else
        fwprintf(stdout, L"  %d broken file(s)\n", report.brokenCount);
      for (DWORD i = 0; i < report.broken.dwCount; ++i) fwprintf(stdout, L"  broken: %ls\n", report.broken.szPaths[i]);
      // Copied before the fix, so the summary keeps the first check's count whatever the report
      // holds later.
      const int broken = report.brokenCount;
      const int intactBefore = CountIntact(game, files);
      // If the check succeeds but finds nothing broken, no fix is run and this stays true.
      bool fixed = checked && report.checkResult == 0;
      if (fixed && broken != 0) {
        fwprintf(stdout, L"fix (downloads the broken files from the server and moves them into place):\n");
        fixed = first.Fix() && report.fixResult == 0;
        if (report.fixFinished && report.fixResult != 0)
          fwprintf(stdout, L"  fix failed: %ls\n", FixerResultInWords(report.fixResult).c_str());
      }
      // Counts the gain in matching files: with four damaged and all restored, the intact count
      // rises by 4.
      const int repaired = CountIntact(game, files) - intactBefore;
      if (fixed) fwprintf(stdout, L"  %d file(s) repaired\n", repaired);

      // Checked again with both list formats.
      fwprintf(stdout, L"second check, pipe list:\n");
      // New sessions make the second checks start from reports of their own instead of the first
      // session's.
      FixerSession pipe(module, true);
      const bool pipeIntact = pipe.Check(request) && pipe.report().checkResult == 0 && pipe.report().brokenCount == 0;
      fwprintf(stdout, L"  %ls\n", pipeIntact ? L"the game is intact" : L"still broken");
      fwprintf(stdout, L"second check, quoted list:\n");
      // Same game folder, but the quoted list has its own URL, MD5 and base URL, and the flag that
      // is false in the pipe request is true.
      CheckRequest quoted{game, published.quotedListUrl, published.quotedListMd5, published.quotedBaseUrl, true, true, 7};
      FixerSession quotedSession(module, true);
      const bool quotedIntact = quotedSession.Check(quoted) && quotedSession.report().checkResult == 0 &&
                                quotedSession.report().brokenCount == 0;
      fwprintf(stdout, L"  %ls\n", quotedIntact ? L"the game is intact" : L"still broken");
      const bool intact = fixed && pipeIntact && quotedIntact && CountIntact(game, files) == static_cast<int>(files.size());
      wchar_t phrase[200];
      // _snwprintf adds no terminator when the text fills the count, so it gets 199 of the 200
      // places and the last is set by hand.
      _snwprintf(phrase, 199, L"%u files checked, %d found broken, %d fixed, second check %ls",
                 static_cast<unsigned>(files.size()), broken, repaired,
                 intact ? L"found the game intact (pipe and quoted lists)" : L"still found damage");
      phrase[199] = L'\0';
      DemoSummary::Add(phrase);
      result = intact ? 0 : 1;
    }
  }
  return result;
}

// Used when the demo runs as its own command: it clears the summary first and prints the closing
// line itself, as the full demo does around its steps.
int RunDemoCommand(const HostArgs& args) {
  DemoSummary::Clear();
  const int result = RunDemo(args);
  fwprintf(stdout, L"%ls\n", DemoSummary::Line().c_str());
  return result;
}

const HostCommand g_demoFix(L"demo-fix", L"demo-fix\n      the game file fixer demo on a generated sample game",
                            &RunDemoCommand);
// Registers RunDemo directly, not the command wrapper, whose Clear() would drop the phrases that
// earlier steps added to the full demo's summary.
const HostDemoStep g_demoStep(100, L"game file check and fix", &RunDemo);

}  // namespace
