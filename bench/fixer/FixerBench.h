#pragma once
// Shared by the modes of fixer_bench.
#include <windows.h>

#include <string>

#include "interfaces/IBrisaComponentFactory.h"

namespace FixerBench {

constexpr int kRuns = 3;  // every time printed is the best of this many runs

double Now();  // seconds, high resolution
std::string Hex(const BYTE* digest);           // 32 lower-case digits
// BrisaFact.dll's factory, loaded the way a host loads it; null on failure.
Brisa::IBrisaComponentFactory* Factory();

// A full check of <folder>\game through GameFixer in VexoCore.dll.
int RunCheck(const std::wstring& folder);
// A check of game against lists\listName served by the local server
// (full or fast list); prints <prefix>-seconds, -mb-per-s and -peak-mb (the
// process's peak working set at the end).
int RunCheckOf(const std::wstring& game, const std::wstring& lists, const std::wstring& listName, bool fullCheck,
               const char* prefix);
// Checks of the same list with the default hash workers and with one,
// alternating; prints <prefix>-seconds, -one-worker-seconds,
// -cpu-per-file-us and -cpu-per-file-one-worker-us (this process's CPU).
int RunWorkerPairs(const std::wstring& game, const std::wstring& lists, const std::wstring& listName, size_t files,
                   const char* prefix);
// Reading <folder>\lists\big_pipe.lst and big_quoted.lst with the module's readers.
int RunLists(const std::wstring& folder);

}  // namespace FixerBench
