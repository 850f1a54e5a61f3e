// The host objects the update component is given, in-process: the records of
// the message channel, the statistics record, the version server address and
// the decoding of progress and failure records.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "HostMessageChannel.h"
#include "HostReportRecord.h"
#include "LauncherModuleHost.h"
#include "UpdateRecordText.h"
#include "vexo/UpdateProgressRecords.h"

namespace {

// Runs this thread's messages until nothing is queued.
void DrainThreadMessages() {
  // The null window handle takes messages for any window of the calling thread, and PeekMessageW
  // returns false rather than wait, so the loop ends once the queue is empty. It has to run on the
  // thread that created the channel, since a thread can only take its own messages.
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
}

// Fills 58 bytes with the tag and then overwrites the first four with the id in memory order,
// where RecordEventId is expected to find it. For id 0x10000104 and tag 1 the record is 04 01 00
// 10 followed by 54 bytes of 1.
MessageRecord RecordWithId(DWORD id, BYTE tag) {
  MessageRecord record(58, tag);
  memcpy(record.data(), &id, sizeof(id));
  return record;
}

// Sends one record from this thread and one from another, and pumps messages only afterwards.
// Until DrainThreadMessages runs, ids must stay empty, which shows that SendRecord queues a record
// instead of calling the handler itself.
TEST(HostMessageChannel, RecordsReachTheCreatingThreadInOrderNeverInsideSend) {
  std::vector<DWORD> ids;
  std::vector<DWORD> threads;
  bool insideSend = false;
  bool handledInsideSend = false;
  // The handler holds references to the locals above, so they are declared before the channel and
  // outlive it.
  HostMessageChannel channel([&](const MessageRecord& record) {
    ids.push_back(RecordEventId(record));
    threads.push_back(GetCurrentThreadId());
    // Once true this stays true, so a later record handled outside SendRecord cannot hide an
    // earlier one handled inside it.
    handledInsideSend = handledInsideSend || insideSend;
  });
  ASSERT_TRUE(channel.ready());
  const MessageRecord first = RecordWithId(0x10000104, 1);
  insideSend = true;
  EXPECT_EQ(1, channel.SendRecord(first.data(), static_cast<DWORD>(first.size())));
  insideSend = false;
  std::thread other([&channel] {
    const MessageRecord second = RecordWithId(0x10000100, 2);
    channel.SendRecord(second.data(), static_cast<DWORD>(second.size()));
  });
  // Joining before the drain fixes the order: the second record is queued after the first and
  // before any message is dispatched.
  other.join();
  // A null pointer with a nonzero length has to give 0 and queue nothing; the two-element lists
  // compared below would show a third record.
  EXPECT_EQ(0, channel.SendRecord(nullptr, 10));
  EXPECT_TRUE(ids.empty());
  DrainThreadMessages();
  EXPECT_EQ((std::vector<DWORD>{0x10000104, 0x10000100}), ids);
  // Both entries are this thread's id, although the second record was sent by the other thread.
  EXPECT_EQ((std::vector<DWORD>{GetCurrentThreadId(), GetCurrentThreadId()}), threads);
  EXPECT_FALSE(handledInsideSend);
}

TEST(HostMessageChannel, RecordsStillQueuedWhenTheChannelGoesAreDropped) {
  int handled = 0;
  {
    // The inner scope destroys the channel while its record is still queued. The counter lives
    // outside that scope, so it can still be read after the drain.
    HostMessageChannel channel([&handled](const MessageRecord&) { ++handled; });
    const MessageRecord record = RecordWithId(1, 0);
    channel.SendRecord(record.data(), static_cast<DWORD>(record.size()));
  }
  DrainThreadMessages();
  EXPECT_EQ(0, handled);
}

// The last argument of the setters and getters is the scene. Number 0 is 31 in scene 1 and 37 in
// scene 5, and neither value may replace the other.
TEST(HostReportRecord, KeepsEveryFieldPerSceneAndCopiesOnlyWhatFits) {
  HostReportRecord report(L"127.0.0.1");
  report.SetNumber(0, 31, 1);
  report.SetNumber(0, 37, 5);
  report.SetString(7, L"N:Sample;S:1M", 1);
  // The length 9 counts the characters of "disk full" without the terminator. The narrow text is
  // read back below as a wide string.
  report.SetAnsiString(2, "disk full", 9, 1);
  DWORD value = 0;
  ASSERT_TRUE(report.GetNumber(0, &value, 1));
  EXPECT_EQ(31u, value);
  ASSERT_TRUE(report.GetNumber(0, &value, 5));
  EXPECT_EQ(37u, value);
  // Scene 1 has a string 2 but no number 2, so the two kinds must not share their indexes.
  EXPECT_FALSE(report.GetNumber(2, &value, 1));
  wchar_t text[32] = L"unchanged";
  ASSERT_TRUE(report.GetString(2, text, 32, 1));
  EXPECT_STREQ(L"disk full", text);
  // "N:Sample;S:1M" has 13 characters and needs 14 places with its terminator. With room for 5 the
  // call must fail and leave the buffer untouched, not cut the text short.
  wchar_t small[5] = L"keep";
  EXPECT_FALSE(report.GetString(7, small, 5, 1));
  EXPECT_STREQ(L"keep", small);
  wchar_t ip[16] = {};
  ASSERT_TRUE(report.GetVersionIp(ip, 16));
  EXPECT_STREQ(L"127.0.0.1", ip);

  const std::wstring described = report.Describe();
  // Each piece is searched for separately, so the order of the description is free, but the two
  // spaces before a one-digit index are part of what is expected.
  for (const wchar_t* expected : {L"scene 1", L"scene 5", L"number  0 = 31", L"number  0 = 37",
                                  L"string  7 = \"N:Sample;S:1M\"", L"statistics line"})
    EXPECT_NE(std::wstring::npos, described.find(expected)) << described.c_str();
}

TEST(HostReportRecord, DeliversItsEntriesFromTheFirstAgain) {
  HostReportRecord report;
  report.AddEntry(L"1.1", L"installed");
  report.AddEntry(L"1.2", L"installed");
  Brisa::ReportEntry entry = {};
  report.BeginEntries();
  ASSERT_TRUE(report.FirstEntry(&entry));
  EXPECT_STREQ(L"1.1", entry.szText1);
  // Cleared so that the text left by FirstEntry cannot pass for the result of NextEntry.
  entry = {};
  ASSERT_TRUE(report.NextEntry(&entry));
  EXPECT_STREQ(L"1.2", entry.szText1);
  EXPECT_FALSE(report.NextEntry(&entry));
  // The walk has just reached its end, and FirstEntry must start it again without another
  // BeginEntries.
  ASSERT_TRUE(report.FirstEntry(&entry));
  EXPECT_STREQ(L"1.1", entry.szText1);
}

TEST(LauncherModuleHost, ConnectionSettingsNameTheVersionServer) {
  // A missing port means 80 and a single trailing slash is allowed. Another scheme, a longer path,
  // an empty host, port 0 and a port above 65535, the largest a WORD holds, are refused.
  const struct {
    const wchar_t* address;
    bool ok;
    const wchar_t* name;
    WORD port;
  } cases[] = {
      {L"http://127.0.0.1:8642", true, L"127.0.0.1", 8642},
      {L"http://127.0.0.1:8642/", true, L"127.0.0.1", 8642},
      {L"http://versions.example.com", true, L"versions.example.com", 80},
      {L"https://127.0.0.1:8642", false, L"", 0},
      {L"http://127.0.0.1:8642/versions", false, L"", 0},
      {L"http://127.0.0.1:0", false, L"", 0},
      {L"http://127.0.0.1:99999", false, L"", 0},
      {L"http://:80", false, L"", 0},
      {L"127.0.0.1:80", false, L"", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::string(c.address, c.address + wcslen(c.address)));
    VersionServer server;
    std::wstring reason;
    ASSERT_EQ(c.ok, ParseVersionServer(c.address, &server, &reason));
    // A refused address must come with a reason, and there is then no server to build a host from.
    if (!c.ok) {
      EXPECT_FALSE(reason.empty());
      continue;
    }
    LauncherModuleHost host(server);
    auto settings = std::make_unique<Brisa::ConnectionSettings>();
    memset(settings.get(), 0, sizeof(*settings));
    ASSERT_TRUE(host.GetConnectionSettings(settings.get()));
    EXPECT_EQ(0, settings->nChosenEntry);
    EXPECT_STREQ(c.name, settings->entries[0].szName);
    EXPECT_EQ(c.port, settings->entries[0].wPort);
  }
}

TEST(LauncherModuleHost, OffersServiceFiveAndItsOwnObjects) {
  LauncherModuleHost host(VersionServer{L"127.0.0.1", 80});
  host.service.hostValueB = 77;
  // Starts as a non-null value so that the null check below proves that a refused query clears the
  // pointer.
  void* object = reinterpret_cast<void*>(1);
  EXPECT_FALSE(host.QueryService(4, &object));
  EXPECT_EQ(nullptr, object);
  ASSERT_TRUE(host.QueryService(Brisa::kServiceRecordsService, &object));
  auto records = std::make_unique<Brisa::ServiceRecords>();
  memset(records.get(), 0, sizeof(*records));
  // The cast from void* is valid only if QueryService stored a pointer of exactly this interface
  // type.
  ASSERT_TRUE(static_cast<Brisa::IHostServiceRecords*>(object)->GetServiceRecords(records.get()));
  EXPECT_EQ(77u, records->dwHostValueB);
  Brisa::SessionRecord session = {};
  ASSERT_TRUE(host.GetSessionInfo(&session));
  EXPECT_EQ(host.sessionValueA, session.dwHostValueA);
  // The host hands out the addresses of its own members, so these pointers last no longer than the
  // host does.
  EXPECT_EQ(&host.report, host.GetReportRecord());
  EXPECT_EQ(&host.launchSettings, host.GetLaunchSettings());
  host.NotifyPhase(1);
  host.PreparePhase(4);
  EXPECT_EQ(std::vector<DWORD>{1}, host.notifiedPhases);
  EXPECT_EQ(std::vector<DWORD>{4}, host.preparedPhases);
}

// "更新失败" (update failed) in code page 936, and "数据" (data).
const char kTip936[] = "\xB8\xFC\xD0\xC2\xCA\xA7\xB0\xDC";
const wchar_t kTipWide[] = L"\u66F4\u65B0\u5931\u8D25";
const char kData936[] = "\xCA\xFD\xBE\xDD";
const char kDataUtf8[] = "\xE6\x95\xB0\xE6\x8D\xAE";
const wchar_t kDataWide[] = L"\u6570\u636E";

// Copies the object's bytes as they are at the time of the call, so a later change to the record
// needs a new call. It suits only plain structures without pointers to other storage.
template <typename Record>
MessageRecord Bytes(const Record& record) {
  const BYTE* bytes = reinterpret_cast<const BYTE*>(&record);
  return MessageRecord(bytes, bytes + sizeof(record));
}

TEST(UpdateRecordText, FailureTipsAreReadInCodePage936) {
  auto record = std::make_unique<Brisa::UpdateFailInfoRecord>();
  // Zeroing leaves the fields that are not set below as empty, terminated text.
  memset(record.get(), 0, sizeof(*record));
  record->dwEventId = Brisa::kUpdateFailEvent;
  strcpy(record->szKind, Brisa::kUpdateFailInfoKind);
  record->dwErrorCode = 263;
  strcpy(record->szTip, kTip936);
  strcpy(record->szTipLink, "https://help.example.com/update");
  UpdateFailView view;
  ASSERT_TRUE(ReadUpdateFailInfo(Bytes(*record), &view));
  EXPECT_EQ(263u, view.errorCode);
  EXPECT_EQ(std::wstring(kTipWide), view.tip);
  EXPECT_EQ(L"https://help.example.com/update", view.link);
  // A tip that fills its field is read within it.
  memset(record->szTip, 'a', sizeof(record->szTip));
  ASSERT_TRUE(ReadUpdateFailInfo(Bytes(*record), &view));
  // Each 'a' is one byte and one character, so the tip's length equals the field's size. A longer
  // result would mean that reading ran on past the field.
  EXPECT_EQ(sizeof(record->szTip), view.tip.size());
  // Too short, or another kind: not a failure record.
  MessageRecord shortRecord = Bytes(*record);
  shortRecord.resize(100);
  EXPECT_FALSE(ReadUpdateFailInfo(shortRecord, &view));
}

// The second argument of ReadVersionUpdateInfo picks the encoding of the version label: 1 reads it
// in code page 936 and 0 as UTF-8. Both must give the same two wide characters.
TEST(UpdateRecordText, ProgressTextsFollowTheUiType) {
  auto record = std::make_unique<Brisa::VersionUpdateInfoRecord>();
  memset(record.get(), 0, sizeof(*record));
  record->dwEventId = Brisa::kVersionUpdateInfoEvent;
  strcpy(record->szKind, Brisa::kVersionUpdateInfoKind);
  // The whole percent and the percent text are separate fields, and each is passed on as it
  // stands: 42 here beside "42.57".
  record->wShownPercent = 42;
  record->wStep = 1;
  strcpy(record->szPercentText, "42.57");
  strcpy(record->szItemName, "data\\world.pak");
  UpdateProgressView view;

  strcpy(record->szVersionLabel, kData936);
  ASSERT_TRUE(ReadVersionUpdateInfo(Bytes(*record), 1, &view));
  EXPECT_EQ(std::wstring(kDataWide), view.versionLabel);
  EXPECT_EQ(42, view.shownPercent);
  EXPECT_EQ(L"42.57", view.percentText);
  EXPECT_EQ(L"data\\world.pak", view.itemName);
  EXPECT_EQ(L"downloading", UpdateStepName(view.step));

  strcpy(record->szVersionLabel, kDataUtf8);
  ASSERT_TRUE(ReadVersionUpdateInfo(Bytes(*record), 0, &view));
  EXPECT_EQ(std::wstring(kDataWide), view.versionLabel);
}

}  // namespace
