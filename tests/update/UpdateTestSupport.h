#pragma once
// The update component as a host reaches it: VexoCore.dll loaded with
// LoadLibraryW, UpdateTestFact.dll handed over as the factory (the real
// stand-ins plus a recording version updater), and recording host objects:
// the module host with its service 5, session, connection settings and
// launch settings; the statistics record; the message channel; the listener.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "CallJournal.h"
#include "CoreModule.h"
#include "TestFiles.h"
#include "UpdaterControl.h"
#include "vexo/HostObjectSlots.h"
#include "interfaces/ICommonVersionUpdater.h"
#include "interfaces/IUpdateComponent.h"
#include "vexo/IMessageChannel.h"
#include "vexo/MessageRecords.h"
#include "vexo/IModuleHost.h"
#include "vexo/IReportRecord.h"
#include "vexo/IUpdate.h"
#include "vexo/IUpdateListener.h"
#include "vexo/UpdateProgressRecords.h"
#include "vexo/UpdateRecords.h"

namespace UpdateTest {

// UpdateTestFact.dll beside the test program.
class UpdaterLibrary : public RecordingLibrary {
 public:
  UpdaterLibrary() : RecordingLibrary(HostDirectory() + L"UpdateTestFact.dll") {}
  // The updater calls recorded since the last take, one per line.
  std::wstring Take() const { return TakeJournal("UpdateFactJournal"); }
  // The sink the component registered with the live updater; null when none.
  Brisa::IVersionUpdaterEvent* Sink() const { return Function<Brisa::IVersionUpdaterEvent* (*)()>("UpdateFactSink")(); }
  int LiveUpdaters() const { return Function<int (*)()>("UpdateFactLiveUpdaters")(); }
  void ServeUpdater(bool serve) const { Function<void (*)(BOOL)>("UpdateFactServeUpdater")(serve); }
  void SetUpdateVersionAnswer(int answer) const { Function<void (*)(int)>("UpdateFactSetUpdateVersionAnswer")(answer); }
  void SetPreDownloadAnswer(bool answer) const { Function<void (*)(BOOL)>("UpdateFactSetPreDownloadAnswer")(answer); }
  // The interval service of BrisaFact.dll instead of the recording one (for
  // components created afterwards).
  void UseRealInterval(bool real) const { Function<void (*)(BOOL)>("UpdateFactUseRealInterval")(real); }
  // One tick of the recording interval; false when it does not run.
  bool Tick() const { return Function<BOOL (*)()>("UpdateFactTick")() != FALSE; }
  // The first line of the journal that begins with prefix (the journal is taken).
  std::wstring TakeLine(const std::wstring& prefix) const;
  void SetText(UpdaterText which, const wchar_t* text) const {
    Function<void (*)(int, const wchar_t*)>("UpdateFactSetText")(which, text);
  }
};

// One write to the statistics record.
struct ReportWrite {
  char kind;  // 'N' number, 'S' string
  DWORD field;
  std::wstring text;  // strings
  DWORD value;        // numbers
  int scene;
};

// The statistics record: keeps the fields (read back by GetString and
// GetNumber whatever the scene) and a journal of every write.
class RecordingReport final : public Brisa::ReportRecordSlots {
 public:
  BOOL SetAnsiString(DWORD field, const char* text, DWORD length, int scene) override;
  BOOL SetString(DWORD field, const wchar_t* text, int scene) override;
  BOOL SetNumber(DWORD field, DWORD value, int scene) override;
  BOOL GetString(DWORD field, wchar_t* out, DWORD capacity, int scene) override;
  BOOL GetNumber(DWORD field, DWORD* value, int scene) override;
  void BeginEntries() override { m_nextEntry = 0; }
  BOOL FirstEntry(Brisa::ReportEntry* entry) override;
  BOOL NextEntry(Brisa::ReportEntry* entry) override;
  BOOL GetVersionIp(wchar_t* out, DWORD capacity) override;

  std::vector<ReportWrite> writes;
  std::map<DWORD, std::wstring> strings;
  std::map<DWORD, DWORD> numbers;
  // Entries answered by FirstEntry/NextEntry: (text at 524, text at 1,044).
  std::vector<std::pair<std::wstring, std::wstring>> entries;
  std::wstring versionIp;

  // The writes of one kind and field.
  std::vector<ReportWrite> WritesOf(char kind, DWORD field) const;

 private:
  BOOL Deliver(Brisa::ReportEntry* entry);
  size_t m_nextEntry = 0;
};

class RecordingLaunchSettings final : public Brisa::LaunchSettingsSlots {
 public:
  BOOL NeedAskBackup() override { return needAskBackup; }
  DWORD GetRepairFlag() override { return repairFlag; }
  BOOL GetCheckListURL(wchar_t* field) override { return FillField(checkListUrl.c_str(), field, Brisa::kCheckListUrlChars); }
  BOOL GetCheckListHash(wchar_t* field) override { return FillField(checkListHash.c_str(), field, Brisa::kCheckListHashChars); }
  BOOL GetCheckExeURL(wchar_t* field) override { return FillField(checkExeUrl.c_str(), field, Brisa::kCheckExeUrlChars); }
  BOOL GetCheckExeHash(wchar_t* field) override { return FillField(checkExeHash.c_str(), field, Brisa::kCheckExeHashChars); }

