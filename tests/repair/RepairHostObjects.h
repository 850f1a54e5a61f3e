#pragma once
// Small recording host objects for the repair and client-update cases: the
// module host with its statistics record and launch settings, the message
// channel, the update listener. They record what the component tells them
// and answer what a case sets up.
#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "vexo/HostObjectSlots.h"
#include "vexo/IMessageChannel.h"
#include "vexo/IModuleHost.h"
#include "vexo/IUpdateListener.h"

class RecordingReport final : public Brisa::ReportRecordSlots {
 public:
  struct Number {
    DWORD field, value;
    int scene;
  };
  std::vector<Number> numbers;
  std::vector<std::pair<DWORD, std::string>> ansiStrings;
  std::wstring versionIp;
  std::vector<std::pair<std::wstring, std::wstring>> entries;

  // The values written to a number field, in order.
  std::vector<DWORD> Values(DWORD field) const;

  BOOL SetAnsiString(DWORD field, const char* text, DWORD length, int) override;
  // Claims success but keeps nothing, so a case can't check the wide strings written here.
  BOOL SetString(DWORD, const wchar_t*, int) override { return TRUE; }
  BOOL SetNumber(DWORD field, DWORD value, int scene) override;
  BOOL GetString(DWORD, wchar_t*, DWORD, int) override { return FALSE; }
  BOOL GetNumber(DWORD, DWORD*, int) override { return FALSE; }
  void BeginEntries() override { m_next = 0; }
  BOOL FirstEntry(Brisa::ReportEntry* entry) override;
  BOOL NextEntry(Brisa::ReportEntry* entry) override;
  BOOL GetVersionIp(wchar_t* out, DWORD capacity) override;

 private:
  size_t m_next = 0;
};

class RecordingLaunchSettings final : public Brisa::LaunchSettingsSlots {
 public:
  BOOL askBackup = FALSE;
  DWORD repairFlag = 0;
  std::wstring listUrl, listHash, exeUrl, exeHash;

  BOOL NeedAskBackup() override { return askBackup; }
  DWORD GetRepairFlag() override { return repairFlag; }
  BOOL GetCheckListURL(wchar_t* field) override { return FillField(listUrl.c_str(), field, Brisa::kCheckListUrlChars); }
  BOOL GetCheckListHash(wchar_t* field) override { return FillField(listHash.c_str(), field, Brisa::kCheckListHashChars); }
  BOOL GetCheckExeURL(wchar_t* field) override { return FillField(exeUrl.c_str(), field, Brisa::kCheckExeUrlChars); }
  BOOL GetCheckExeHash(wchar_t* field) override { return FillField(exeHash.c_str(), field, Brisa::kCheckExeHashChars); }

};

class RecordingModuleHost final : public Brisa::ModuleHostSlots {
 public:
  // Neither pointer is owned: both stay null until a case sets them, and the objects must outlive
  // their use through the host.
  Brisa::IReportRecord* report = nullptr;
  Brisa::ILaunchSettings* settings = nullptr;

  // The caller's pointer is cleared before failing, so a caller that ignores the result finds null
  // there and not a stale value.
  BOOL QueryService(DWORD, void** object) override {
    if (object != nullptr) *object = nullptr;
    return FALSE;
  }
  BOOL GetSessionInfo(Brisa::SessionRecord*) override { return FALSE; }
  BOOL GetConnectionSettings(Brisa::ConnectionSettings*) override { return FALSE; }
  void PreparePhase(DWORD) override {}
  Brisa::IReportRecord* GetReportRecord() override { return report; }
  Brisa::ILaunchSettings* GetLaunchSettings() override { return settings; }
  void NotifyPhase(DWORD) override {}
};

// Every record, copied, with its event id.
class RecordingChannel final : public Brisa::IMessageChannel {
 public:
  std::vector<std::vector<BYTE>> records;
  int SendRecord(const void* record, DWORD size) override;
  std::vector<DWORD> EventIds() const;
};

class RecordingListener final : public Brisa::UpdateListenerSlots {
 public:
  std::vector<std::pair<DWORD, std::wstring>> failures;

  // A null file name is stored as an empty text, since a wstring can't be built from null; a case
  // can't tell the two apart.
  void OnUpdateFail(DWORD errorCode, const wchar_t* file) override { failures.emplace_back(errorCode, file ? file : L""); }
};
