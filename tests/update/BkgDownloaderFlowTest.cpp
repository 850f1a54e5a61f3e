// The background-downloader flow on a scripted system: whether it looks for
// the downloader beside the launcher, asks it to leave, and waits on the
// orchestrator's timer for the period the update waits, without a real
// downloader or a real second of waiting.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ScriptedEnvironment.h"
#include "update/BkgDownloaderControl.h"
#include "update/BkgDownloaderFlow.h"
#include "util/FileOperator.h"

namespace {

using Brisa::BkgDownloaderFlow;
using UpdateTest::ScriptedEnvironment;

class ScriptedOrchestrator : public Brisa::BkgDownloaderObserver {
 public:
  bool timerAvailable = true;
  std::vector<std::wstring> calls;

  void OnBkgDownloaderCheck() override { calls.push_back(L"check"); }
  bool StartBkgWaitTimer(UINT periodMs) override {
    calls.push_back(L"start timer " + std::to_wstring(periodMs));
    return timerAvailable;
  }
  void StopBkgWaitTimer() override { calls.push_back(L"stop timer"); }
};

class BkgDownloaderFlowTest : public ::testing::Test {
 protected:
  static std::wstring ExeDirectory() { return Brisa::FileOperator<BkgDownloaderFlowTest>::GetExeDir(); }

  ScriptedEnvironment m_environment;
  ScriptedOrchestrator m_orchestrator;
  BkgDownloaderFlow m_flow{m_orchestrator, m_environment};
};

TEST_F(BkgDownloaderFlowTest, WithoutADownloaderTheUpdateGoesOnAtOnce) {
  EXPECT_EQ(1, m_flow.CheckBkgDownloader());
  EXPECT_EQ(std::vector<std::wstring>{ExeDirectory() + L"\\BackgroundDownloader.exe"}, m_environment.runningAsked);
  EXPECT_TRUE(m_environment.closed.empty());
  EXPECT_EQ(std::vector<std::wstring>{L"check"}, m_orchestrator.calls);
}

TEST_F(BkgDownloaderFlowTest, ARunningDownloaderIsAskedToLeaveAndTheUpdateWaitsThreeSeconds) {
  m_environment.bkgDownloaderRunning = true;
  EXPECT_EQ(0, m_flow.CheckBkgDownloader());
  EXPECT_EQ(std::vector<std::wstring>{ExeDirectory()}, m_environment.closed) << "the one beside the launcher";
  EXPECT_EQ((std::vector<std::wstring>{L"check", L"start timer 3000"}), m_orchestrator.calls);
  m_flow.OnWaitTimer();
  EXPECT_EQ(L"stop timer", m_orchestrator.calls.back());
  m_flow.StopWaiting();
  EXPECT_EQ(3u, m_orchestrator.calls.size()) << "the wait is over: nothing left to stop";
}

TEST_F(BkgDownloaderFlowTest, ASecondLookRestartsTheWaitAndStoppingEndsIt) {
  m_environment.bkgDownloaderRunning = true;
  EXPECT_EQ(0, m_flow.CheckBkgDownloader());
  EXPECT_EQ(0, m_flow.CheckBkgDownloader());
  m_flow.StopWaiting();
  EXPECT_EQ((std::vector<std::wstring>{L"check", L"start timer 3000", L"check", L"stop timer", L"start timer 3000",
                                       L"stop timer"}),
            m_orchestrator.calls);
}

TEST_F(BkgDownloaderFlowTest, WithoutATimerTheUpdateGoesOnAtOnce) {
  m_environment.bkgDownloaderRunning = true;
  m_orchestrator.timerAvailable = false;
  EXPECT_EQ(1, m_flow.CheckBkgDownloader());
  EXPECT_EQ(1u, m_environment.closed.size()) << "still asked to leave";
  m_flow.StopWaiting();
  EXPECT_EQ(L"start timer 3000", m_orchestrator.calls.back()) << "no timer to stop";
}

}  // namespace
