// "msgbox": shows a message box of the module and prints the answer.
//   msgbox --text T [--caption C] [--type N] [--ex B1,B2,B3,B4] [--close-after MS]
// --text is the box's markup ("<br>" breaks a line, <a href="...">...</a> is a
// link). --type is the box's uType (decimal or 0x...). --ex shows the
// extended box with those button texts. --close-after closes the box after
// MS milliseconds as the window's close command would (for unattended runs).
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cwchar>
#include <string>

#include "Command.h"
#include "CoreModule.h"
#include "DemoSummary.h"
#include "HostOptions.h"
#include "vexo/IVexoMessageBox.h"

namespace {

struct MsgboxOptions {
  std::wstring text;
  std::wstring caption;
  UINT type = 0;
  bool typeGiven = false;
  bool extended = false;
  std::wstring buttons[4];
  int buttonCount = 0;
  UINT closeAfterMs = 0;
};

constexpr wchar_t kName[] = L"msgbox";
constexpr int kMaxButtons = 4;

// Decimal or 0x... hexadecimal, as a uType is written.
bool ParseType(const std::wstring& text, UINT* value) {
  wchar_t* end = nullptr;
  if (text.empty() || text[0] == L'-' || text[0] == L'+') return false;
  errno = 0;
  const unsigned long number = wcstoul(text.c_str(), &end, 0);
  if (end == nullptr || *end != L'\0' || errno == ERANGE) return false;
  *value = static_cast<UINT>(number);
  return true;
}

// Answers 0, or 2 after saying why the button list is refused.
int SplitButtons(const std::wstring& list, MsgboxOptions* options) {
  size_t start = 0;
  options->buttonCount = 0;
  for (;;) {
    const size_t comma = list.find(L',', start);
    if (options->buttonCount == kMaxButtons)
      return UsageError(kName, L"--ex takes at most %d buttons, \"%ls\" names more", kMaxButtons, list.c_str());
    options->buttons[options->buttonCount++] = list.substr(start, comma - start);
    if (comma == std::wstring::npos) return 0;
    start = comma + 1;
  }
}

// Answers 0, or 2 after saying why the command line is refused.
int ParseOptions(const HostArgs& args, MsgboxOptions* options) {
  std::wstring type, buttons, closeAfter;
  bool haveText = false;
  HostOptions reader(kName, args);
  while (reader.More()) {
    if (reader.Value(L"--text", &options->text)) {
      haveText = true;
      continue;
    }
    if (reader.Value(L"--caption", &options->caption) || reader.Value(L"--type", &type) ||
        reader.Value(L"--ex", &buttons) || reader.Value(L"--close-after", &closeAfter))
      continue;
    return reader.RejectUnknown();
  }
  if (!reader.ok()) return 2;
  if (!haveText) return UsageError(kName, L"--text is required");
  if (!type.empty()) {
    if (!ParseType(type, &options->type))
      return UsageError(kName, L"--type \"%ls\" is not a number (decimal or 0x...)", type.c_str());
    options->typeGiven = true;
  }
  if (!buttons.empty()) {
    options->extended = true;
    if (SplitButtons(buttons, options) != 0) return 2;
  }
  if (!closeAfter.empty()) {
    unsigned long long milliseconds = 0;
    if (!ParseUnsigned(closeAfter, 0x7FFFFFFF, &milliseconds))
      return UsageError(kName, L"--close-after \"%ls\" is not a number of milliseconds (0 or more)",
                        closeAfter.c_str());
    options->closeAfterMs = static_cast<UINT>(milliseconds);
  }
  return 0;
}

BOOL CALLBACK CloseThreadWindow(HWND window, LPARAM) {
  if (IsWindowVisible(window)) PostMessageW(window, WM_CLOSE, 0, 0);
  return TRUE;
}

void CALLBACK CloseBoxTimer(HWND, UINT, UINT_PTR timer, DWORD) {
  KillTimer(nullptr, timer);
  EnumThreadWindows(GetCurrentThreadId(), &CloseThreadWindow, 0);
}

// What an answer means: the standard box answers like the Windows message box,
// the extended one with the number of its button.
std::wstring AnswerMeaning(const MsgboxOptions& options, int answer) {
  if (answer == 0) return L"closed without pressing a button";
  if (options.extended) {
    if (answer >= 1 && answer <= options.buttonCount) return L"button " + std::to_wstring(answer) + L" \"" +
                                                            options.buttons[answer - 1] + L"\"";
    return L"an unexpected answer";
  }
  static const wchar_t* const kStandard[] = {nullptr,  L"OK",    L"Cancel", L"Abort",    L"Retry",   L"Ignore",
                                             L"Yes",   L"No",    nullptr,   nullptr,     L"Try Again", L"Continue"};
  if (answer > 0 && answer < 12 && kStandard[answer] != nullptr) return kStandard[answer];
  return L"an unexpected answer";
}

int Show(const MsgboxOptions& options, int* answerOut = nullptr) {
  CoreModule module;
  if (!module.loaded()) {
    fwprintf(stderr, L"msgbox: cannot load VexoCore.dll (error %lu)\n", module.error());
    return 1;
  }
  auto* box = module.CreateAs<Brisa::IVexoMessageBox>(Brisa::IVexoMessageBox::kComponentId);
  if (box == nullptr) {
    fwprintf(stderr, L"msgbox: the module gave no message box\n");
    return 1;
  }
  if (options.closeAfterMs != 0) SetTimer(nullptr, 0, options.closeAfterMs, &CloseBoxTimer);
  int answer;
  if (options.extended) {
    const UINT type = options.typeGiven ? options.type : static_cast<UINT>(options.buttonCount);
    answer = box->DoModal_Ex(nullptr, options.text.c_str(), options.caption.c_str(), options.buttons[0].c_str(),
                             options.buttons[1].c_str(), options.buttons[2].c_str(), options.buttons[3].c_str(),
                             type, FALSE);
  } else {
    answer = box->DoModal(nullptr, options.text.c_str(), options.caption.c_str(), options.type, FALSE);
  }
  box->Release(FALSE);
  fwprintf(stdout, L"msgbox: answer %d (%ls)\n", answer, AnswerMeaning(options, answer).c_str());
  fflush(stdout);
  if (answerOut != nullptr) *answerOut = answer;
  return 0;
}

int RunMsgbox(const HostArgs& args) {
  MsgboxOptions options;
  if (ParseOptions(args, &options) != 0) return 2;
  return Show(options);
}

// The demo shows a box and closes it by its window's close command, as
// nobody is there to press OK: an MB_OK box closed that way answers 0.
int RunMsgboxDemo(const HostArgs&) {
  MsgboxOptions options;
  options.text = L"<font>The launcher is up to date.<br>Press OK to go on.</font>";
  options.caption = L"Demo";
  options.closeAfterMs = 500;
  fwprintf(stdout, L"showing an OK box \"%ls\"; nobody can press OK here, so the demo closes it after %u ms\n"
                   L"as its window's close button would (answer 0 means: closed without pressing a button)\n",
           options.caption.c_str(), options.closeAfterMs);
  fflush(stdout);
  int answer = -1;
  if (Show(options, &answer) != 0 || answer != 0) return 1;
  DemoSummary::Add(L"a message box was shown and closed unattended (answer 0)");
  return 0;
}

const HostCommand g_msgbox(L"msgbox",
                           L"msgbox --text T [--caption C] [--type N] [--ex B1,B2,B3,B4] [--close-after MS]\n"
                           L"      shows a message box and prints the answer",
                           &RunMsgbox);
const HostDemoStep g_msgboxDemo(40, L"message box", &RunMsgboxDemo);

}  // namespace
