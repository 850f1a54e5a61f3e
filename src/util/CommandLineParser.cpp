#include "util/CommandLineParser.h"

#include <cwchar>

#include "util/EmptyClass.h"
#include "util/StringManipulate.h"

namespace Brisa {
std::vector<std::wstring> SplitCommandLine(const wchar_t* commandLine, BOOL hasProgramName) {
  std::vector<std::wstring> tokens;
  if (commandLine == nullptr) return tokens;
  const wchar_t* p = commandLine;

  if (hasProgramName) {
    std::wstring program;
    if (*p == L'"') {
      for (++p; *p && *p != L'"'; ++p) program += *p;
      if (*p == L'"') ++p;
    } else {
      for (; *p && !IsSpaceOrTab(*p); ++p) program += *p;
    }
    tokens.push_back(program);
  }

  for (;;) {
    while (IsSpaceOrTab(*p)) ++p;
    if (*p == L'\0') break;
    std::wstring token;
    // Quoting may start and stop inside a token. An unclosed quote lets the token run to the end
    // of the text, blanks included.
    bool quoted = false;
    while (*p && (quoted || !IsSpaceOrTab(*p))) {
      if (*p == L'\\') {
        size_t backslashes = 0;
        while (*p == L'\\') ++backslashes, ++p;
        if (*p == L'"') {
          token.append(backslashes / 2, L'\\');
          // With three backslashes one is kept and the quote is taken literally; with two, one is
          // kept and p stays on the quote, which the next pass treats as a delimiter.
          if (backslashes % 2 == 1) {
            token += L'"';
            ++p;
          }
        } else {
          token.append(backslashes, L'\\');
        }
        continue;
      }
      if (*p == L'"') {
        // Reading p[1] stays in bounds: after a quote there is at least the terminating NUL.
        if (quoted && p[1] == L'"') {
          token += L'"';
          p += 2;
        } else {
          quoted = !quoted;
          ++p;
        }
        continue;
      }
      token += *p++;
    }
    // Pushed even when empty, so "" yields an empty argument.
    tokens.push_back(token);
  }
  return tokens;
}

CommandLineParser::CommandLineParser(const wchar_t* commandLine, const wchar_t* optionLetters, BOOL hasProgramName)
    : m_szOptions(optionLetters != nullptr ? optionLetters : L"") {
  m_arguments = SplitCommandLine(commandLine, hasProgramName);
  if (hasProgramName && !m_arguments.empty()) {
    m_szProgramName = m_arguments.front();
    m_arguments.erase(m_arguments.begin());
  }
}

void CommandLineParser::Reset() {
  // Only the index goes back here; the flag makes the next GetNextOption clear the position, which
  // may still point into a half-read argument.
  m_nArgument = 0;
  m_bReset = TRUE;
}

void CommandLineParser::StepToNextArgument() {
  ++m_nArgument;
  m_nPosition = 0;
}

int CommandLineParser::Fail(ErrorKind kind, wchar_t option, size_t argument, size_t position) {
  m_failedOption = option;
  if (!m_bErrorText) return kBadOption;
  m_szError[0] = L'\0';
  EmptyClass::FormatText(m_szError, 100, TRUE, L"Error in argument %d, TCHAR %d: ",
                                                  static_cast<int>(argument + 1), static_cast<int>(position));
  wchar_t reason[40];
  switch (kind) {
    case kColonInArgument:
      wcscpy(reason, L": in flags\n");
      break;
    case kUnknownOption:
      EmptyClass::FormatText(reason, 40, TRUE, L"option not found %c\n", option);
      break;
    case kMissingValue:
      EmptyClass::FormatText(reason, 40, TRUE, L"no argument for option %c\n", option);
      break;
    default:
      wcscpy(reason, L"unknown\n");
      break;
  }
  EmptyClass::AppendIfFits(m_szError, 100, reason);
  return kBadOption;
}

int CommandLineParser::GetNextOption() {
  if (m_bReset) {
    m_nPosition = 0;
    m_bReset = FALSE;
  }
  if (m_nArgument >= m_arguments.size()) return kEndOfOptions;

  const std::wstring& argument = m_arguments[m_nArgument];
  if (m_nPosition == 0) {
    // "-" alone names no option: it is an ordinary argument.
    if (argument.size() < 2 || argument[0] != L'-') {
      StepToNextArgument();
      return kBadOption;
    }
    if (argument[1] == L'-') {
      // The cursor moves past this argument before the end is reported, so another call would
      // continue behind it.
      StepToNextArgument();
      return kEndOfOptions;
    }
    m_nPosition = 1;
  }

  // Saved before the cursor moves, so that an error names the place of the letter: an unknown x in
  // a first argument "-x" gives argument 1, TCHAR 2.
  const size_t argumentIndex = m_nArgument;
  const size_t position = m_nPosition;
  const wchar_t letter = argument[m_nPosition++];
  const bool atEnd = m_nPosition >= argument.size();
  if (atEnd) StepToNextArgument();

  // Must precede the search, which would find the ':' markers in the option string and accept one
  // as an option.
  if (letter == L':') return Fail(kColonInArgument, letter, argumentIndex, position + 1);
  const size_t found = m_szOptions.find(letter);
  if (found == std::wstring::npos) return Fail(kUnknownOption, letter, argumentIndex, position + 1);

  m_szValue.clear();
  // With options "ab:", b is found at 1 and a ':' follows at 2, so b takes a value; a does not.
  const bool takesValue = found + 1 < m_szOptions.size() && m_szOptions[found + 1] == L':';
  if (!takesValue) return letter;

  // The value is the whole next argument; what is left of this one is ignored.
  if (!atEnd) StepToNextArgument();
  if (m_nArgument >= m_arguments.size()) return Fail(kMissingValue, letter, argumentIndex, position + 1);
  // Taken as it stands, even when it begins with "-".
  m_szValue = m_arguments[m_nArgument];
  StepToNextArgument();
  return letter;
}

}  // namespace Brisa
