// The client update flow on a scripted system: which process it waits for
// and how long, what it restores and starts, and what it reports, without a
// real assistant, a real process scan or a real wait.
#include <gtest/gtest.h>

#include <cwctype>
#include <map>
#include <string>
#include <vector>

#include "ScriptedEnvironment.h"
#include "TestFiles.h"
#include "update/ClientUpdate.h"

namespace {

using Brisa::ClientUpdateFlow;
using UpdateTest::ScriptedEnvironment;
using UpdateTest::kLauncher;

std::wstring Lower(std::wstring text) {
  for (wchar_t& c : text) c = towlower(c);
  return text;
}

class ScriptedOrchestrator : public Brisa::ClientUpdateObserver {
 public:
  std::map<std::wstring, std::wstring> settings;  // "section\key" -> value
  struct Failure {
    DWORD code;
    std::wstring file;
  };
  std::vector<Failure> failures;

  std::wstring CommonSettingText(const wchar_t* section, const wchar_t* key, size_t) override {
    auto it = settings.find(std::wstring(section) + L"\\" + key);
    return it == settings.end() ? std::wstring() : it->second;
  }
  int CommonSettingNumber(const wchar_t* section, const wchar_t* key) override {
    return _wtoi(CommonSettingText(section, key, 32).c_str());
  }
  std::wstring ProjectName(size_t) override { return L"Game"; }
  Brisa::IReportRecord* Report() override { return nullptr; }
  void OnClientUpdateFailed(DWORD code, const wchar_t* file) override { failures.push_back({code, file}); }
};

class ClientUpdateFlowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_game.valid());
    m_orchestrator.settings[L"client\\assistant"] = L"Assistant.exe";
    m_assistant = m_game / L"Assistant.exe";
  }
  // The new client files the self-update left in the backup folder.
  void LeaveNewAssistantInBackup() { m_game.Write(L"ClientBack\\Assistant.exe", "new assistant"); }

  TempDirectory m_game;
  ScriptedEnvironment m_environment;
  ScriptedOrchestrator m_orchestrator;
  ClientUpdateFlow m_flow{m_orchestrator, m_environment, m_game.path().c_str()};
  std::wstring m_assistant;
};

TEST_F(ClientUpdateFlowTest, AnOldAssistantThatStaysPastTheConfiguredTimeKeepsTheLauncher) {
  LeaveNewAssistantInBackup();
  m_orchestrator.settings[L"timeout\\exittimeout"] = L"5000";
  m_environment.assistantRunning = true;
  m_environment.assistantEnds = false;
  EXPECT_EQ(1, m_flow.CheckAndUpdateClient(L"launcher.exe"));
  EXPECT_EQ(std::vector<std::wstring>{m_assistant}, m_environment.lookedFor);
  EXPECT_EQ(std::vector<DWORD>{5000}, m_environment.waits) << "the configured time, not the default 30 s";
  ASSERT_EQ(1u, m_orchestrator.failures.size());
  EXPECT_EQ(Brisa::kAssistantStillRunningCode, m_orchestrator.failures[0].code);
  EXPECT_EQ(m_assistant, m_orchestrator.failures[0].file);
  EXPECT_TRUE(m_environment.starts.empty());
}

TEST_F(ClientUpdateFlowTest, ATimeOutsideItsRangeWaitsTheDefault) {
  for (const wchar_t* configured : {L"999", L"3600001", L""}) {
    SCOPED_TRACE(configured);
    ScriptedEnvironment environment;
    environment.assistantRunning = true;
    m_orchestrator.settings[L"timeout\\exittimeout"] = configured;
    ClientUpdateFlow flow(m_orchestrator, environment, m_game.path().c_str());
    flow.CheckAndUpdateClient(L"launcher.exe");
    EXPECT_EQ(std::vector<DWORD>{30000}, environment.waits);
  }
}

// Self-update in the launcher's own work mode: the assistant from the backup
// folder replaces the installed one and is started; the host then ends the
// launcher (answer 0).
TEST_F(ClientUpdateFlowTest, SelfUpdateRestoresAndStartsTheAssistantWhichTakesOver) {
  m_game.Write(L"Assistant.exe", "old assistant");
  LeaveNewAssistantInBackup();
  m_environment.assistantRunning = true;  // and ends in time
  EXPECT_EQ(0, m_flow.CheckAndUpdateClient(L"launcher.exe"));
  EXPECT_TRUE(m_orchestrator.failures.empty());
  EXPECT_EQ(m_game.ListNames(L"ClientBack"), L"") << "moved, not copied";
  ASSERT_EQ(1u, m_environment.starts.size());
  EXPECT_EQ(m_assistant, m_environment.starts[0].program);
  const std::wstring& line = m_environment.starts[0].commandLine;
  // The backup folder is named normalised (lower case).
  EXPECT_NE(std::wstring::npos, Lower(line).find(Lower(L"-m \"" + m_game.path() + L"\\ClientBack\\*.*\",\"" +
                                                       m_game.path() + L"\"")))
      << line;
  EXPECT_NE(std::wstring::npos, line.find(L"-e \"" + std::wstring(kLauncher) + L"\"")) << line;
  EXPECT_NE(std::wstring::npos, line.find(L"-g \"Game\"")) << line;
}

// Without new client files in the backup folder no assistant starts: the
// launcher's message loop goes on, and nothing is reported.
TEST_F(ClientUpdateFlowTest, WithoutABackupFolderNothingStartsAndTheLauncherStays) {
  EXPECT_EQ(1, m_flow.CheckAndUpdateClient(L"launcher.exe"));
  EXPECT_TRUE(m_environment.starts.empty());
  EXPECT_TRUE(m_orchestrator.failures.empty());
}

TEST_F(ClientUpdateFlowTest, DashSSkipsTheWaitAndAFailedStartIsReported) {
  LeaveNewAssistantInBackup();
  m_environment.assistantRunning = true;
  m_environment.assistantEnds = false;
  m_environment.startSucceeds = FALSE;
  EXPECT_EQ(1, m_flow.CheckAndUpdateClient(L"launcher.exe -s"));
  EXPECT_TRUE(m_environment.lookedFor.empty()) << "no old assistant is looked for";
  EXPECT_EQ(1u, m_environment.starts.size());
  ASSERT_EQ(1u, m_orchestrator.failures.size());
  EXPECT_EQ(Brisa::kAssistantNotStartedCode, m_orchestrator.failures[0].code);
  EXPECT_EQ(m_assistant, m_orchestrator.failures[0].file);
}

}  // namespace
