// "msgbox": shows a message box of the module and prints the answer.
//   msgbox --text T [--caption C] [--type N] [--ex B1,B2,B3,B4] [--close-after MS]
// --text is the box's markup ("<br>" breaks a line, <a href="...">...</a> is a
// link). --type is the box's uType (decimal or 0x...). --ex shows the
// extended box with those button texts. --close-after closes the box after
// MS milliseconds as the window's close command would (for unattended runs).
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "Command.h"
#include "CoreModule.h"
#include "interfaces/IVexoMessageBox.h"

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

bool ParseNumber(const std::wstring& text, UINT* value) {
  wchar_t* end = nullptr;
  const unsigned long number = wcstoul(text.c_str(), &end, 0);
  if (text.empty() || end == nullptr || *end != L'\0') return false;
  *value = static_cast<UINT>(number);
  return true;
}

void SplitButtons(const std::wstring& list, MsgboxOptions* options) {
  size_t start = 0;
  while (options->buttonCount < 4) {
    const size_t comma = list.find(L',', start);
    options->buttons[options->buttonCount++] = list.substr(start, comma - start);
    if (comma == std::wstring::npos) break;
    start = comma + 1;
  }
}

bool ParseOptions(const HostArgs& args, MsgboxOptions* options) {
  bool haveText = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::wstring& name = args[i];
    if (i + 1 >= args.size()) return false;
    const std::wstring& value = args[++i];
    if (name == L"--text") {
      options->text = value;
      haveText = true;
    } else if (name == L"--caption") {
      options->caption = value;
    } else if (name == L"--type") {
      if (!ParseNumber(value, &options->type)) return false;
      options->typeGiven = true;
    } else if (name == L"--ex") {
      options->extended = true;
      SplitButtons(value, options);
    } else if (name == L"--close-after") {
      if (!ParseNumber(value, &options->closeAfterMs)) return false;
    } else {
      return false;
    }
  }
  return haveText;
}

BOOL CALLBACK CloseThreadWindow(HWND window, LPARAM) {
  if (IsWindowVisible(window)) PostMessageW(window, WM_CLOSE, 0, 0);
  return TRUE;
}

void CALLBACK CloseBoxTimer(HWND, UINT, UINT_PTR timer, DWORD) {
  KillTimer(nullptr, timer);
  EnumThreadWindows(GetCurrentThreadId(), &CloseThreadWindow, 0);
}

int Show(const MsgboxOptions& options) {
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
  fwprintf(stdout, L"msgbox: answer %d\n", answer);
  fflush(stdout);
  return 0;
}

int RunMsgbox(const HostArgs& args) {
  MsgboxOptions options;
  if (!ParseOptions(args, &options)) {
    fwprintf(stderr, L"usage: msgbox --text T [--caption C] [--type N] [--ex B1,B2,B3,B4] [--close-after MS]\n");
    return 2;
  }
  return Show(options);
}

// The demo shows a box and closes it by its window's close command: an MB_OK
// box closed that way answers 0.
int RunMsgboxDemo(const HostArgs&) {
  MsgboxOptions options;
  options.text = L"<font>The launcher is up to date.<br>Press OK to go on.</font>";
  options.caption = L"Demo";
  options.closeAfterMs = 500;
  return Show(options);
}

const HostCommand g_msgbox(L"msgbox",
                           L"msgbox --text T [--caption C] [--type N] [--ex B1,B2,B3,B4] [--close-after MS]\n"
                           L"      shows a message box and prints the answer",
                           &RunMsgbox);
const HostDemoStep g_msgboxDemo(40, L"message box", &RunMsgboxDemo);

}  // namespace
