#pragma once
// The host's launch settings: the backup question, the repair flag and the
// addresses and digests of the client check list and check program. A text
// that does not fit the caller's field leaves it empty.
#include <string>

#include "vexo/HostObjectSlots.h"
#include "vexo/ILaunchSettings.h"

class HostLaunchSettings final : public Brisa::LaunchSettingsSlots {
 public:
  BOOL NeedAskBackup() override { return askBackup ? TRUE : FALSE; }
  DWORD GetRepairFlag() override { return repairFlag; }
  BOOL GetCheckListURL(wchar_t* field) override { return FillField(checkListUrl.c_str(), field, Brisa::kCheckListUrlChars); }
  BOOL GetCheckListHash(wchar_t* field) override { return FillField(checkListHash.c_str(), field, Brisa::kCheckListHashChars); }
  BOOL GetCheckExeURL(wchar_t* field) override { return FillField(checkExeUrl.c_str(), field, Brisa::kCheckExeUrlChars); }
  BOOL GetCheckExeHash(wchar_t* field) override { return FillField(checkExeHash.c_str(), field, Brisa::kCheckExeHashChars); }

  // Set by the command that runs the update (none of them by default).
  bool askBackup = false;
  DWORD repairFlag = 0;  // bit 0 and bit 1 select the client checks
  std::wstring checkListUrl, checkListHash, checkExeUrl, checkExeHash;
};
