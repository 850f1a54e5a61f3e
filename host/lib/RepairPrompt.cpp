// The repair offer: a "TWOPARAMDWORDSTRING" record 0x1000010D whose text
// asks whether to run the repair tool. The host shows it with the module's
// message box (1378) as a Yes/No question, or takes the answer given on its
// command line, and answers with Execute 0x1000010D. A yes starts the tool,
// and the component ends the message loop: the host then exits as a
// launcher does, leaving the installation to the tool.
#include "RepairPrompt.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

#include "CoreModule.h"
#include "vexo/IUpdate.h"
#include "vexo/IVexoMessageBox.h"
#include "vexo/MessageRecords.h"
#include "vexo/UpdateEvents.h"

namespace {

RepairPromptAnswer g_answer = RepairPromptAnswer::kAsk;

}  // namespace

bool AskRepairWithMessageBox(HWND parent, const std::wstring& text, const std::wstring& caption, UINT type) {
  CoreModule module;
  auto* box = module.loaded() ? module.CreateAs<Brisa::IVexoMessageBox>(Brisa::IVexoMessageBox::kComponentId) : nullptr;
  if (box == nullptr) {
    fwprintf(stderr, L"repair offer: no message box to ask with; declined\n");
    return false;
  }
  const int answer = box->DoModal(parent, text.c_str(), caption.c_str(), type, FALSE);
  box->Release(FALSE);
  return answer == IDYES;
}

void SetRepairPromptAnswer(RepairPromptAnswer answer) { g_answer = answer; }
RepairPromptAnswer GetRepairPromptAnswer() { return g_answer; }

bool ReadRepairPromptOption(HostOptions& reader) {
  bool yes = false, no = false;
  if (reader.Flag(L"--yes", &yes)) {
    g_answer = RepairPromptAnswer::kYes;
    return true;
  }
  if (reader.Flag(L"--no", &no)) {
    g_answer = RepairPromptAnswer::kNo;
    return true;
  }
  return false;
}

bool ReadRepairOfferText(const void* record, size_t size, std::wstring* text) {
  text->clear();
  if (record == nullptr || size < sizeof(Brisa::TwoParamDwordStringRecord)) return false;
  Brisa::TwoParamDwordStringRecord offer;
  memcpy(&offer, record, sizeof(offer));
  if (strncmp(offer.header.szKind, Brisa::kTwoParamDwordStringKind, sizeof(offer.header.szKind)) != 0) return false;
  size_t length = 0;
  while (length < sizeof(offer.szText) && offer.szText[length] != '\0') ++length;
  if (length == 0) return true;
  const int chars = MultiByteToWideChar(CP_ACP, 0, offer.szText, static_cast<int>(length), nullptr, 0);
  if (chars <= 0) return true;
  text->resize(static_cast<size_t>(chars));
  MultiByteToWideChar(CP_ACP, 0, offer.szText, static_cast<int>(length), &(*text)[0], chars);
  return true;
}

bool AnswerRepairOffer(Brisa::IUpdate* update, const std::wstring& text) {
  fwprintf(stdout, L"repair offer: %ls\n", text.c_str());
  bool yes;
  switch (g_answer) {
    case RepairPromptAnswer::kYes:
      yes = true;
      break;
    case RepairPromptAnswer::kNo:
      yes = false;
      break;
    case RepairPromptAnswer::kAsk:
    default:
      yes = AskRepairWithMessageBox(nullptr, text, L"Repair", MB_YESNO);
      break;
  }
  fwprintf(stdout, L"repair offer: answered %ls\n", yes ? L"yes" : L"no");
  fflush(stdout);
  Brisa::OneParamDwordRecord answer = {};
  answer.header.dwEventId = Brisa::kRepairAnswerCommand;
  strncpy(answer.header.szKind, Brisa::kOneParamDwordKind, sizeof(answer.header.szKind) - 1);
  answer.dwParam = yes ? 1 : 0;
  if (update != nullptr) update->Execute(&answer, sizeof(answer));
  return yes;
}
