// The assistant's command line, compared whole, and read back by the rules
// the assistant reads it with: every value comes back as it went in.
#include <gtest/gtest.h>

#include <map>

#include "update/AssistantCommandLine.h"
#include "util/CommandLineParser.h"

namespace {

using Brisa::AssistantCommandLineValues;
using Brisa::BuildAssistantCommandLine;

// The baseline for both tests. Each value is ordinary and the version entries are present, so a
// case needs to change only what it is about.
AssistantCommandLineValues Plain() {
  AssistantCommandLineValues values;
  values.assistantPath = L"C:\\Game\\VexoAssistant.exe";
  values.backupPattern = L"c:\\game\\clientback\\*.*";
  values.gameDirectory = L"C:\\Game";
  values.launcherPath = L"C:\\Game\\launcher.exe";
  values.userNumber = L"123456";
  values.serviceId = 26;
  values.dns = L"qos.example";
  values.port = L"8000";
  values.qosId = L"7";
  values.versionServer = L"10.0.0.1";
  values.projectName = L"vexo";
  values.hasVersionEntries = true;
  values.versionEntries = L"1.0.01.1";
  return values;
}

TEST(AssistantCommandLine, WholeLines) {
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*change)(AssistantCommandLineValues&);
    const wchar_t* expected;
  };
  // The user number is the one value written without quotes, so text that is not all digits, such
  // as 12 -x "y", is dropped whole. The -q stays with nothing after it, which leaves two blanks in
  // a row.
  const Case cases[] = {
      {"plain values", [](AssistantCommandLineValues&) {},
       L"\"C:\\Game\\VexoAssistant.exe\" -m \"c:\\game\\clientback\\*.*\",\"C:\\Game\" -e \"C:\\Game\\launcher.exe\" "
       L"-q 123456 -s \"26\" -i \"qos.example\",\"8000\",\"7\",\"10.0.0.1\" -g \"vexo\" -v \"1.0.01.1\""},
      {"no user number leaves two blanks", [](AssistantCommandLineValues& v) { v.userNumber.clear(); },
       L"\"C:\\Game\\VexoAssistant.exe\" -m \"c:\\game\\clientback\\*.*\",\"C:\\Game\" -e \"C:\\Game\\launcher.exe\" "
       L"-q  -s \"26\" -i \"qos.example\",\"8000\",\"7\",\"10.0.0.1\" -g \"vexo\" -v \"1.0.01.1\""},
      {"a user number that is not all digits is left out",
       [](AssistantCommandLineValues& v) { v.userNumber = L"12 -x \"y\""; },
       L"\"C:\\Game\\VexoAssistant.exe\" -m \"c:\\game\\clientback\\*.*\",\"C:\\Game\" -e \"C:\\Game\\launcher.exe\" "
       L"-q  -s \"26\" -i \"qos.example\",\"8000\",\"7\",\"10.0.0.1\" -g \"vexo\" -v \"1.0.01.1\""},
      {"without a statistics record no -v",
       [](AssistantCommandLineValues& v) {
         // The flag alone decides about -v: versionEntries still holds its text here, yet the
         // option is gone. The cleared server behaves differently and stays as "", so -i keeps its
         // four places.
         v.hasVersionEntries = false;
         v.versionServer.clear();
       },
       L"\"C:\\Game\\VexoAssistant.exe\" -m \"c:\\game\\clientback\\*.*\",\"C:\\Game\" -e \"C:\\Game\\launcher.exe\" "
       L"-q 123456 -s \"26\" -i \"qos.example\",\"8000\",\"7\",\"\" -g \"vexo\""},
      {"blanks, quotes and trailing backslashes",
       [](AssistantCommandLineValues& v) {
         v.assistantPath = L"C:\\My Game\\VexoAssistant.exe";
         v.gameDirectory = L"C:\\My Game\\";
         v.projectName = L"say \"hi\" -e x";
         // The value is a\"b. The backslash before the quote is doubled and the quote gets one of
         // its own, which makes three backslashes in the line.
         v.dns = L"a\\\"b";
       },
       L"\"C:\\My Game\\VexoAssistant.exe\" -m \"c:\\game\\clientback\\*.*\",\"C:\\My Game\\\\\" "
       L"-e \"C:\\Game\\launcher.exe\" -q 123456 -s \"26\" -i \"a\\\\\\\"b\",\"8000\",\"7\",\"10.0.0.1\" "
       L"-g \"say \\\"hi\\\" -e x\" -v \"1.0.01.1\""},
      {"service id above the int range prints signed", [](AssistantCommandLineValues& v) { v.serviceId = 0xFFFFFFFF; },
       L"\"C:\\Game\\VexoAssistant.exe\" -m \"c:\\game\\clientback\\*.*\",\"C:\\Game\" -e \"C:\\Game\\launcher.exe\" "
       L"-q 123456 -s \"-1\" -i \"qos.example\",\"8000\",\"7\",\"10.0.0.1\" -g \"vexo\" -v \"1.0.01.1\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh copy for each case, so that one case's change does not reach the next.
    AssistantCommandLineValues values = Plain();
    c.change(values);
    EXPECT_EQ(BuildAssistantCommandLine(values), c.expected);
  }
}

// Hostile values cannot end their argument or add one: the assistant's
// parser sees the program, then exactly the seven options with their values.
TEST(AssistantCommandLine, HostileValuesComeBackWhole) {
  AssistantCommandLineValues values = Plain();
  values.assistantPath = L"C:\\A B\\VexoAssistant.exe";
  // Ends in two backslashes, both of which must be doubled before the closing quote and come back
  // as two.
  values.gameDirectory = L"C:\\Trail\\\\";
  values.launcherPath = L"C:\\x\" -m \"evil";
  values.projectName = L"\\\\\"\" -v";
  values.versionEntries = L"-q 1 \\";
  values.dns = L"\"";
  const std::wstring line = BuildAssistantCommandLine(values);

  // A colon after a letter means that the option takes a value, so all seven do. That is why a
  // value such as "-q 1 \" is read as the value of -v and not as another option.
  Brisa::CommandLineParser parser(line.c_str(), L"m:e:q:s:i:g:v:", TRUE);
  std::wstring seen;
  std::map<wchar_t, std::wstring> options;
  for (int option = parser.GetNextOption(); option != -1; option = parser.GetNextOption()) {
    ASSERT_NE(option, '?') << "stray argument in " << ::testing::PrintToString(line);
    seen += static_cast<wchar_t>(option);
    options[static_cast<wchar_t>(option)] = parser.GetOptionValue();
  }
  // Each letter once and in the order written: an option smuggled in by a value, such as the -m
  // inside launcherPath, would show up here as an extra letter.
  EXPECT_EQ(seen, L"meqsigv");
  // The quoted pieces are joined by commas outside the quotes with no blank between them, so the
  // parser returns them as one value without the quotes.
  EXPECT_EQ(options[L'm'], L"c:\\game\\clientback\\*.*,C:\\Trail\\\\");
  EXPECT_EQ(options[L'e'], values.launcherPath);
  EXPECT_EQ(options[L'g'], values.projectName);
  EXPECT_EQ(options[L'v'], values.versionEntries);
  // The dns value is a single quote and comes back as the first character. The count checked last
  // is the program plus seven options with one value each: 1 + 7 * 2 = 15.
  EXPECT_EQ(options[L'i'], L"\",8000,7,10.0.0.1");
  // The program name itself is read by quotes only, as the C runtime does.
  EXPECT_EQ(Brisa::SplitCommandLine(line.c_str(), FALSE).size(), 15u);
}

}  // namespace
