#pragma once
// The repair offer of the update component (record 0x1000010D): how the
// host answers it. By default the user is asked with the module's message
// box (Yes/No); --yes or --no answer for unattended runs. The answer goes
// back with Execute 0x1000010D (RepairOfferRecord below).
#include <windows.h>

#include <string>

#include "HostOptions.h"

enum class RepairPromptAnswer { kAsk, kYes, kNo };

void SetRepairPromptAnswer(RepairPromptAnswer answer);
RepairPromptAnswer GetRepairPromptAnswer();
// Takes a "--yes" or "--no" switch of a command's options (true when the
// current argument was one of them):
//   if (reader.Value(...) || ReadRepairPromptOption(reader)) continue;
bool ReadRepairPromptOption(HostOptions& reader);

namespace Brisa {
struct IUpdate;
}

// Asks with the module's message box (type: MB_YESNO and an icon; parent may
// be null); true for yes. False too when the module or its box is missing.
bool AskRepairWithMessageBox(HWND parent, const std::wstring& text, const std::wstring& caption, UINT type);

// Asks (or takes the given answer) for the offer's text and sends it with
// Execute 0x1000010D; true for yes.
bool AnswerRepairOffer(Brisa::IUpdate* update, const std::wstring& text);
// The offer's text from a "TWOPARAMDWORDSTRING" record (system code page,
// at most 260 bytes); false when the record is not one.
bool ReadRepairOfferText(const void* record, size_t size, std::wstring* text);
