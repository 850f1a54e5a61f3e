/*
 * Assembles a command line in one growing string. The appenders pass through StartToken, which
 * places the separating blank, and values are escaped by QuoteCommandLineValue before they are
 * added.
 */
#include "util/CommandLineBuilder.h"

namespace Brisa {

std::wstring QuoteCommandLineValue(const std::wstring& value) {
  std::wstring quoted;
  quoted.reserve(value.size() + 2);
  quoted += L'"';
  // Backslashes read but not yet written, because their number depends on what follows: in a\"b
  // the single backslash precedes a quote, so 2*1+1 = 3 are written before it.
  size_t backslashes = 0;
  for (wchar_t c : value) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') {
      // 2n+1 backslashes before a quote give n backslashes and the quote.
      quoted.append(2 * backslashes + 1, L'\\');
    } else {
      quoted.append(backslashes, L'\\');
    }
    backslashes = 0;
    quoted += c;
  }
  // 2n backslashes before the closing quote give n and end the quoting.
  quoted.append(2 * backslashes, L'\\');
  quoted += L'"';
  return quoted;
}

void CommandLineBuilder::StartToken() {
  // The flag decides, not the text's length, which is still zero after an empty raw token.
  if (!m_bEmpty) m_szText += L' ';
  m_bEmpty = false;
}

CommandLineBuilder& CommandLineBuilder::AppendRaw(const std::wstring& token) {
  StartToken();
  m_szText += token;
  return *this;
}

CommandLineBuilder& CommandLineBuilder::AppendQuoted(const std::wstring& value) {
  return AppendRaw(QuoteCommandLineValue(value));
}

CommandLineBuilder& CommandLineBuilder::AppendQuotedList(const std::vector<std::wstring>& values, wchar_t separator) {
  // Called once, so the whole list stays one token.
  StartToken();
  for (size_t i = 0; i < values.size(); ++i) {
    if (i != 0) m_szText += separator;
    m_szText += QuoteCommandLineValue(values[i]);
  }
  return *this;
}

CommandLineBuilder& CommandLineBuilder::AppendOption(const std::wstring& name, const std::wstring& value) {
  AppendRaw(name);
  return AppendQuoted(value);
}

}  // namespace Brisa
