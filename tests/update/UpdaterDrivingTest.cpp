// Driving the version updater through the DLL: its configuration at
// creation (connection settings, work mode, game id), the operations that
// forward to it, the pre-download start and the stop.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "UpdateTestSupport.h"

namespace UpdateTest {
namespace {

constexpr DWORD kStart = 0x100;

bool JournalHas(const std::wstring& journal, const std::wstring& line) {
  // Putting a newline on both sides makes this a whole-line match: PreDownload 5 does not match
  // PreDownload 50. The one put before the journal lets its first line match as well.
  return (L"\n" + journal).find(L"\n" + line + L"\n") != std::wstring::npos;
}

class UpdaterDrivingTest : public UpdateComponentTest {};

// Settings whose chosen entry is not usable are wiped and never passed.
TEST_F(UpdaterDrivingTest, OnlyAUsableConnectionEntryReachesTheUpdater) {
  struct Case {
    const char* name;
    LONG index;
    const wchar_t* entryName;
    WORD port;
    bool passed;
  } const cases[] = {
      {"entry 1", 1, L"proxy.example", 8080, true},
      {"entry 2", 2, L"p", 1, true},
      {"index 3", 3, L"proxy.example", 8080, false},
      {"index -1", -1, L"proxy.example", 8080, false},
      {"empty name", 1, L"", 8080, false},
      {"port 0", 1, L"proxy.example", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_host.connection = {};
    m_host.connection.nChosenEntry = c.index;
    // Entries have slots 0 to 2. For an index outside them the name and port go into slot 1, so
    // the settings do hold a usable entry and only the index can be the reason for refusing it: 3
    // and -1 both fill slot 1.
    const LONG slot = c.index >= 0 && c.index < 3 ? c.index : 1;
    wcscpy(m_host.connection.entries[slot].szName, c.entryName);
    m_host.connection.entries[slot].wPort = c.port;
    CreateUpdate();
    // Drops whatever creation recorded, so the journal taken below belongs to the start command
    // alone.
    m_factory.Take();
    ASSERT_EQ(1, Command(kStart));
    const std::wstring journal = m_factory.Take();
    const bool passed = journal.find(L"Updater.SetConnectionSettings") != std::wstring::npos;
    EXPECT_EQ(c.passed, passed) << std::string(journal.begin(), journal.end());
    if (c.passed)
      EXPECT_TRUE(JournalHas(journal, L"Updater.SetConnectionSettings name=" + std::wstring(c.entryName) +
                                          L" port=" + std::to_wstring(c.port)));
    ReleaseUpdate();
  }
}

// The order of creation: initialise, work mode, sink, connection settings,
// game id, external continue, start.
TEST_F(UpdaterDrivingTest, CreationConfiguresTheUpdaterInOrder) {
  m_host.connection.nChosenEntry = 0;
  wcscpy(m_host.connection.entries[0].szName, L"proxy");
  m_host.connection.entries[0].wPort = 3128;
  CreateUpdate(10, 2);
  m_update->SetOrbWorkMode(2);
  m_update->SetExternalContinue(0x101);  // only the low 8 bits count
  m_factory.Take();
  ASSERT_EQ(1, Command(kStart));
  // The whole journal is compared, so an extra, missing or moved call fails the test. Ids print as
  // high:low, which turns CreateUpdate(10, 2) into 2:10, and record=1 says the seventh argument
  // was not null. The last line shows that the interval begins only after UpdateVersion was
  // called.
  EXPECT_EQ(std::wstring(L"Factory.CreateComponent 1014\n"
                         L"Updater.Initialize dir=") +
                m_game.path() +
                L" id=2:10 0\n"
                L"Updater.SetOrbWorkMode 2 0\n"
                L"Updater.AddEventSink value=0\n"
                L"Updater.SetConnectionSettings name=proxy port=3128\n"
                L"Updater.GameIdTransmission 2:10\n"
                L"Updater.SetExternalContinue 1\n"
                L"Updater.UpdateVersion 0 0 0 99 0 0 record=1 0 0 0 0 0 0 0 0 0 0 0 0\n"
                L"Interval.BeginInterval 2000 value=0\n",
            m_factory.Take());
  EXPECT_NE(std::string::npos, ThisProcessLogText().find("[Update][CUpdate::CreateUpdater]SetOrbWorkMode(2)"));
}

TEST_F(UpdaterDrivingTest, ASecondStartReplacesTheUpdater) {
  CreateUpdate();
  ASSERT_EQ(1, Command(kStart));
  ASSERT_EQ(1, Command(kStart));
  // The count rises when an updater is built and falls when it is released, so 1 after two starts
  // means the first was given back.
  EXPECT_EQ(1, m_factory.LiveUpdaters());
  EXPECT_EQ(1u, m_host.report.WritesOf('N', 15).size()) << "the first run's duration is filed";
}

// Forwarding operations with and without an updater.
TEST_F(UpdaterDrivingTest, ForwardingOperationsNeedAnUpdater) {
  CreateUpdate();
  EXPECT_FALSE(m_update->SetSpeedLimit(500));
  // The answer is 1 with or without an updater, so only the journal tells whether the command was
  // forwarded.
  EXPECT_EQ(1, m_update->SendUpdaterCommand14());
  m_update->GameIdTransmission(1, 2);
  // The preset text shows that the buffer is left alone while no updater exists.
  wchar_t text[16] = L"kept";
  m_update->GetUpdaterVersionText(text, 16);
  EXPECT_STREQ(L"kept", text);
  EXPECT_EQ(std::wstring(), m_factory.Take());
  EXPECT_NE(std::string::npos,
            ThisProcessLogText().find(u8"[CUpdate][CUpdate::GameIdTransmission]m_pVersionUpdater为空"));

  ASSERT_EQ(1, Command(kStart));
  m_factory.SetText(kVersionText, L"1.2");
  m_factory.Take();
  EXPECT_TRUE(m_update->SetSpeedLimit(500));
  EXPECT_EQ(1, m_update->SendUpdaterCommand14());
  m_update->GameIdTransmission(1, 2);
  m_update->GetUpdaterVersionText(text, 16);
  EXPECT_STREQ(L"1.2", text);
  // Low 1 and high 2 print as 2:1. Reading the version text leaves no journal line in the
  // recording updater, which is why it is absent here.
  EXPECT_EQ(L"Updater.SetSpeedLimit 500\nUpdater.Command14\nUpdater.GameIdTransmission 2:1\n", m_factory.Take());
  EXPECT_NE(std::string::npos, ThisProcessLogText().find("[CUpdate][CUpdate::SetSpeedLimit]speed: 500"));
}

TEST_F(UpdaterDrivingTest, PreDownloadStartsTheUpdatersOwnPreDownload) {
  CreateUpdate();
  m_factory.Take();
  Brisa::UpdateFailureRecord failure = {};
  EXPECT_TRUE(m_update->PreDownload(5, &failure));
  const std::wstring journal = m_factory.Take();
  EXPECT_TRUE(JournalHas(journal, L"Updater.PreDownload 5"));
  EXPECT_EQ(std::wstring::npos, journal.find(L"Updater.UpdateVersion"));
  EXPECT_EQ(0u, failure.dwErrorCode);

  m_factory.SetPreDownloadAnswer(false);
  EXPECT_FALSE(m_update->PreDownload(6, nullptr));
  // The second updater exists although its pre-download answered false, so a count of 1 rather
  // than 2 proves the first one gone.
  EXPECT_EQ(1, m_factory.LiveUpdaters()) << "the earlier updater was released first";
}

TEST_F(UpdaterDrivingTest, PreDownloadWithoutAnUpdaterLogsAndAnswersFalse) {
  m_factory.ServeUpdater(false);
  CreateUpdate();
  Brisa::UpdateFailureRecord failure = {};
  EXPECT_FALSE(m_update->PreDownload(5, &failure));
  EXPECT_EQ(0u, failure.dwErrorCode);
  EXPECT_NE(std::string::npos, ThisProcessLogText().find("[CUpdate][CUpdate::PreDownload]CreateUpdater failed"));
}

// Stop: the updater's result text goes into field 5 unless blank.
TEST_F(UpdaterDrivingTest, StopFilesTheResultTextUnlessBlank) {
  struct Case {
    const wchar_t* result;
    bool written;
  } const cases[] = {{L"ok 3 files", true}, {L"   ", false}, {L"", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.result, c.result + wcslen(c.result)));
    // A fresh report per case keeps the write of an earlier case out of the count below.
    m_host.report = RecordingReport();
    m_factory.SetText(kResultText, c.result);
    CreateUpdate();
    ASSERT_EQ(1, Command(kStart));
    m_update->Stop();
    const auto result = m_host.report.WritesOf('S', 5);
    // This has to be fatal, because result[0] is read next when a write is expected.
    ASSERT_EQ(c.written ? 1u : 0u, result.size());
    if (c.written) EXPECT_EQ(c.result, result[0].text);
    ReleaseUpdate();
  }
}

TEST_F(UpdaterDrivingTest, QueriesAnswerTheComponentsState) {
  CreateUpdate();
  EXPECT_EQ(0, m_update->GetUpdateResult());
  EXPECT_EQ(1, m_update->HasNoFailure());
  EXPECT_EQ(0, m_update->IsBackgroundUpdate());
  EXPECT_EQ(0u, m_update->GetLastErrorCode());
  EXPECT_EQ(0u, m_update->GetConfigFlag4());
  EXPECT_FALSE(m_update->GetUpdateInfo(nullptr));
  // Unlike the version text earlier, this buffer is emptied even though the answer is false.
  wchar_t pending[8] = L"old";
  EXPECT_FALSE(m_update->TakePendingText(pending, 8));
  EXPECT_STREQ(L"", pending);
}

TEST_F(UpdaterDrivingTest, GetUpdateInfoCopiesTheLastResultBlock) {
  CreateUpdate();
  ASSERT_EQ(1, Command(kStart));
  auto block = std::make_unique<Brisa::UpdateResultBlock>();
  // Multiplying by 7 and keeping the low byte gives a pattern without repeats in 256 consecutive
  // bytes (index 37 gives 259, stored as 3), so a shifted or partial copy shows up.
  for (size_t i = 0; i < sizeof(block->data); ++i) block->data[i] = static_cast<BYTE>(i * 7);
  // The recording updater raises no events, so the test calls the sink in its place and thereby
  // supplies the block.
  Sink()->OnUpdateSuccess(block.get(), L"");
  auto copy = std::make_unique<Brisa::UpdateResultBlock>();
  EXPECT_TRUE(m_update->GetUpdateInfo(copy.get()));
  EXPECT_EQ(0, memcmp(block.get(), copy.get(), sizeof(*block)));
  EXPECT_EQ(2, m_update->GetUpdateResult());
}

}  // namespace
}  // namespace UpdateTest
