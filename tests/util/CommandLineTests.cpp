// Command-line splitting by the C runtime's rules and option scanning.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "util/CommandLineParser.h"

namespace {

using Brisa::CommandLineParser;

TEST(SplitCommandLine, FollowsTheCRuntimeRules) {
  struct Case {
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
    EXPECT_EQ(Brisa::SplitCommandLine(c.commandLine, c.hasProgramName), c.tokens);
  }
}

struct Step {
  int option;
  const wchar_t* value;  // expected option value, or the expected error text after '?'
};

void ExpectOptions(CommandLineParser& parser, const std::vector<Step>& steps) {
  for (size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "step " << i);
    const int option = parser.GetNextOption();
    ASSERT_EQ(option, steps[i].option);
    if (steps[i].value == nullptr) continue;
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
    const wchar_t* options;
    BOOL hasProgramName;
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
  EXPECT_EQ(parser.GetFailedOption(), L'q');
  EXPECT_EQ(parser.GetNextOption(), L's');
  EXPECT_EQ(parser.GetNextOption(), -1);
  parser.Reset();
  EXPECT_EQ(parser.GetNextOption(), L'?');
  EXPECT_EQ(parser.GetNextOption(), L's');
  EXPECT_EQ(parser.GetNextOption(), -1);
}

TEST(CommandLineParser, ErrorTextCanBeSwitchedOff) {
  CommandLineParser parser(L"-q", L"s", FALSE);
  parser.EnableErrorText(FALSE);
  EXPECT_EQ(parser.GetNextOption(), L'?');
  EXPECT_EQ(parser.GetFailedOption(), L'q');
  EXPECT_STREQ(parser.GetErrorText(), L"");
}

}  // namespace
