#pragma once
// Small recording host objects for the repair and client-update cases: the
// module host with its statistics record and launch settings, the message
// channel, the update listener. They record what the component tells them
// and answer what a case sets up.
#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "interfaces/IMessageChannel.h"
#include "interfaces/IModuleHost.h"
#include "interfaces/IUpdateListener.h"

class RecordingReport final : public Brisa::IReportRecord {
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

  void ReportReserved0() override {}
  BOOL SetAnsiString(DWORD field, const char* text, DWORD length, int) override;
  BOOL SetString(DWORD, const wchar_t*, int) override { return TRUE; }
  BOOL SetNumber(DWORD field, DWORD value, int scene) override;
  void ReportReserved4() override {}
  BOOL GetString(DWORD, wchar_t*, DWORD, int) override { return FALSE; }
  BOOL GetNumber(DWORD, DWORD*, int) override { return FALSE; }
  void ReportReserved7() override {}
  void ReportReserved8() override {}
  void BeginEntries() override { m_next = 0; }
  void ReportReserved10() override {}
  BOOL FirstEntry(Brisa::ReportEntry* entry) override;
  BOOL NextEntry(Brisa::ReportEntry* entry) override;
  void ReportReserved13() override {}
  void ReportReserved14() override {}
  void ReportReserved15() override {}
  BOOL GetVersionIp(wchar_t* out, DWORD capacity) override;

 private:
  size_t m_next = 0;
};

class RecordingLaunchSettings final : public Brisa::ILaunchSettings {
 public:
  BOOL askBackup = FALSE;
  DWORD repairFlag = 0;
  std::wstring listUrl, listHash, exeUrl, exeHash;

  void LaunchReserved0() override {}
  void LaunchReserved1() override {}
  void LaunchReserved2() override {}
  void LaunchReserved3() override {}
  void LaunchReserved4() override {}
  void LaunchReserved5() override {}
  void LaunchReserved6() override {}
  void LaunchReserved7() override {}
  void LaunchReserved8() override {}
  void LaunchReserved9() override {}
  void LaunchReserved10() override {}
  void LaunchReserved11() override {}
  BOOL NeedAskBackup() override { return askBackup; }
  void LaunchReserved13() override {}
  void LaunchReserved14() override {}
  DWORD GetRepairFlag() override { return repairFlag; }
  BOOL GetCheckListURL(wchar_t* out, DWORD capacity) override { return Fill(listUrl, out, capacity); }
  BOOL GetCheckListHash(wchar_t* out, DWORD capacity) override { return Fill(listHash, out, capacity); }
  BOOL GetCheckExeURL(wchar_t* out, DWORD capacity) override { return Fill(exeUrl, out, capacity); }
  BOOL GetCheckExeHash(wchar_t* out, DWORD capacity) override { return Fill(exeHash, out, capacity); }

 private:
  static BOOL Fill(const std::wstring& text, wchar_t* out, DWORD capacity);
};

class RecordingModuleHost final : public Brisa::IModuleHost {
 public:
  Brisa::IReportRecord* report = nullptr;
  Brisa::ILaunchSettings* settings = nullptr;

  void HostReserved0() override {}
  void HostReserved1() override {}
  void HostReserved2() override {}
  void HostReserved3() override {}
  void HostReserved4() override {}
  void HostReserved5() override {}
  void HostReserved6() override {}
  void HostReserved7() override {}
  void HostReserved8() override {}
  void HostReserved9() override {}
  BOOL QueryService(DWORD, void** object) override {
    if (object != nullptr) *object = nullptr;
    return FALSE;
  }
  void HostReserved11() override {}
  BOOL GetSessionInfo(Brisa::SessionRecord*) override { return FALSE; }
  void HostReserved13() override {}
  void HostReserved14() override {}
  void HostReserved15() override {}
  void HostReserved16() override {}
  void HostReserved17() override {}
  void HostReserved18() override {}
  void HostReserved19() override {}
  void HostReserved20() override {}
  void HostReserved21() override {}
  BOOL GetConnectionSettings(Brisa::ConnectionSettings*) override { return FALSE; }
  void HostReserved23() override {}
  void HostReserved24() override {}
  void HostReserved25() override {}
  void HostReserved26() override {}
  void HostReserved27() override {}
  void HostReserved28() override {}
  void HostReserved29() override {}
  void HostReserved30() override {}
  void HostReserved31() override {}
  void HostReserved32() override {}
  void PreparePhase(DWORD) override {}
  void HostReserved34() override {}
  Brisa::IReportRecord* GetReportRecord() override { return report; }
  void HostReserved36() override {}
  Brisa::ILaunchSettings* GetLaunchSettings() override { return settings; }
  void HostReserved38() override {}
  void NotifyPhase(DWORD) override {}
};

// Every record, copied, with its event id.
class RecordingChannel final : public Brisa::IMessageChannel {
 public:
  std::vector<std::vector<BYTE>> records;
  int SendRecord(const void* record, DWORD size) override;
  std::vector<DWORD> EventIds() const;
};

class RecordingListener final : public Brisa::IUpdateListener {
 public:
  std::vector<std::pair<DWORD, std::wstring>> failures;

  void ListenerReserved0() override {}
  void ListenerReserved1() override {}
  void OnUpdateSuccess() override {}
  void OnUpdateFail(DWORD errorCode, const wchar_t* file) override { failures.emplace_back(errorCode, file ? file : L""); }
  void OnUpdaterSignal3() override {}
  void OnNeedBackgroundUpdate() override {}
  void OnProgress(const Brisa::VersionProgressRecord*) override {}
  void OnUpdaterSignal6() override {}
  void OnUpdaterSignal7() override {}
  void OnPluginDownloadAllSuccess() override {}
  void OnTaskRecordReady(const Brisa::UpdateTaskRecord*, DWORD*) override {}
  void OnUpdaterValue(DWORD, DWORD) override {}
  void OnNeedSelfUpdate() override {}
  void OnSelfUpdateByHost() override {}
  void OnUpdaterPair(DWORD, DWORD) override {}
  void OnNotifyUrl(const wchar_t*, const wchar_t*, DWORD, DWORD, DWORD, DWORD) override {}
  void OnNeedCopyTempFilesToDest() override {}
};
