// The update component's start-up through the DLL: the statistics scene of
// a start, the host values and application-id range passed to the updater,
// closing an update, the game directory, and command records that are too
// short or unknown.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "UpdateTestSupport.h"

namespace UpdateTest {
namespace {

using Brisa::IVersionUpdaterEvent;

constexpr DWORD kStart = 0x100;
constexpr DWORD kClose = 0x102;

std::vector<std::wstring> Lines(const std::wstring& journal) {
  std::vector<std::wstring> lines;
  size_t begin = 0;
  for (size_t end = journal.find(L'\n'); end != std::wstring::npos; end = journal.find(L'\n', begin)) {
    lines.push_back(journal.substr(begin, end - begin));
    begin = end + 1;
  }
  return lines;
}

std::wstring LineStarting(const std::wstring& journal, const std::wstring& prefix) {
  for (const std::wstring& line : Lines(journal))
    if (line.compare(0, prefix.size(), prefix) == 0) return line;
  return std::wstring();
}

bool Contains(const std::vector<std::wstring>& calls, const std::wstring& call) {
  for (const std::wstring& c : calls)
    if (c == call) return true;
  return false;
}

class UpdateStartTest : public UpdateComponentTest {};

// The scene of a start: the first of the process, one after a success, one
// after a failure (no success yet: no field 0 at all, the scene stays).
TEST_F(UpdateStartTest, FirstStartIsScene1WithPhase1) {
  CreateUpdate();
  EXPECT_EQ(1, Command(kStart));
  const auto scene = m_host.report.WritesOf('N', 0);
  ASSERT_EQ(1u, scene.size());
  EXPECT_EQ(31u, scene[0].value);
  EXPECT_EQ(1, scene[0].scene);
  EXPECT_TRUE(Contains(m_host.calls, L"NotifyPhase 1"));
  EXPECT_FALSE(Contains(m_host.calls, L"PreparePhase 4"));
}

TEST_F(UpdateStartTest, StartAfterASuccessIsScene5WithPhase4) {
  CreateUpdate();
  ASSERT_EQ(1, Command(kStart));
  Sink()->OnUpdateSuccess(nullptr, L"");
  m_host.calls.clear();
  ASSERT_EQ(1, Command(kStart));
  const auto scene = m_host.report.WritesOf('N', 0);
  ASSERT_EQ(2u, scene.size());
  EXPECT_EQ(37u, scene[1].value);
  EXPECT_EQ(5, scene[1].scene);
  EXPECT_TRUE(Contains(m_host.calls, L"PreparePhase 4"));
  EXPECT_TRUE(Contains(m_host.calls, L"NotifyPhase 4"));
  // The run closed by the next start is filed with scene 5.
  Sink()->OnUpdateSuccess(nullptr, L"");
  const auto runs = m_host.report.WritesOf('N', 15);
  ASSERT_FALSE(runs.empty());
  EXPECT_EQ(5, runs.back().scene);
}

TEST_F(UpdateStartTest, StartAfterAFailureWritesNoSceneAndKeepsTheFirst) {
  CreateUpdate();
  ASSERT_EQ(1, Command(kStart));
  Sink()->OnUpdateFail(nullptr, 5, nullptr);
  m_host.calls.clear();
  ASSERT_EQ(1, Command(kStart));
  EXPECT_EQ(1u, m_host.report.WritesOf('N', 0).size());
  EXPECT_EQ(std::vector<std::wstring>{L"QueryService 5"}, m_host.calls) << "only the host values are asked";
  EXPECT_FALSE(Contains(m_host.calls, L"NotifyPhase 4"));
  m_update->Term();
  const auto runs = m_host.report.WritesOf('N', 15);
  ASSERT_FALSE(runs.empty());
  EXPECT_EQ(1, runs.back().scene);
}

TEST_F(UpdateStartTest, WithoutAStatisticsRecordTheFirstStartIsStillUsedUp) {
  m_host.withReport = false;
  CreateUpdate();
  ASSERT_EQ(1, Command(kStart));
  EXPECT_FALSE(Contains(m_host.calls, L"NotifyPhase 1"));
}

// The values passed to the updater: the host's two values and the
// application-id range of commonconfig.cfg.
TEST_F(UpdateStartTest, HostValuesAndApplicationIdRangeReachTheUpdater) {
  struct Case {
    const char* safe;
    const wchar_t* expectedStart;
  } const cases[] = {
      {"", L"Updater.UpdateVersion 11 22 0 99 0 0 record=1 0 0 0 0 0 0 0 0 0 0 0 0"},
      {"<safe><minappid>0</minappid><maxappid>5</maxappid></safe>",
       L"Updater.UpdateVersion 11 22 0 99 0 5 record=1 0 0 0 0 0 0 0 0 0 0 0 0"},
      {"<safe><minappid>10</minappid><maxappid>20</maxappid></safe>",
       L"Updater.UpdateVersion 11 22 0 9 10 20 record=1 0 0 0 0 0 0 0 0 0 0 0 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.safe);
    TempDirectory game;
    WriteCommonConfig(game, c.safe);
    m_host.hostValueA = 11;
    m_host.service.hostValueB = 22;
    Brisa::IUpdateComponent* update = m_module.CreateAs<Brisa::IUpdateComponent>(Brisa::IUpdate::kComponentId);
    ASSERT_NE(nullptr, update);
    update->InitWithGame(&m_host, game.path().c_str(), 7, 0);
    m_factory.Take();
    const DWORD start[14] = {kStart};
    EXPECT_EQ(1, update->Execute(start, sizeof(start)));
    EXPECT_EQ(c.expectedStart, LineStarting(m_factory.Take(), L"Updater.UpdateVersion"));
    update->Release(FALSE);
  }
}

TEST_F(UpdateStartTest, HostValuesStayZeroWhenTheHostHasNone) {
  m_host.hostValueA = 11;
  m_host.sessionFilled = false;
  m_host.withService = false;
  CreateUpdate();
  m_factory.Take();
  ASSERT_EQ(1, Command(kStart));
  EXPECT_EQ(L"Updater.UpdateVersion 0 0 0 99 0 0 record=1 0 0 0 0 0 0 0 0 0 0 0 0",
            LineStarting(m_factory.Take(), L"Updater.UpdateVersion"));
}

// A refused start is reported as a failure with the record's error code.
TEST_F(UpdateStartTest, NoUpdaterIsReportedAsAFailureWithCodeZero) {
  m_factory.ServeUpdater(false);
  CreateUpdate();
  EXPECT_EQ(0, Command(kStart));
  EXPECT_TRUE(Contains(m_listener.calls, L"OnUpdateFail 0 ")) << "listener calls: " << m_listener.calls.size();
  EXPECT_EQ(0, m_update->HasNoFailure());
  EXPECT_EQ(1, m_update->GetUpdateResult());
}

// Closing: an ordinary close ends the run; after a failure it only stops
// the interval.
TEST_F(UpdateStartTest, CloseEndsTheRunAndReleasesTheUpdater) {
  CreateUpdate();
  ASSERT_EQ(1, Command(kStart));
  EXPECT_EQ(1, Command(kClose));
  const auto closed = m_host.report.WritesOf('N', 2);
  ASSERT_EQ(1u, closed.size());
  EXPECT_EQ(2u, closed[0].value);
  EXPECT_EQ(0, m_factory.LiveUpdaters());
  EXPECT_EQ(1u, m_host.report.WritesOf('N', 15).size()) << "the run's duration is filed";
}

TEST_F(UpdateStartTest, CloseAfterAFailureAnswersZeroAndWritesNothing) {
  CreateUpdate();
  ASSERT_EQ(1, Command(kStart));
  Sink()->OnUpdateFail(nullptr, 5, nullptr);
  const size_t writes = m_host.report.writes.size();
  EXPECT_EQ(0, Command(kClose));
  EXPECT_EQ(writes, m_host.report.writes.size());
}

// The survey offered at a close. About one component in three offers it:
// the component seeds the C runtime's generator with the time and draws one
// number, so the test draws the same number for a component made within
// the same second.
class SurveyTest : public UpdateStartTest {
 protected:
  // Creates the component; answers whether it offers the survey.
  bool CreateAndDraw() {
    m_logBefore = ThisProcessLogText().size();
    for (int attempt = 0; attempt < 3; ++attempt) {
      const time_t before = time(nullptr);
      CreateUpdate();
      if (time(nullptr) == before) {
        srand(static_cast<unsigned>(before));
        return rand() % 3 == 0;
      }
      ReleaseUpdate();
    }
    ADD_FAILURE() << "no component made within one second";
    return false;
  }
  // One run started and closed.
  void RunAndClose() {
    ASSERT_EQ(1, Command(kStart));
    ASSERT_EQ(1, Command(kClose));
  }
  // What was logged since the component was created.
  std::string NewLog() const { return ThisProcessLogText().substr(m_logBefore); }
  size_t m_logBefore = 0;
  static size_t Count(const std::string& text, const std::string& needle) {
    size_t count = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++count;
    return count;
  }
};

TEST_F(SurveyTest, AnEmptySurveyAddressLeavesTheSurveyPending) {
  WriteCommonConfig(m_game, "<notice><SurveyURL></SurveyURL></notice>");
  const bool offers = CreateAndDraw();
  RunAndClose();
  RunAndClose();
  EXPECT_EQ(offers ? 2u : 0u, Count(NewLog(), "[Update][CUpdate::Execute]OpenAddr="))
      << (offers ? "offered" : "not offered");
}

TEST_F(SurveyTest, ASurveyAddressThatIsNoWebAddressIsOfferedOnceAndNeverOpened) {
  WriteCommonConfig(m_game, "<notice><SurveyURL>file:///C:/windows/notepad.exe</SurveyURL></notice>");
  const bool offers = CreateAndDraw();
  RunAndClose();
  RunAndClose();
  const std::string log = NewLog();
  EXPECT_EQ(offers ? 1u : 0u, Count(log, "[Update][CUpdate::Execute]OpenAddr=file:///C:/windows/notepad.exe"));
  EXPECT_EQ(offers ? 1u : 0u, Count(log, "survey address is not a web address, not opened"));
}

// The game directory the updater works on.
TEST_F(UpdateStartTest, AnEmptyGameDirectoryKeepsTheExecutableDirectory) {
  std::wstring exeDirectory = TestProgramDirectory();
  exeDirectory.pop_back();
  struct Case {
    const wchar_t* given;
    std::wstring expected;
  } const cases[] = {
      {nullptr, exeDirectory},
      {L"", exeDirectory},
      {m_game.path().c_str(), m_game.path()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    Brisa::IUpdateComponent* update = m_module.CreateAs<Brisa::IUpdateComponent>(Brisa::IUpdate::kComponentId);
    ASSERT_NE(nullptr, update);
    update->InitWithGame(&m_host, c.given, 3, 1);
    m_factory.Take();
    const DWORD start[14] = {kStart};
    update->Execute(start, sizeof(start));
    EXPECT_EQ(L"Updater.Initialize dir=" + c.expected + L" id=1:3 0",
              LineStarting(m_factory.Take(), L"Updater.Initialize"));
    update->Release(FALSE);
  }
}

// Records that hold no command, or not the parameter they need, do nothing.
TEST_F(UpdateStartTest, ShortAndUnknownCommandRecordsDoNothing) {
  CreateUpdate();
  EXPECT_EQ(0, m_update->Execute(nullptr, 58));
  const DWORD start = kStart;
  EXPECT_EQ(0, m_update->Execute(&start, 3));
  EXPECT_EQ(0, Command(0x104));
  EXPECT_EQ(0, Command(0x1000010D, 57, 1));
  EXPECT_TRUE(m_host.report.writes.empty());
  EXPECT_EQ(0, m_factory.LiveUpdaters());
  EXPECT_NE(std::string::npos, ThisProcessLogText().find("repair answer record of 57 bytes ignored"));
}

TEST_F(UpdateStartTest, UpdaterCommandsForwardOnlyWhileAnUpdaterExists) {
  CreateUpdate();
  EXPECT_EQ(0, Command(0x105));
  EXPECT_EQ(1, Command(0x101));
  ASSERT_EQ(1, Command(kStart));
  m_factory.Take();
  EXPECT_EQ(0, Command(0x105));
  EXPECT_EQ(1, Command(0x101));
  EXPECT_EQ(L"Updater.Command23\nUpdater.Continue\n", m_factory.Take());
}

// The end of the component: the time since the first start goes into field
// 13 unless the host already holds one.
TEST_F(UpdateStartTest, ReleaseFilesTheTimeSinceTheFirstStartOnce) {
  CreateUpdate();
  ASSERT_EQ(1, Command(kStart));
  ReleaseUpdate();
  EXPECT_EQ(1u, m_host.report.WritesOf('N', 13).size());
  EXPECT_EQ(0, m_factory.LiveUpdaters());

  CreateUpdate();
  ASSERT_EQ(1, Command(kStart));
  ReleaseUpdate();
  EXPECT_EQ(1u, m_host.report.WritesOf('N', 13).size()) << "field 13 was already there";
}

}  // namespace
}  // namespace UpdateTest
