// What the host says about a command line it refuses, and its help.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "HostTestSupport.h"

namespace {

// Runs the host, and at the end two programs beside it, with command lines that are refused or ask
// for information, and reads the exit code and the printed text. Refusals must exit with 2, while
// help and version requests must exit with 0. The tests share no state and start no server. Most
// of them search the text for known pieces; one splits the help into lines to check its layout.
TEST(HostCommandLine, RefusesBadCommandLinesSayingWhy) {
  const TempDirectory folder;
  const std::wstring game = L"\"" + folder.path() + L"\"";
  const std::wstring missing = L"\"" + folder.Child(L"no such game") + L"\"";
  // Well-formed, with both letter cases, so that in the row using it the digest gives no reason
  // for a refusal and the missing folder is what remains.
  const std::wstring md5 = L"0123456789abcdef0123456789ABCDEF";
  // Each row pairs a command line with a piece of the message it must print. The two digest rows
  // differ in what is wrong: "abc" is too short, while the other has 32 characters but ends in g,
  // so a test of the length alone would let it through.
  const struct {
    std::wstring arguments;
    const char* reason;
  } cases[] = {
      {L"frobnicate", "unknown command \"frobnicate\""},
      {L"msgbox --text t --close-after -5", "--close-after \"-5\" is not a number of milliseconds"},
      {L"msgbox --text t --close-after soon", "--close-after \"soon\" is not a number of milliseconds"},
      {L"msgbox --text t --ex A,B,C,D,E", "--ex takes at most 4 buttons"},
      {L"msgbox --text t --colour red", "unknown option \"--colour\""},
      {L"msgbox --caption only", "--text is required"},
      {L"check --game " + game + L" --list http://127.0.0.1:1/a.lst --md5 abc --base http://127.0.0.1:1",
       "--md5 \"abc\" is not an MD5 digest (32 hexadecimal digits)"},
      {L"check --game " + game + L" --list http://127.0.0.1:1/a.lst --md5 0123456789abcdef0123456789abcdeg "
                                 L"--base http://127.0.0.1:1",
       "is not an MD5 digest"},
      {L"check --game " + missing + L" --list http://127.0.0.1:1/a.lst --md5 " + md5 + L" --base http://127.0.0.1:1",
       "does not exist"},
      {L"check --game " + game + L" --fast", "unknown option \"--fast\""},
      {L"check --game", "option --game needs a value"},
      {L"check --game " + game, "--game, --list, --md5 and --base are required"},
      {L"serve", "name the folder to serve"},
      {L"serve " + game + L" --port 70000", "--port \"70000\" is not a port number"},
      {L"serve " + missing, "does not exist"},
      {L"sample", "name the folder"},
      {L"update --server http://127.0.0.1:1", "--game and --server are required"},
      {L"update --game " + game + L" --server 127.0.0.1:1", "must begin with http://"},
      {L"update --game " + game + L" --server http://127.0.0.1:1/versions", "a path is not used"},
      {L"update --game " + game + L" --server http://127.0.0.1:1 --speed-limit fast",
       "--speed-limit \"fast\" is not a number of KiB per second"},
      {L"update --game " + game + L" --server http://127.0.0.1:1 --speed-limit -1", "is not a number of KiB"},
      {L"update --game " + missing + L" --server http://127.0.0.1:1", "does not exist"},
      {L"update --game " + game + L" --server http://127.0.0.1:1 --fast", "unknown option \"--fast\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(ToUtf8(c.arguments));
    const ChildResult run = RunHost(c.arguments);
    EXPECT_EQ(2u, run.exitCode) << run.output;
    EXPECT_NE(std::string::npos, run.output.find(c.reason)) << run.output;
  }
  // The refused check created nothing.
  EXPECT_FALSE(FileExistsAt(folder.Child(L"no such game")));
}

TEST(HostCommandLine, HelpExitsZeroAndListsTheCommands) {
  for (const wchar_t* arguments : {L"--help", L"help", L"-h"}) {
    SCOPED_TRACE(ToUtf8(arguments));
    const ChildResult run = RunHost(arguments);
    EXPECT_EQ(0u, run.exitCode) << run.output;
    // Pieces such as "serve DIR" carry the argument too, so they match a usage line and not the
    // same word inside a description.
    for (const char* command : {"demo", "check --game DIR", "msgbox --text T", "serve DIR", "sample DIR", "update --game DIR"})
      EXPECT_NE(std::string::npos, run.output.find(command)) << command << "\n" << run.output;
  }
  const ChildResult run = RunHost(L"check --help");
  EXPECT_EQ(0u, run.exitCode) << run.output;
  EXPECT_NE(std::string::npos, run.output.find("usage: launcher-host check --game DIR")) << run.output;
  // Without a command: the list, as a bad command line.
  EXPECT_EQ(2u, RunHost(L"").exitCode);
}

// The project's one version: in launcher-host's own text and in the version
// resource of the module beside it, which the build writes from the same number.
TEST(HostCommandLine, VersionNamesTheHostsAndTheModulesVersion) {
  const ChildResult run = RunHost(L"--version");
  ASSERT_EQ(0u, run.exitCode) << run.output;
  const size_t hostLine = run.output.find("launcher-host ");
  ASSERT_EQ(0u, hostLine) << run.output;
  // "launcher-host " is 14 characters long, and the check above made sure it stands at the start.
  // For "launcher-host 1.2.3" the line break is at 19, so substr takes 19 - 14 = 5 characters,
  // "1.2.3".
  const std::string version = run.output.substr(14, run.output.find_first_of("\r\n") - 14);
  // Two dots mean three numbers. The module's version has a fourth, so 1.2.3 is looked for as
  // 1.2.3.0.
  ASSERT_EQ(2, std::count(version.begin(), version.end(), '.')) << run.output;
  EXPECT_NE(std::string::npos, run.output.find("VexoCore.dll " + version + ".0")) << run.output;
}

// Every command of the list has a line that says what it does: the lines
// under a command line are indented further.
TEST(HostCommandLine, EveryCommandIsDescribed) {
  const ChildResult run = RunHost(L"--help");
  ASSERT_EQ(0u, run.exitCode) << run.output;
  std::vector<std::string> lines;
  // Splits at line feeds and drops a carriage return before them. Text after the last line feed
  // still becomes a line and ends the loop; when the output ends with a line feed, start reaches
  // the size and no empty line is added.
  for (size_t start = 0; start < run.output.size();) {
    const size_t end = run.output.find('\n', start);
    std::string line = run.output.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  int commands = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    // rfind with position 0 tests how the line begins. Exactly two spaces mark a command: "  demo"
    // counts, but a line indented by six does not, as its third character is a space.
    const bool commandLine = lines[i].rfind("  ", 0) == 0 && lines[i].size() > 2 && lines[i][2] != ' ';
    if (!commandLine) continue;
    ++commands;
    size_t next = i + 1;
    // A usage may go on over a second line ("       [--yes|--no]").
    while (next < lines.size() && lines[next].rfind("       ", 0) == 0) ++next;
    // Lines with seven or more spaces were passed over as more usage, so the description's first
    // line must be indented by exactly six and hold some text. next may have run past the last
    // line, hence the bounds test first.
    EXPECT_TRUE(next < lines.size() && lines[next].rfind("      ", 0) == 0 && lines[next].size() > 6)
        << "no description for: " << lines[i];
  }
  // Without a lower bound the test would pass if no line were recognised as a command.
  EXPECT_GE(commands, 10) << run.output;
}

// "--help" shows the usage and does nothing else, for the demo and for the
// programs a launcher ships beside the host.
TEST(HostCommandLine, HelpOfTheDemoAndTheShippedProgramsShowsTheirUsage) {
  const ChildResult demo = RunHost(L"demo --help");
  EXPECT_EQ(0u, demo.exitCode) << demo.output;
  EXPECT_NE(std::string::npos, demo.output.find("usage: launcher-host demo")) << demo.output;
  EXPECT_NE(std::string::npos, demo.output.find("message box")) << "the steps are listed\n" << demo.output;
  EXPECT_EQ(std::string::npos, demo.output.find("== Step")) << "the demo does not run\n" << demo.output;
  EXPECT_EQ(2u, RunHost(L"demo --fast").exitCode);

  const TempDirectory folder;
  ChildOptions options;
  options.inheritInput = false;
  options.outputFile = folder.Child(L"output.txt");
  for (const wchar_t* program : {L"repair.exe", L"VexoAssistant.exe"}) {
    SCOPED_TRACE(ToUtf8(program));
    const ChildResult run = RunChild(L"\"" + TestProgramDirectory() + program + L"\" --help", options);
    EXPECT_EQ(0u, run.exitCode) << run.output;
    EXPECT_NE(std::string::npos, run.output.find(std::string("usage: ") + ToUtf8(program))) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("Exit codes:")) << run.output;
  }
}

}  // namespace
