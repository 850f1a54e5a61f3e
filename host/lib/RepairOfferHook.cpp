// The repair offer during an update run: every update session hands record
// 0x1000010D here; it is answered as RepairPrompt.h says (message box, or
// --yes/--no). After a yes the component starts the repair tool and ends the
// message loop, and the session ends with it (the launcher exits).
#include "RepairPrompt.h"
#include "UpdateSession.h"

namespace {

bool OnRepairOffer(UpdateSession& session, const MessageRecord& record) {
  std::wstring text;
  if (!ReadRepairOfferText(record.data(), record.size(), &text)) return false;
  AnswerRepairOffer(session.update(), text);
  return true;
}

const UpdateRecordHook g_repairOffer(Brisa::kRepairPromptEvent, &OnRepairOffer);

}  // namespace
