#pragma once
// Small text helpers shared by the tests.
#include <string>

#include "util/CommandLineBuilder.h"

// How often needle occurs in text, occurrences not overlapping.
template <typename Text>
size_t CountOccurrences(const Text& text, const Text& needle) {
  size_t count = 0;
  if (needle.empty()) return count;
  for (size_t at = text.find(needle); at != Text::npos; at = text.find(needle, at + needle.size())) ++count;
  return count;
}
inline size_t CountOf(const std::string& text, const std::string& needle) { return CountOccurrences(text, needle); }
inline size_t CountOf(const std::wstring& text, const std::wstring& needle) { return CountOccurrences(text, needle); }

// One command-line argument, quoted so that the C runtime gives it back whole.
inline std::wstring Quote(const std::wstring& value) { return Brisa::QuoteCommandLineValue(value); }
