#pragma once
// Words for the game file fixer's result codes, so that the host never shows
// a bare number.
#include <string>

struct FixerResultText {
  const wchar_t* name;     // the code's name, e.g. L"ERROR_FILE_HASH_NOT_MATCHED"
  const wchar_t* meaning;  // what happened, in a few words
};

// The name and meaning of a check or fix result; unknown codes get a generic text.
FixerResultText DescribeFixerResult(int result);

// "the downloaded file has the wrong MD5 digest (51, ERROR_FILE_HASH_NOT_MATCHED)";
// 0 gives "success (0)".
std::wstring FixerResultInWords(int result);
