#pragma once
// Option scanning over a command line split by the Microsoft C runtime's
// argument rules. Options are letters after "-" ("-ab" is -a then -b); a
// letter followed by ':' in the option string takes the whole next argument
// as its value.
#include <windows.h>

#include <string>
#include <vector>

namespace Brisa {

// Splits a command line as the C runtime builds argv: blanks (space, tab)
// separate arguments unless quoted; 2n backslashes before a quote give n
// backslashes and the quote toggles quoting; 2n+1 give n backslashes and a
// literal quote; "" inside quotes is a literal quote. With hasProgramName
// the first token is the program name, ended by a blank or, when it begins
// with a quote, by the next quote (no backslash rules).
std::vector<std::wstring> SplitCommandLine(const wchar_t* commandLine, BOOL hasProgramName);

class CommandLineParser {
 public:
  static constexpr int kEndOfOptions = -1;
  static constexpr int kBadOption = L'?';

  CommandLineParser(const wchar_t* commandLine, const wchar_t* optionLetters, BOOL hasProgramName);

  // The next option letter; '?' for an argument that does not begin with "-"
  // (stepped over) or for an error (see GetErrorText); -1 at the end of the
  // arguments or at an argument beginning with "--".
  int GetNextOption();
  // Value of the last option that takes one; empty otherwise.
  const wchar_t* GetOptionValue() const { return m_szValue.c_str(); }
  // The character of the last error, 0 when none.
  wchar_t GetFailedOption() const { return m_failedOption; }
  // "Error in argument <n>, TCHAR <position>: <reason>" of the last error
  // (argument and position counted from 1), empty when none.
  const wchar_t* GetErrorText() const { return m_szError; }
  void EnableErrorText(BOOL enable) { m_bErrorText = enable; }
  // Starts scanning again from the first argument.
  void Reset();

  const std::wstring& GetProgramName() const { return m_szProgramName; }
  const std::vector<std::wstring>& GetArguments() const { return m_arguments; }

 private:
  enum ErrorKind { kColonInArgument = 1, kUnknownOption = 2, kMissingValue = 3 };

  int Fail(ErrorKind kind, wchar_t option, size_t argument, size_t position);
  void StepToNextArgument();

  std::wstring m_szProgramName;
  std::vector<std::wstring> m_arguments;
  std::wstring m_szOptions;
  std::wstring m_szValue;
  size_t m_nArgument = 0;  // index into m_arguments
  size_t m_nPosition = 0;  // inside m_arguments[m_nArgument]; 0 = not started
  BOOL m_bReset = FALSE;
  BOOL m_bErrorText = TRUE;
  wchar_t m_failedOption = 0;
  wchar_t m_szError[100] = {};
};

}  // namespace Brisa
