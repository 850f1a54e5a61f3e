// The repair flow's offer and the host's "no" on a scripted orchestrator:
// the prompt it composes, what it does when the prompt cannot reach the host,
// and what it records, without a host, a channel or a repair tool.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "ScriptedEnvironment.h"
#include "update/RepairFlow.h"
#include "vexo/HostObjectSlots.h"

namespace {

using Brisa::RepairFlow;
using UpdateTest::ScriptedEnvironment;

class RecordingReport : public Brisa::ReportRecordSlots {
 public:
  std::vector<std::pair<DWORD, DWORD>> numbers;  // field, value (scene 0)
  BOOL SetAnsiString(DWORD, const char*, DWORD, int) override { return TRUE; }
  BOOL SetString(DWORD, const wchar_t*, int) override { return TRUE; }
  BOOL SetNumber(DWORD field, DWORD value, int) override {
    numbers.push_back({field, value});
    return TRUE;
  }
  BOOL GetString(DWORD, wchar_t*, DWORD, int) override { return FALSE; }
  BOOL GetNumber(DWORD, DWORD*, int) override { return FALSE; }
  void BeginEntries() override {}
  BOOL FirstEntry(Brisa::ReportEntry*) override { return FALSE; }
  BOOL NextEntry(Brisa::ReportEntry*) override { return FALSE; }
  BOOL GetVersionIp(wchar_t*, DWORD) override { return FALSE; }
};

class ScriptedOrchestrator : public Brisa::RepairObserver {
 public:
  std::map<DWORD, std::wstring> prompts, prompts2;  // by code
  RecordingReport report;
  std::vector<std::wstring> calls;

  const wchar_t* PromptText(DWORD code) override { return (m_prompt = prompts[code]).c_str(); }
  const wchar_t* PromptText2(DWORD code) override { return (m_prompt2 = prompts2[code]).c_str(); }
  void ReadToolName(wchar_t* name, size_t capacity) override { wcsncpy(name, L"repair.exe", capacity - 1); }
  Brisa::IReportRecord* Report() override { return &report; }
  int ReportScene() override { return 1; }
  Brisa::ILaunchSettings* LaunchSettings() override { return nullptr; }
  Brisa::IUpdate* UpdateComponent() override { return nullptr; }
  void OfferRepair(const wchar_t* prompt) override { calls.push_back(L"offer " + std::wstring(prompt)); }
  void SendRepairProgress(WORD percent) override { calls.push_back(L"progress " + std::to_wstring(percent)); }
  void ProceedWithUpdate() override { calls.push_back(L"proceed"); }
  void StayWithoutRepair() override { calls.push_back(L"stay"); }
  void EndLauncher() override { calls.push_back(L"end launcher"); }

 private:
  std::wstring m_prompt, m_prompt2;
};

class RepairFlowTest : public ::testing::Test {
 protected:
  ScriptedEnvironment m_environment;
  ScriptedOrchestrator m_orchestrator;
  RepairFlow m_flow{m_orchestrator, m_environment, L"C:\\Game"};
};

TEST_F(RepairFlowTest, TheOfferIsTheCodesPromptFollowedByTheQuestion) {
  m_orchestrator.prompts2[738197505] = L"Files are damaged. ";
  m_orchestrator.prompts2[41] = L"Something is wrong. ";
  m_orchestrator.prompts[115] = L"Repair now?";
  m_flow.LaunchRepairClient(738197505);
  m_flow.LaunchRepairClient(0);  // the default code
  EXPECT_EQ((std::vector<std::wstring>{L"offer Files are damaged. Repair now?", L"offer Something is wrong. Repair now?"}),
            m_orchestrator.calls);
}

TEST_F(RepairFlowTest, AnOfferTheRecordCannotCarryIsSettledAtOnce) {
  m_orchestrator.prompts2[41] = std::wstring(250, L'x');
  m_orchestrator.prompts[115] = L" Repair now?";  // 262 characters together
  m_flow.LaunchRepairClient(0);
  EXPECT_EQ(std::vector<std::wstring>{L"stay"}, m_orchestrator.calls) << "no offer the host would wait on";
}

TEST_F(RepairFlowTest, DecliningLeavesTheLauncherAndRecordsTheAnswer) {
  m_flow.DeclineRepair();
  EXPECT_EQ(std::vector<std::wstring>{L"stay"}, m_orchestrator.calls);
  EXPECT_EQ((std::vector<std::pair<DWORD, DWORD>>{{2, 44}}), m_orchestrator.report.numbers)
      << "declined, without a check list";
}

}  // namespace
