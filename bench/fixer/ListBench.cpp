// Reading large check lists with the module's own readers: the pipe reader
// (GameFixer::ParseCheckList) and the quoted reader (CParseList, one section).
#include <windows.h>

#include <cstdio>

#include "FixerBench.h"

#include "gamefixer/GameFixer.h"
#include "gamefixer/ParseList.h"

namespace FixerBench {

// Times both readers in each pass and keeps the smallest time for each. The counts are overwritten
// every pass, so the rates divide the last pass's record count by the best pass's time.
int RunLists(const std::wstring& folder) {
  const std::wstring lists = folder + L"\\lists";
  double pipeBest = 1e30;
  double quotedBest = 1e30;
  size_t pipeLines = 0;
  size_t quotedLines = 0;
  for (int run = 0; run < kRuns; ++run) {
    Brisa::CheckFileList fast;
    Brisa::CheckFileList full;
    std::wstring version;
    Brisa::PathEscapeTable escapes;
    double start = Now();
    Brisa::GameFixer::ParseCheckList(lists + L"\\big_pipe.lst", fast, full, version, escapes);
    pipeBest = std::min(pipeBest, Now() - start);
    // Only the fast list is counted; records that went to the full list don't enter the printed
    // rate.
    pipeLines = fast.size();

    Brisa::CheckListFileTable table;
    start = Now();
    {
      // The inner block ends the reader's life before the clock is read, so its destruction is
      // timed too, while the table outlives it to be counted.
      Brisa::CParseList reader;
      reader.ParseCheckList(lists.c_str(), L"big_quoted.lst", L"[AutoCheck]", 1);
      reader.TakeFileList(table);
    }
    quotedBest = std::min(quotedBest, Now() - start);
    quotedLines = table.size();
  }
  // Zero records from either reader would print a rate of 0 as if it were a result, so the run
  // fails instead.
  if (pipeLines == 0 || quotedLines == 0) {
    fprintf(stderr, "fixer_bench: the readers gave %u and %u records\n", static_cast<unsigned>(pipeLines),
            static_cast<unsigned>(quotedLines));
    return 1;
  }
  printf("pipe-list-seconds: %.3f\npipe-list-lines-per-s: %.0f\n", pipeBest, pipeLines / pipeBest);
  printf("quoted-list-seconds: %.3f\nquoted-list-lines-per-s: %.0f\n", quotedBest, quotedLines / quotedBest);
  return 0;
}

}  // namespace FixerBench

