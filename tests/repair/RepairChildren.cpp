/*
 * Starts real child processes for the tests and steers them through named events. A test creates
 * the signals, passes both event names on the child's command line, waits for ready, does its
 * checks and then sets release. The child's exit code is read through the process handle the
 * running child owns, and the command lines a copy was started with come from a file beside it.
 */
#include "RepairChildren.h"

#include "TestFiles.h"
#include "util/CommandLineBuilder.h"
#include "util/ProcessLaunch.h"
#include "util/TextConvert.h"

ChildSignals::ChildSignals(const wchar_t* tag) {
  const std::wstring base = std::wstring(L"vexo_test_") + tag + L"_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
                            std::to_wstring(GetTickCount64());
  m_readyName = base + L"_ready";
  m_releaseName = base + L"_release";
  // Manual reset and initially unset: once set, an event stays set, so a side that starts waiting
  // late still sees it.
  m_ready.reset(CreateEventW(nullptr, TRUE, FALSE, m_readyName.c_str()));
  m_release.reset(CreateEventW(nullptr, TRUE, FALSE, m_releaseName.c_str()));
}

RunningChild::~RunningChild() {
  if (m_process && WaitForSingleObject(m_process.get(), 0) == WAIT_TIMEOUT) {
    TerminateProcess(m_process.get(), 99);
    // Termination is asynchronous; until the process is gone its program file cannot be deleted or
    // replaced.
    WaitForSingleObject(m_process.get(), 5000);
  }
}

bool RunningChild::Start(const std::wstring& program, const std::wstring& arguments) {
  Brisa::CommandLineBuilder line;
  line.AppendQuoted(program);
  // The arguments go in unchanged, so the caller must quote any that contain spaces.
  if (!arguments.empty()) line.AppendRaw(arguments);
  Brisa::ProcessLaunchOptions options;
  Brisa::LaunchedProcess launched;
  if (!Brisa::LaunchProcess(program.c_str(), line.c_str(), options, &launched)) return false;
  m_id = launched.processId;
  m_process.reset(launched.ReleaseProcessHandle());
  return true;
}

DWORD RunningChild::Wait(DWORD timeoutMs) const {
  // A child that was never started gives the same value as one that is still running after the
  // timeout.
  if (!m_process || WaitForSingleObject(m_process.get(), timeoutMs) != WAIT_OBJECT_0) return 0xFFFFFFFF;
  DWORD code = 0xFFFFFFFF;
  GetExitCodeProcess(m_process.get(), &code);
  return code;
}

std::wstring TestChildPath() { return TestProgramDirectory() + L"repair_test_child.exe"; }

bool CopyTestChild(const std::wstring& path) { return CopyFileW(TestChildPath().c_str(), path.c_str(), FALSE) != FALSE; }

std::wstring StartsOf(const std::wstring& path) { return Brisa::Utf8ToWide(ReadFileBytes(path + L".starts")); }
