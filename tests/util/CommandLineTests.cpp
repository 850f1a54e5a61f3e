// Command-line splitting by the C runtime's rules and option scanning.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "util/CommandLineBuilder.h"
#include "util/CommandLineParser.h"

namespace {

using Brisa::CommandLineParser;

TEST(SplitCommandLine, FollowsTheCRuntimeRules) {
  struct Case {
    // With TRUE the first token is read as a program name. Backslashes escape nothing there, and
    // an unquoted name keeps a quote as an ordinary character and ends at the blank.
    BOOL hasProgramName;
    const wchar_t* commandLine;
    std::vector<std::wstring> tokens;
  } cases[] = {
      {FALSE, L"-s x", {L"-s", L"x"}},
      {FALSE, L"a \"b c\" d", {L"a", L"b c", L"d"}},
      {FALSE, L"  \t a\t\tb  ", {L"a", L"b"}},
      {FALSE, L"\"a\\\"b\"", {L"a\"b"}},                 // \" inside quotes: a literal quote
      {FALSE, L"a\\\\\\\\\"b c\"", {L"a\\\\b c"}},       // 4 backslashes + quote: 2 and quoting
      {FALSE, L"a\\\\\\\"b", {L"a\\\"b"}},               // 3 backslashes + quote: 1 and a quote
      {FALSE, L"a\\\\b c:\\dir\\", {L"a\\\\b", L"c:\\dir\\"}},  // no quote: backslashes stay
      {FALSE, L"\"a\"\"b\"", {L"a\"b"}},                 // doubled quote inside quotes
      {FALSE, L"\"\" x", {L"", L"x"}},
      {FALSE, L"a\"b c\"d", {L"ab cd"}},
      {FALSE, L"", {}},
      {TRUE, L"\"C:\\Program Files\\x.exe\" -s", {L"C:\\Program Files\\x.exe", L"-s"}},
      {TRUE, L"C:\\a\\b.exe\\\" -s", {L"C:\\a\\b.exe\\\"", L"-s"}},  // program name: quotes only
      {TRUE, L"prog", {L"prog"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "[" << c.commandLine << "] program " << c.hasProgramName);
    // Compares the whole list, so a lost empty token or an extra one at the end fails as well.
    EXPECT_EQ(Brisa::SplitCommandLine(c.commandLine, c.hasProgramName), c.tokens);
  }
}

// One expected result of GetNextOption: the option letter, '?' for an error or -1 at the end. A
// null value leaves the text unchecked.
struct Step {
  int option;
  const wchar_t* value;  // expected option value, or the expected error text after '?'
};

void ExpectOptions(CommandLineParser& parser, const std::vector<Step>& steps) {
  for (size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "step " << i);
    const int option = parser.GetNextOption();
    // Leaves the helper at the first wrong option, since the later steps would be out of line with
    // the parser.
    ASSERT_EQ(option, steps[i].option);
    if (steps[i].value == nullptr) continue;
    // After '?' the parser has an error text to compare. After an option letter the option value
    // is compared instead.
    if (option == L'?') {
      EXPECT_STREQ(parser.GetErrorText(), steps[i].value);
    } else {
      EXPECT_STREQ(parser.GetOptionValue(), steps[i].value);
    }
  }
}

TEST(CommandLineParser, ScansOptions) {
  struct Case {
    const wchar_t* commandLine;
    // The accepted letters. A colon after a letter means that the option takes the next token as
    // its value, so "o:v" reads a value for o and none for v.
    const wchar_t* options;
    BOOL hasProgramName;
    // A '?' does not end the scan: after the unknown x, the option s is still found. A lone "--"
    // does end it. Error positions count from 1 and include the dash, so x in "-x" is TCHAR 2.
    std::vector<Step> steps;
  } cases[] = {
      {L"-s x", L"s", FALSE, {{L's', nullptr}, {L'?', nullptr}, {-1, nullptr}}},
      {L"-ab -c", L"abc", FALSE, {{L'a', nullptr}, {L'b', nullptr}, {L'c', nullptr}, {-1, nullptr}}},
      {L"-o \"my file\" -v", L"o:v", FALSE, {{L'o', L"my file"}, {L'v', L""}, {-1, nullptr}}},
      {L"-ofoo bar -v", L"o:v", FALSE, {{L'o', L"bar"}, {L'v', nullptr}, {-1, nullptr}}},  // "foo" is ignored
      {L"-- -s", L"s", FALSE, {{-1, nullptr}}},
      {L"- -s", L"s", FALSE, {{L'?', nullptr}, {L's', nullptr}, {-1, nullptr}}},
      {L"\"C:\\My Launcher\\launcher.exe\" -s", L"s", TRUE, {{L's', nullptr}, {-1, nullptr}}},
      {L"", L"s", FALSE, {{-1, nullptr}, {-1, nullptr}}},
      {L"-x -s", L"s", FALSE,
       {{L'?', L"Error in argument 1, TCHAR 2: option not found x\n"}, {L's', nullptr}, {-1, nullptr}}},
      {L"-s -o", L"so:", FALSE, {{L's', nullptr}, {L'?', L"Error in argument 2, TCHAR 2: no argument for option o\n"},
                                 {-1, nullptr}}},
      {L"-s:", L"s", FALSE, {{L's', nullptr}, {L'?', L"Error in argument 1, TCHAR 3: : in flags\n"}, {-1, nullptr}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "[" << c.commandLine << "] " << c.options);
    CommandLineParser parser(c.commandLine, c.options, c.hasProgramName);
    ExpectOptions(parser, c.steps);
  }
}

TEST(CommandLineParser, RemembersTheFailedOptionAndRestarts) {
  CommandLineParser parser(L"prog.exe -q -s", L"s", TRUE);
  EXPECT_EQ(parser.GetProgramName(), L"prog.exe");
  EXPECT_EQ(parser.GetNextOption(), L'?');
  // GetNextOption returns only '?', so the rejected letter has to be asked for separately.
  EXPECT_EQ(parser.GetFailedOption(), L'q');
  EXPECT_EQ(parser.GetNextOption(), L's');
  EXPECT_EQ(parser.GetNextOption(), -1);
  // The scan starts over at the first option and not at the program name, so the same error for q
  // comes first again.
  parser.Reset();
  EXPECT_EQ(parser.GetNextOption(), L'?');
  EXPECT_EQ(parser.GetNextOption(), L's');
  EXPECT_EQ(parser.GetNextOption(), -1);
}

TEST(CommandLineParser, ErrorTextCanBeSwitchedOff) {
  CommandLineParser parser(L"-q", L"s", FALSE);
  // Only the text is switched off. The '?' result and the failed letter still arrive.
  parser.EnableErrorText(FALSE);
  EXPECT_EQ(parser.GetNextOption(), L'?');
  EXPECT_EQ(parser.GetFailedOption(), L'q');
  EXPECT_STREQ(parser.GetErrorText(), L"");
}

// Values that break naive quoting: blanks, quotes, backslashes before a
// quote or at the end, the empty value.
const std::vector<std::wstring>& HostileValues() {
  // Built once and returned by reference. The builder test walks the list three times and relies
  // on the same order each time.
  static const std::vector<std::wstring> values = {
      L"", L"plain", L"two words", L"\ttab", L"a\"b", L"\"", L"\"\"", L"\\", L"\\\\", L"C:\\dir\\",
      L"C:\\Program Files\\dir\\\\", L"a\\\"b", L"a\\\\\"b", L"end\\\"", L"\\\"start", L"-s", L"--",
      L"\u4e2d\u6587 \u8def\u5f84", L"a b\\ \"c\\\\\" d",
  };
  return values;
}

TEST(QuoteCommandLineValue, SplitsBackIntoTheSameValue) {
  for (const std::wstring& value : HostileValues()) {
    SCOPED_TRACE(testing::Message() << "[" << value << "] -> " << Brisa::QuoteCommandLineValue(value));
    const std::wstring line = Brisa::QuoteCommandLineValue(value);
    // The result has to be exactly one token. For the empty value that means one empty token and
    // not an empty list.
    EXPECT_EQ(Brisa::SplitCommandLine(line.c_str(), FALSE), std::vector<std::wstring>{value});
    // The same after a program name, where the first token follows other rules.
    const std::wstring withProgram = L"\"C:\\a b\\prog.exe\" " + line;
    EXPECT_EQ(Brisa::SplitCommandLine(withProgram.c_str(), TRUE),
              (std::vector<std::wstring>{L"C:\\a b\\prog.exe", value}));
  }
}

TEST(QuoteCommandLineValue, QuotesPlainValuesAsFormatsWithQuotesDo) {
  EXPECT_EQ(Brisa::QuoteCommandLineValue(L"C:\\Game\\launcher.exe"), L"\"C:\\Game\\launcher.exe\"");
  EXPECT_EQ(Brisa::QuoteCommandLineValue(L""), L"\"\"");
  // The last backslash is doubled. A single one before the closing quote would turn that quote
  // into a literal character, and the value would run on into the next token.
  EXPECT_EQ(Brisa::QuoteCommandLineValue(L"C:\\dir\\"), L"\"C:\\dir\\\\\"");
  // An inner quote gets a backslash, which the splitter removes again.
  EXPECT_EQ(Brisa::QuoteCommandLineValue(L"say \"hi\""), L"\"say \\\"hi\\\"\"");
}

TEST(CommandLineBuilder, AllValuesComeBackInOrderThroughTheParser) {
  Brisa::CommandLineBuilder builder;
  // The same option for each value, so the scanner has to tell by position alone where a value
  // ends.
  for (const std::wstring& value : HostileValues()) builder.AppendOption(L"-o", value);
  std::vector<std::wstring> expected;
  for (const std::wstring& value : HostileValues()) {
    expected.push_back(L"-o");
    expected.push_back(value);
  }
  // Each value gives exactly two tokens. A value split at a blank or a quote would shift the rest
  // of the list.
  EXPECT_EQ(Brisa::SplitCommandLine(builder.c_str(), FALSE), expected);

  // Every value reaches the option scanner whole, even one beginning with "-".
  CommandLineParser parser(builder.c_str(), L"o:", FALSE);
  for (const std::wstring& value : HostileValues()) {
    SCOPED_TRACE(testing::Message() << "[" << value << "]");
    ASSERT_EQ(parser.GetNextOption(), L'o');
    // Values such as "-s" and "--" follow an option that takes a value, so they are handed over
    // and not read as options.
    EXPECT_EQ(parser.GetOptionValue(), value);
  }
  // Nothing is left after the last value, so no value broke into further tokens.
  EXPECT_EQ(parser.GetNextOption(), CommandLineParser::kEndOfOptions);
}

TEST(CommandLineBuilder, JoinsTokensBySingleBlanks) {
  Brisa::CommandLineBuilder builder;
  // The append methods can be chained and work on the same builder. Raw tokens go in without
  // quotes, while AppendQuoted adds them even to a plain "12".
  builder.AppendRaw(L"-q").AppendRaw(L"").AppendRaw(L"-s").AppendQuoted(L"12");
  // An empty raw token keeps its blank: two blanks between -q and -s.
  EXPECT_EQ(builder.Text(), L"-q  -s \"12\"");

  Brisa::CommandLineBuilder list;
  // The items are quoted one by one and joined by a comma with no blank. The splitter therefore
  // sees a single token and drops the quotes inside it.
  list.AppendRaw(L"-m").AppendQuotedList({L"C:\\back\\*.*", L"C:\\game dir\\"});
  EXPECT_EQ(list.Text(), L"-m \"C:\\back\\*.*\",\"C:\\game dir\\\\\"");
  EXPECT_EQ(Brisa::SplitCommandLine(list.c_str(), FALSE),
            (std::vector<std::wstring>{L"-m", L"C:\\back\\*.*,C:\\game dir\\"}));
  EXPECT_EQ(Brisa::CommandLineBuilder().Text(), L"");
}

}  // namespace
