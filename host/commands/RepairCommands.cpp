// "client-update" and "repair-answer": the two hand-overs of the update
// component as a launcher performs them, outside an update run.
//   client-update [--game DIR] [-s]   command 0x103: wait for an old assistant,
//       restore it from the backup folder and start it; the launcher then exits
//   repair-answer --yes|--no [--game DIR]   command 0x1000010D: the answer to a
//       repair offer; a yes starts the repair tool and ends the message loop
// DIR defaults to the launcher's own folder. Exit code 0: the assistant or the
// repair tool took over (the launcher exits as it would), or the answer was no;
// 1: nothing took over, or the repair tool would have nothing to work with
// (the reason is printed); 2: a bad command line.
#include <windows.h>

#include <cstdio>

#include "Command.h"
#include "CoreModule.h"
#include "HostOptions.h"
#include "InterruptedInstall.h"
#include "RepairPrompt.h"
#include "vexo/HostObjectSlots.h"
#include "vexo/IUpdate.h"
#include "vexo/IUpdateListener.h"

namespace {

// Prints a failure the component reports instead of handing over.
class FailurePrinter final : public Brisa::UpdateListenerSlots {
 public:
  DWORD failureCode = 0;
  void OnUpdateFail(DWORD errorCode, const wchar_t* file) override {
    failureCode = errorCode;
    fwprintf(stdout, L"launcher: the component reports error %lu (%ls)\n", errorCode, file ? file : L"");
  }
};

std::wstring OwnFolder() {
  std::wstring folder = HostDirectory();
  if (!folder.empty() && folder.back() == L'\\') folder.pop_back();
  return folder;
}

// The update component for the game folder, or null (printed).
Brisa::IUpdate* CreateUpdate(const CoreModule& module, const std::wstring& game, FailurePrinter* listener) {
  if (!module.loaded()) {
    fwprintf(stderr, L"launcher: cannot load VexoCore.dll (error %lu)\n", module.error());
    return nullptr;
  }
  auto* update = module.CreateAs<Brisa::IUpdate>(Brisa::IUpdate::kComponentId);
  if (update == nullptr) {
    fwprintf(stderr, L"launcher: the module has no update component\n");
    return nullptr;
  }
  update->SetUpdateListener(listener);
  update->InitWithGame(nullptr, game.c_str(), 0, 0);
  return update;
}

// This host gives the component no launch settings, so the repair tool gets
// no "-u": its check list can only come from listurl and listhash of
// repair.ini beside it (the tool's own settings file). False, with the
// reason, when there is none.
bool RepairToolHasCheckList(std::wstring* reason) {
  const std::wstring settings = OwnFolder() + L"\\repair.ini";
  wchar_t url[2048] = {}, hash[2048] = {};
  GetPrivateProfileStringW(L"repair", L"listurl", L"", url, 2048, settings.c_str());
  GetPrivateProfileStringW(L"repair", L"listhash", L"", hash, 2048, settings.c_str());
  if (url[0] != L'\0' && hash[0] != L'\0') return true;
  *reason = L"no check list: the launcher gives it no -u and " + settings + L" names no listurl and listhash";
  return false;
}

// True when a WM_QUIT is queued for this thread: the component ended the loop.
bool LoopEnded() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) return true;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return false;
}

int RunClientUpdate(const HostArgs& args) {
  std::wstring game;
  bool noWait = false;
  HostOptions reader(L"client-update", args);
  while (reader.More()) {
    if (reader.Value(L"--game", &game) || reader.Flag(L"-s", &noWait)) continue;
    return reader.RejectUnknown();
  }
  if (!reader.ok()) return 2;
  if (game.empty()) game = OwnFolder();
  CoreModule module;
  FailurePrinter listener;
  Brisa::IUpdate* update = CreateUpdate(module, game, &listener);
  if (update == nullptr) return 1;
  const int answer = update->CheckAndUpdateClient(noWait ? L"-s" : L"");
  update->Release(FALSE);
  if (answer == 0) {
    fwprintf(stdout, L"launcher: the assistant takes over; exiting\n");
    return 0;
  }
  fwprintf(stdout, listener.failureCode != 0 ? L"launcher: no client update; staying\n"
                                                  : L"launcher: no new client files; nothing to do\n");
  return 1;
}

int RunRepairAnswer(const HostArgs& args) {
  std::wstring game;
  SetRepairPromptAnswer(RepairPromptAnswer::kAsk);
  HostOptions reader(L"repair-answer", args);
  while (reader.More()) {
    if (reader.Value(L"--game", &game) || ReadRepairPromptOption(reader)) continue;
    return reader.RejectUnknown();
  }
  if (!reader.ok()) return 2;
  if (GetRepairPromptAnswer() == RepairPromptAnswer::kAsk) return UsageError(L"repair-answer", L"--yes or --no is required");
  if (game.empty()) game = OwnFolder();
  if (!VexoHost::RecoverInterruptedInstallFor(L"repair-answer", game)) return 1;
  std::wstring reason;
  if (GetRepairPromptAnswer() == RepairPromptAnswer::kYes && !RepairToolHasCheckList(&reason)) {
    fwprintf(stdout, L"launcher: the repair tool would have nothing to work with (%ls); not started\n",
             reason.c_str());
    return 1;
  }
  CoreModule module;
  FailurePrinter listener;
  Brisa::IUpdate* update = CreateUpdate(module, game, &listener);
  if (update == nullptr) return 1;
  const bool yes = AnswerRepairOffer(update, L"(answered from the command line)");
  const bool ended = LoopEnded();
  update->Release(FALSE);
  if (ended) {
    fwprintf(stdout, L"launcher: the repair tool takes over; exiting\n");
    return 0;
  }
  fwprintf(stdout, yes ? L"launcher: no repair tool could be started; staying\n"
                            : L"launcher: repair declined; the update goes on\n");
  return yes ? 1 : 0;
}

const HostCommand g_clientUpdate(L"client-update",
                                 L"client-update [--game DIR] [-s]\n"
                                 L"      hands the launcher's new client files to the assistant (command 0x103)",
                                 &RunClientUpdate);
const HostCommand g_repairAnswer(L"repair-answer",
                                 L"repair-answer --yes|--no [--game DIR]\n"
                                 L"      answers a repair offer; a yes starts the repair tool (command 0x1000010D)",
                                 &RunRepairAnswer);

}  // namespace
