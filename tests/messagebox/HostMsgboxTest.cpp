// launcher-host.exe msgbox as a person runs it: a separate process shows the
// box; this test finds that process's dialog and presses a button by its text.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MessageBoxFixture.h"
#include "uilib/UILibAutomation.h"

namespace {

// Carries the request into the two enumeration callbacks below and the result back out through
// their single LPARAM. The found field stays null until a button matches, and that null is what
// callers test.
struct Search {
  DWORD processId;
  const wchar_t* text;
  HWND found;
};

// Compares the class without regard to case but the text exactly, so "OK" does not match "Ok". The
// first match ends the enumeration by returning FALSE.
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

// Skips windows of other processes, hidden ones and other classes, then searches the children of
// what is left. A dialog without the wanted button does not end the search: found is still null,
// so the result is TRUE and the next top-level window is tried.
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
  // Declared first because the output file lies in this folder, which has to exist for the whole
  // run.
  TempDirectory folder;
  ChildOptions options;
  options.workingDirectory = TestProgramDirectory();
  options.inheritInput = false;
  options.outputFile = folder.Child(L"output.txt");
  options.whileRunning = [press](DWORD processId) {
    if (press == nullptr) return;
    Search search = {processId, press, nullptr};
    // The box appears some time after the process starts, so it is polled for: 600 tries with 50
    // ms between them, about 30 seconds. If no button turns up, nothing is pressed.
    for (int i = 0; i < 600 && search.found == nullptr; ++i) {
      EnumWindows(&FindDialogButton, reinterpret_cast<LPARAM>(&search));
      if (search.found == nullptr) Sleep(50);
    }
    // Posted rather than sent, so this side does not wait for the other process to handle the
    // click.
    if (search.found != nullptr) PostMessageW(search.found, BM_CLICK, 0, 0);
  };
  return RunChild(L"\"" + TestProgramDirectory() + L"launcher-host.exe\" msgbox " + arguments, options);
}

TEST(HostMsgbox, PrintsTheAnswerOfTheButtonPressed) {
  // Type 0x24 is MB_YESNO (4) plus MB_ICONQUESTION (0x20), so the button labelled OK answers
  // IDYES, 6. Type 1 is MB_OKCANCEL and Cancel gives IDCANCEL, 2. With --ex the answer is the
  // button's place in the list, so Mail is also 2. The last case presses nothing and expects 0
  // when the box closes by itself.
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

// A copy of what a control showed. Text and rectangle can be checked after the host has ended; the
// window handle is of use only while the box is open.
struct ChildWindow {
  std::wstring className, text;
  RECT rect;  // screen coordinates
  HWND window;
};

// Returns TRUE for each child so that the whole box is recorded. The text buffer has to hold the
// 79-character caption of the test below, because FindChild looks for it in full.
BOOL CALLBACK CollectChild(HWND child, LPARAM context) {
  wchar_t className[32] = {}, text[256] = {};
  GetClassNameW(child, className, 31);
  GetWindowTextW(child, text, 255);
  ChildWindow seen = {className, text, {}, child};
  GetWindowRect(child, &seen.rect);
  reinterpret_cast<std::vector<ChildWindow>*>(context)->push_back(seen);
  return TRUE;
}

struct DialogSearch {
  DWORD processId;
  HWND found;
};

// Stops at the first visible dialog of the process, whatever buttons it has.
BOOL CALLBACK FindProcessDialog(HWND window, LPARAM context) {
  auto* search = reinterpret_cast<DialogSearch*>(context);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  wchar_t className[64] = {};
  GetClassNameW(window, className, 63);
  if (owner != search->processId || !IsWindowVisible(window) || wcscmp(className, BrisaFactory::kUIDialogClass) != 0)
    return TRUE;
  search->found = window;
  return FALSE;
}

// The first child of that class whose text holds `part`.
const ChildWindow* FindChild(const std::vector<ChildWindow>& children, const wchar_t* className,
                             const std::wstring& part) {
  // The result points into the vector, so it is valid only while the vector is left unchanged.
  for (const ChildWindow& child : children)
    if (_wcsicmp(child.className.c_str(), className) == 0 && child.text.find(part) != std::wstring::npos)
      return &child;
  return nullptr;
}

// A caption longer than its title line ends (with the static's own
// ellipsis) before the close button, instead of running under it; a button
// text longer than its button ends with an ellipsis inside it.
TEST(HostMsgbox, TextsLongerThanTheirPlaceEndWithAnEllipsis) {
  const std::wstring caption = L"A caption that is far too long for the title line of this box, so it ends early";
  std::vector<ChildWindow> children;
  TempDirectory folder;
  ChildOptions options;
  options.workingDirectory = TestProgramDirectory();
  options.inheritInput = false;
  options.outputFile = folder.Child(L"output.txt");
  options.whileRunning = [&](DWORD processId) {
    DialogSearch search = {processId, nullptr};
    for (int i = 0; i < 600 && search.found == nullptr; ++i) {
      EnumWindows(&FindProcessDialog, reinterpret_cast<LPARAM>(&search));
      if (search.found == nullptr) Sleep(50);
    }
    if (search.found == nullptr) return;
    // The controls are recorded before the click, since the click closes the box and destroys
    // them.
    EnumChildWindows(search.found, &CollectChild, reinterpret_cast<LPARAM>(&children));
    for (const ChildWindow& child : children)
      if (child.text == L"No") PostMessageW(child.window, BM_CLICK, 0, 0);
  };
  const ChildResult run = RunChild(L"\"" + TestProgramDirectory() + L"launcher-host.exe\" msgbox --text Long --caption \"" +
                                       caption + L"\" --ex \"A button text that is far too long,No\"",
                                   options);
  EXPECT_EQ(0u, run.exitCode) << run.output;
  EXPECT_NE(std::string::npos, run.output.find("msgbox: answer 2")) << run.output;

  // The static keeps the full caption as its window text and shortens only the drawing, so the
  // search uses the whole string and the check compares positions. The right edge of a RECT is
  // exclusive, so touching the close button is allowed.
  const ChildWindow* title = FindChild(children, L"Static", caption);
  const ChildWindow* close = FindChild(children, L"Button", L"\u00D7");
  const ChildWindow* button = FindChild(children, L"Button", L"A button");
  ASSERT_TRUE(title != nullptr && close != nullptr && button != nullptr)
      << "the box's controls were not found among " << children.size() << "\n" << run.output;
  EXPECT_LE(title->rect.right, close->rect.left) << "the caption runs under the close button";
  // Here the ellipsis is part of the button's own text, which must therefore be shorter than the
  // 34 characters that were passed.
  EXPECT_EQ(L'\u2026', button->text.back()) << ToUtf8(button->text);
  EXPECT_LT(button->text.size(), std::wstring(L"A button text that is far too long").size());
}

// No text at all, a caption without a text, a type that is no number and an unknown option each
// end with exit code 2 and the usage line.
TEST(HostMsgbox, RefusesArgumentsItDoesNotKnow) {
  for (const wchar_t* arguments : {L"", L"--caption only", L"--text t --type x1", L"--text t --colour red"}) {
    const ChildResult run = RunHost(arguments, nullptr);
    EXPECT_EQ(2u, run.exitCode) << ToUtf8(arguments);
    EXPECT_NE(std::string::npos, run.output.find("usage: msgbox")) << run.output;
  }
}

}  // namespace
