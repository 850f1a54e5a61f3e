// launcher-host.exe msgbox as a person runs it: a separate process shows the
// box; this test finds that process's dialog and presses a button by its text.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "MessageBoxFixture.h"
#include "uilib/UILibAutomation.h"

namespace {

struct Search {
  DWORD processId;
  const wchar_t* text;
  HWND found;
};

// The button is known by its visible text. The layout name that DialogDriver reads is a pointer,
// which means nothing outside the process that set it.
BOOL CALLBACK FindButton(HWND child, LPARAM context) {
  auto* search = reinterpret_cast<Search*>(context);
  wchar_t className[32] = {}, text[64] = {};
  GetClassNameW(child, className, 31);
  GetWindowTextW(child, text, 63);
  if (_wcsicmp(className, L"Button") == 0 && wcscmp(text, search->text) == 0) {
    search->found = child;
    return FALSE;
  }
  return TRUE;
}

// Enumeration goes on until a button is found. A visible box that lacks the button does not end
// the search, so it may still turn up in another window or in the caller's next round.
BOOL CALLBACK FindDialogButton(HWND window, LPARAM context) {
  auto* search = reinterpret_cast<Search*>(context);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  wchar_t className[64] = {};
  GetClassNameW(window, className, 63);
  if (owner != search->processId || !IsWindowVisible(window) || wcscmp(className, BrisaFactory::kUIDialogClass) != 0)
    return TRUE;
  EnumChildWindows(window, &FindButton, context);
  return search->found == nullptr;
}

// Runs the host with arguments; when press is given, clicks the button with
// that text in the host's box.
ChildResult RunHost(const std::wstring& arguments, const wchar_t* press) {
  TempDirectory folder;
  ChildOptions options;
  options.workingDirectory = TestProgramDirectory();
  options.inheritInput = false;
  options.outputFile = folder.Child(L"output.txt");
  options.whileRunning = [press](DWORD processId) {
    if (press == nullptr) return;
    Search search = {processId, press, nullptr};
    // Up to 600 rounds with 50 ms between them give the host about 30 seconds to show its box.
    // After that nothing is pressed.
    for (int i = 0; i < 600 && search.found == nullptr; ++i) {
      EnumWindows(&FindDialogButton, reinterpret_cast<LPARAM>(&search));
      if (search.found == nullptr) Sleep(50);
    }
    if (search.found != nullptr) PostMessageW(search.found, BM_CLICK, 0, 0);
  };
  return RunChild(L"\"" + TestProgramDirectory() + L"launcher-host.exe\" msgbox " + arguments, options);
}

TEST(HostMsgbox, PrintsTheAnswerOfTheButtonPressed) {
  // The answers are Windows ids for --type and button numbers for --ex. Type 0x24 is a yes/no
  // question, so the button labelled OK answers 6 (IDYES). Cancel gives 2 (IDCANCEL), while Mail
  // gives 2 as the second label. The last box is not pressed: it closes by itself and answers 0.
  struct {
    const wchar_t* arguments;
    const wchar_t* press;
    const char* printed;
  } cases[] = {
      {L"--text \"Repair now?\" --caption Repair --type 0x24", L"OK", "msgbox: answer 6"},
      {L"--text \"Sure?\" --type 1", L"Cancel", "msgbox: answer 2"},
      {L"--text \"Choose\" --ex Phone,Mail,Later", L"Mail", "msgbox: answer 2"},
      {L"--text Closed --close-after 300", nullptr, "msgbox: answer 0"},
  };
  for (const auto& c : cases) {
    const ChildResult run = RunHost(c.arguments, c.press);
    EXPECT_EQ(0u, run.exitCode) << ToUtf8(c.arguments) << "\n" << run.output;
    EXPECT_NE(std::string::npos, run.output.find(c.printed)) << ToUtf8(c.arguments) << "\n" << run.output;
  }
}

TEST(HostMsgbox, RefusesArgumentsItDoesNotKnow) {
  // In turn: no arguments, no text, a type that is not a number, and an unknown option. Each must
  // end with exit code 2 and the usage line, so there is no button to press.
  for (const wchar_t* arguments : {L"", L"--caption only", L"--text t --type x1", L"--text t --colour red"}) {
    const ChildResult run = RunHost(arguments, nullptr);
    EXPECT_EQ(2u, run.exitCode) << ToUtf8(arguments);
    EXPECT_NE(std::string::npos, run.output.find("usage: msgbox")) << run.output;
  }
}

}  // namespace