  BOOL needAskBackup = FALSE;
  DWORD repairFlag = 0;
  std::wstring checkListUrl, checkListHash, checkExeUrl, checkExeHash;
};

// The host's service 5: answers hostValueB at byte 1,828.
class RecordingServiceRecords final : public Brisa::HostServiceRecordsSlots {
 public:
  BOOL GetServiceRecords(Brisa::ServiceRecords* records) override {
    records->dwHostValueB = hostValueB;
    return TRUE;
  }
  DWORD hostValueB = 0;
};

// The module host: records the phase calls, answers the objects above.
class RecordingHost final : public Brisa::ModuleHostSlots {
 public:
  BOOL QueryService(DWORD service, void** object) override;
  BOOL GetSessionInfo(Brisa::SessionRecord* record) override;
  BOOL GetConnectionSettings(Brisa::ConnectionSettings* settings) override;
  void PreparePhase(DWORD phase) override { calls.push_back(L"PreparePhase " + std::to_wstring(phase)); }
  Brisa::IReportRecord* GetReportRecord() override { return withReport ? &report : nullptr; }
  Brisa::ILaunchSettings* GetLaunchSettings() override { return &launchSettings; }
  void NotifyPhase(DWORD phase) override { calls.push_back(L"NotifyPhase " + std::to_wstring(phase)); }

  RecordingReport report;
  bool withReport = true;
  RecordingServiceRecords service;
  bool withService = true;
  DWORD hostValueA = 0;
  bool sessionFilled = true;
  Brisa::ConnectionSettings connection = {};
  RecordingLaunchSettings launchSettings;
  std::vector<std::wstring> calls;
};

// The message channel: every record kept whole, in order.
class RecordingChannel final : public Brisa::IMessageChannel {
 public:
  int SendRecord(const void* record, DWORD size) override {
    records.emplace_back(static_cast<const char*>(record), size);
    return 1;
  }
  std::vector<std::string> records;
};

// The listener: one journal line per callback.
class RecordingListener final : public Brisa::IUpdateListener {
 public:
  void ListenerReserved0() override { Heard(L"Reserved0"); }
  void ListenerReserved1() override { Heard(L"Reserved1"); }
  void OnUpdateSuccess() override { Heard(L"OnUpdateSuccess"); }
  void OnUpdateFail(DWORD errorCode, const wchar_t* file) override;
  void OnUpdaterSignal3() override { Heard(L"OnUpdaterSignal3"); }
  void OnNeedBackgroundUpdate() override { Heard(L"OnNeedBackgroundUpdate"); }
  void OnProgress(const Brisa::VersionProgressRecord* record) override;
  void OnUpdaterSignal6() override { Heard(L"OnUpdaterSignal6"); }
  void OnUpdaterSignal7() override { Heard(L"OnUpdaterSignal7"); }
  void OnPluginDownloadAllSuccess() override { Heard(L"OnPluginDownloadAllSuccess"); }
  void OnTaskRecordReady(const Brisa::UpdateTaskRecord* record, DWORD* proceed) override {
    Heard(L"OnTaskRecordReady");
  }
  void OnUpdaterValue(DWORD value1, DWORD value2) override;
  void OnNeedSelfUpdate() override { Heard(L"OnNeedSelfUpdate"); }
  void OnSelfUpdateByHost() override { Heard(L"OnSelfUpdateByHost"); }
  void OnUpdaterPair(DWORD value1, DWORD value2) override;
  void OnNotifyUrl(const wchar_t* address, const wchar_t* objectText, DWORD a, DWORD b, DWORD c, DWORD d) override;
  void OnNeedCopyTempFilesToDest() override { Heard(L"OnNeedCopyTempFilesToDest"); }

  std::vector<std::wstring> calls;
  // Runs after each callback is recorded, with its line (a host reacting to it).
  std::function<void(const std::wstring&)> afterCall;

 private:
  void Heard(const std::wstring& call) {
    calls.push_back(call);
    if (afterCall) afterCall(call);
  }
};

// What a record on the channel must be: its event id, its kind text and size.
struct ExpectedRecord {
  DWORD eventId;
  const char* kind;  // null: a record without a kind text (the 12-byte pair record)
  DWORD size;
};

// Checks the channel's records against a table, one failure per mismatch,
// naming the position (the message-sequence style of Wine's tests).
void ExpectRecords(const std::vector<std::string>& records, const ExpectedRecord* expected, size_t count,
                   const char* context);
template <size_t N>
void ExpectRecords(const std::vector<std::string>& records, const ExpectedRecord (&expected)[N],
                   const char* context) {
  ExpectRecords(records, expected, N, context);
}

// Reads a field of a record on the channel.
template <typename T>
T FieldAt(const std::string& record, size_t offset) {
  T value{};
  if (offset + sizeof(T) <= record.size()) memcpy(&value, record.data() + offset, sizeof(T));
  return value;
}
DWORD EventIdOf(const std::string& record);

// The component's configuration: "<game>\config\commonconfig.cfg" sealed by
// cfgtool from the CommonConfig XML body given (the part inside the root).
void WriteCommonConfig(const TempDirectory& game, const std::string& body);

// The fixture: the module loaded, the factory handed over, one component
// created, initialised with a game folder of its own (unless the test asks
// otherwise), its channel and listener set.
class UpdateComponentTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Creates the component and sets channel, InitWithGame (game id) and listener.
  void CreateUpdate(DWORD gameIdLow = 7, DWORD gameIdHigh = 0);
  // Execute with a command record of the given size (at least 4 bytes).
  int Command(DWORD command, DWORD size = sizeof(Brisa::EmptyRecord), DWORD parameter = 0);
  // The sink of the live updater; fails the test when none is registered.
  Brisa::IVersionUpdaterEvent* Sink();
  // Gives the component back (as the host does at the end).
  void ReleaseUpdate();

  UpdaterLibrary m_factory;  // outlives the module, which holds its factory object
  CoreModule m_module;
  TempDirectory m_game;
  RecordingHost m_host;
  RecordingChannel m_channel;
  RecordingListener m_listener;
  Brisa::IUpdateComponent* m_update = nullptr;
};

}  // namespace UpdateTest
