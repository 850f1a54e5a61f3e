#pragma once
// The demo's closing line. Each demo step adds a short phrase saying what it
// showed; the demo prints them, in step order, as one "demo: ..." line.
//   DemoSummary::Add(L"updated 1.0 -> 1.2 (2 versions, 5 files)");
#include <cstddef>
#include <string>

namespace DemoSummary {

// Adds one phrase (no trailing punctuation); empty phrases are ignored.
void Add(const std::wstring& phrase);
// "demo: <phrase>; <phrase>; ..." (without a line break).
std::wstring Line();
// How many phrases there are, and the ones added after the first `count`
// joined by "; " (a step's own result in words).
size_t Count();
std::wstring Since(size_t count);
// Forgets every phrase (a command that runs a demo step on its own starts clean).
void Clear();

}  // namespace DemoSummary
