#pragma once
// The tests' stand-in web browser (test_browser.exe, tests/messagebox), which
// writes the arguments it was given to the file named by the environment
// variable VEXO_TEST_BROWSER_LOG.
#include <string>

// Registers it in the test prefix: as the shell's handler of http
// addresses, and (the shell's https handler being broken on purpose) as the
// program of ".htm" pages that a browser fallback finds, with "--via-htm"
// before the address. Every case registers the same values, so cases
// running side by side agree; no real browser is ever started. False when
// a value cannot be written.
bool RegisterTestBrowser();
