#pragma once
// Building command lines that a Microsoft C runtime program splits back into
// exactly the values put in: the inverse of SplitCommandLine
// (util/CommandLineParser.h).
//
// QuoteCommandLineValue always quotes: the value goes between double quotes,
// each embedded quote becomes \" and the backslashes in front of an embedded
// quote or of the closing quote are doubled; other backslashes stay as they
// are. The empty value becomes "". Any value (blanks, quotes, trailing
// backslashes) comes back whole as one argument.
#include <string>
#include <vector>

namespace Brisa {

std::wstring QuoteCommandLineValue(const std::wstring& value);

// Tokens joined by single blanks, in the order appended. A raw token goes in
// as it is (an option name, a value that is already formatted); an empty raw
// token still adds its separating blank. The program name is not part of
// the text unless appended like any other token.
class CommandLineBuilder {
 public:
  CommandLineBuilder& AppendRaw(const std::wstring& token);
  // QuoteCommandLineValue(value).
  CommandLineBuilder& AppendQuoted(const std::wstring& value);
  // Each value quoted, joined by separator without blanks ("a","b"): split
  // back as one argument, the values joined by the separator.
  CommandLineBuilder& AppendQuotedList(const std::vector<std::wstring>& values, wchar_t separator = L',');
  // An option name, then its value quoted.
  CommandLineBuilder& AppendOption(const std::wstring& name, const std::wstring& value);

  const std::wstring& Text() const { return m_szText; }
  const wchar_t* c_str() const { return m_szText.c_str(); }

 private:
  void StartToken();

  std::wstring m_szText;
  bool m_bEmpty = true;
};

}  // namespace Brisa
