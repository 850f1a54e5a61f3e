#pragma once
// Shared by UpdateTestFact.dll and the tests that load it: the texts its
// recording version updater answers, set through UpdateFactSetText.
enum UpdaterText : int {
  kUpdateName,   // GetUpdateName
  kResultText,   // GetResultText
  kFailureText,  // GetFailureText
  kVersionText,  // GetVersionText
  kUpdaterTextCount,
};
