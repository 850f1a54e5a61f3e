// The background downloader control against real processes: the background
// downloader beside this program (which leaves on request, or ignores it, or
// has no window) and another program that publishes a window of the name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MessagePump.h"
#include "TestFiles.h"
#include "update/BkgDownloaderControl.h"
#include "util/ProcessLaunch.h"

namespace {

using Brisa::LaunchedProcess;

// Calls the control's static functions from this process, through an empty class that derives from
// the template with itself as argument, while real programs from the same folder run. Start
// launches a program and waits until it can be found; the cases then close it and judge by its
// process handle, its own log and the log of this process. StartDownloader must come before
// DownloaderLog, as it sets the path. The mutex name is shared by all these processes, so SetUp
// refuses to begin while one is left and TearDown ends what a case started.
struct Probe : Brisa::BkgDloaderhelper<Probe> {};

// The limit shows in the cases: the D: directory has exactly 30 characters and stays whole, the E:
// one has 31 and loses its first letter. The Program Files one has 39, so its first 9,
// "C:\Progra", go. An empty directory leaves the bare suffix.
TEST(BkgWindowName, FromTheDirectoryWithSeparatorsAsDollarsAndOnlyTheLast30Characters) {
  const struct {
    const wchar_t* directory;
    const wchar_t* name;
  } cases[] = {
      {L"C:\\Games\\Launcher", L"C:$Games$Launcher_VEXO_BKGDLOADER"},
      {L"C:/Games/Launcher", L"C:$Games$Launcher_VEXO_BKGDLOADER"},
      {L"C:\\Program Files\\Corvane Games\\Launcher", L"m Files$Corvane Games$Launcher_VEXO_BKGDLOADER"},
      {L"D:\\Exactly\\thirty\\characters\\x", L"D:$Exactly$thirty$characters$x_VEXO_BKGDLOADER"},
      {L"E:\\Exactly\\thirty\\characters\\xy", L":$Exactly$thirty$characters$xy_VEXO_BKGDLOADER"},
      {L"", L"_VEXO_BKGDLOADER"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << ToUtf8(c.directory));
    wchar_t name[520] = {};
    ASSERT_TRUE(Brisa::detail::MakeBkgWindowName(c.directory, name, 520));
    EXPECT_STREQ(name, c.name);
  }
  // "C:$Games" has 8 characters and the suffix 16, so with the terminator 25 are needed and 10
  // cannot do.
  wchar_t small[10] = {};
  EXPECT_FALSE(Brisa::detail::MakeBkgWindowName(L"C:\\Games", small, 10)) << "a cut name would name another window";
}

std::wstring ProgramDirectory() {
  std::wstring directory = TestProgramDirectory();
  // Drops the trailing separator, as the path functions of the control are given a directory
  // without one.
  directory.pop_back();
  return directory;
}

std::wstring DownloaderPath() { return TestProgramDirectory() + Brisa::kBkgDownloaderProgram; }

// A named mutex lives as long as some process holds a handle to it. The handle opened here is
// closed at once, so that asking does not itself keep the mutex alive.
bool MutexExists() {
  HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, Brisa::kBkgDownloaderMutex);
  if (mutex == nullptr) return false;
  CloseHandle(mutex);
  return true;
}

// Several windows may carry the same title, so the search goes on behind each one found until the
// owner is the wanted process. Null when that process has no such window.
HWND FindOwnWindow(DWORD processId) {
  wchar_t name[520] = {};
  Probe::MakeBkgWindowName(name, 520);
  for (HWND window = FindWindowW(L"static", name); window != nullptr;
       window = FindWindowExW(nullptr, window, L"static", name)) {
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == processId) return window;
  }
  return nullptr;
}

class BkgDownloaderControl : public testing::Test {
 protected:
  void SetUp() override {
    // Cases also check that a message is absent from the log, which lines from an earlier run
    // would spoil.
    RemoveStaleProcessLog();
    ASSERT_FALSE(MutexExists()) << "a background downloader of another test is still running";
  }

  void TearDown() override {
    for (LaunchedProcess& process : m_processes) {
      // Exit code 9 is used for this clean-up alone, so it cannot pass for the 0 of a downloader
      // that left on request.
      if (WaitForSingleObject(process.process.get(), 0) == WAIT_TIMEOUT) TerminateProcess(process.process.get(), 9);
      WaitForSingleObject(process.process.get(), 5000);
    }
  }

  // Starts a program of this folder and waits until it has published itself
  // (its window, or with --no-window its mutex).
  HANDLE Start(const std::wstring& program, const std::wstring& arguments, bool withWindow) {
    const std::wstring path = TestProgramDirectory() + program;
    const std::wstring commandLine = L"\"" + path + L"\" " + arguments;
    LaunchedProcess launched;
    Brisa::ProcessLaunchOptions options;
    if (!Brisa::LaunchProcess(path.c_str(), commandLine.c_str(), options, &launched)) return nullptr;
    // Id and handle are read before the move empties the local. The handle's value stays good
    // afterwards, since the moved object in m_processes still owns it.
    const DWORD processId = launched.processId;
    HANDLE process = launched.process.get();
    m_processes.push_back(std::move(launched));
    // The wait also ends when the process exits, so a program that fails at its start does not
    // cost the full 10 seconds.
    const bool published = PumpUntil(
        [&] {
          return WaitForSingleObject(process, 0) != WAIT_TIMEOUT ||
                 (withWindow ? FindOwnWindow(processId) != nullptr : MutexExists());
        },
        10000);
    // Null for a timeout as well as for an early exit. The process is in m_processes by now, so
    // TearDown deals with it in either case.
    if (!published || WaitForSingleObject(process, 0) != WAIT_TIMEOUT) return nullptr;
    // The handle is borrowed: m_processes closes it, and callers must not.
    return process;
  }

  HANDLE StartDownloader(const std::wstring& options, bool withWindow = true) {
    // The process id keeps two test programs running side by side apart. Within one program the
    // name is the same for each case, hence the delete before the start.
    m_downloaderLog = TestProgramDirectory() + L"bkg_" + std::to_wstring(GetCurrentProcessId()) + L".log";
    DeleteFileW(m_downloaderLog.c_str());
    return Start(Brisa::kBkgDownloaderProgram, L"--idle --log \"" + m_downloaderLog + L"\" " + options, withWindow);
  }

  std::string DownloaderLog() const { return ReadFileBytes(m_downloaderLog); }

  // CloseBkgDownloader, timed.
  BOOL Close(DWORD* elapsedMs) {
    const ULONGLONG start = GetTickCount64();
    const BOOL answer = Probe::CloseBkgDownloader();
    *elapsedMs = static_cast<DWORD>(GetTickCount64() - start);
    return answer;
  }

  std::vector<LaunchedProcess> m_processes;
  std::wstring m_downloaderLog;
};

TEST_F(BkgDownloaderControl, NothingRunningAnswersOneAtOnce) {
  EXPECT_FALSE(Probe::IsProcessRunningByPath(DownloaderPath().c_str()));
  DWORD elapsed = 0;
  // TRUE says that no downloader is left, not that one was ended.
  EXPECT_TRUE(Close(&elapsed));
  // The full five polls of 300 ms would take 1500 ms, so staying below 1000 shows that they were
  // not waited out.
  EXPECT_LT(elapsed, 1000u) << "no polls without a downloader";
  const std::string log = ThisProcessLogText();
  EXPECT_NE(log.find("BkgDownload Process "), std::string::npos) << log;
  EXPECT_NE(log.find("backgrounddownloader.exe exit success!"), std::string::npos) << log;
}

TEST_F(BkgDownloaderControl, DownloaderLeavesOnRequestWithinASecond) {
  HANDLE process = StartDownloader(L"");
  ASSERT_NE(process, nullptr);
  EXPECT_TRUE(Probe::IsProcessRunningByPath(DownloaderPath().c_str()));

  DWORD elapsed = 0;
  EXPECT_TRUE(Close(&elapsed));
  // With a wait of 0 the process must have ended by the time the close returned, not some time
  // later.
  ASSERT_EQ(WaitForSingleObject(process, 0), WAIT_OBJECT_0) << "still running after the close";
  DWORD exitCode = 1;
  GetExitCodeProcess(process, &exitCode);
  EXPECT_EQ(exitCode, 0u);
  EXPECT_LT(elapsed, 1000u);
  EXPECT_NE(DownloaderLog().find("left on request"), std::string::npos) << DownloaderLog();
  const std::string log = ThisProcessLogText();
  // Exit code 0, the downloader's own line and the absence of this message together tell leaving
  // on request from being terminated.
  EXPECT_EQ(log.find("Terminate Process"), std::string::npos) << log;
  EXPECT_NE(log.find("exit success!"), std::string::npos) << log;
  EXPECT_FALSE(Probe::IsProcessRunningByPath(DownloaderPath().c_str()));
}

TEST_F(BkgDownloaderControl, DownloaderIgnoringTheRequestIsTerminatedAfterItsPolls) {
  HANDLE process = StartDownloader(L"--ignore-exit-request");
  ASSERT_NE(process, nullptr);

  DWORD elapsed = 0;
  EXPECT_TRUE(Close(&elapsed));
  ASSERT_EQ(WaitForSingleObject(process, 2000), WAIT_OBJECT_0);
  // Asked first, then given its five polls of 300 ms.
  EXPECT_NE(DownloaderLog().find("exit request ignored"), std::string::npos) << DownloaderLog();
  // Five polls of 300 ms make 1500 ms; 100 ms are allowed for the coarseness of the timers.
  EXPECT_GE(elapsed, 1400u);
  EXPECT_LT(elapsed, 5000u);
  const std::string log = ThisProcessLogText();
  EXPECT_NE(log.find("backgrounddownloader.exe Success!LastErrorCode = "), std::string::npos) << log;
  EXPECT_NE(log.find("exit success!"), std::string::npos) << log;
}

TEST_F(BkgDownloaderControl, DownloaderWithoutWindowIsFoundByItsPath) {
  // With false, Start waits for the mutex. It would otherwise wait for a window that this
  // downloader does not create, and fail.
  HANDLE process = StartDownloader(L"--no-window", false);
  ASSERT_NE(process, nullptr);

  DWORD elapsed = 0;
  EXPECT_TRUE(Close(&elapsed));
  EXPECT_EQ(WaitForSingleObject(process, 2000), WAIT_OBJECT_0);
  const std::string log = ThisProcessLogText();
  EXPECT_NE(log.find("Terminate Process "), std::string::npos) << log;
  // The system closes a process's handles when it ends, and the mutex goes with its last handle.
  EXPECT_FALSE(MutexExists());
}

TEST_F(BkgDownloaderControl, AnotherProgramsWindowWithTheNameIsLeftAlone) {
  // It runs from the same folder, so its window has exactly the title the control looks for. What
  // tells it from the downloader is the path of its program.
  HANDLE impostor = Start(L"bkg_impostor.exe", L"", true);
  ASSERT_NE(impostor, nullptr);

  DWORD elapsed = 0;
  EXPECT_TRUE(Close(&elapsed));
  PumpFor(200);  // time for a wrongly posted request to arrive
  // WAIT_TIMEOUT means still running. Had the exit request reached it, it would have ended itself
  // with code 77.
  EXPECT_EQ(WaitForSingleObject(impostor, 0), WAIT_TIMEOUT) << "the other program was asked to leave or ended";
  EXPECT_EQ(ThisProcessLogText().find("Terminate Process"), std::string::npos);
}

TEST_F(BkgDownloaderControl, StillActiveOnlyForARunningProcess) {
  EXPECT_FALSE(Probe::IsProcessStillActive(nullptr));
  HANDLE process = StartDownloader(L"");
  ASSERT_NE(process, nullptr);
  EXPECT_TRUE(Probe::IsProcessStillActive(process));
  TerminateProcess(process, 5);
  // Termination is asynchronous; without the wait the next check could still find the process
  // active.
  WaitForSingleObject(process, 5000);
  EXPECT_FALSE(Probe::IsProcessStillActive(process));
  const std::string log = ThisProcessLogText();
  EXPECT_NE(log.find("Success!ExitCode 5"), std::string::npos) << log;
}

TEST_F(BkgDownloaderControl, FindsTheProcessByItsNormalisedPathOnly) {
  HANDLE process = StartDownloader(L"");
  ASSERT_NE(process, nullptr);
  wchar_t path[520] = {};
  ASSERT_TRUE(Brisa::detail::MakeBkgDownloaderPath(ProgramDirectory().c_str(), path, 520));
  HANDLE found = Probe::FindProcessByNormalizedPath(path);
  ASSERT_NE(found, nullptr);
  // The search returns a handle of its own, which the caller closes. Two handles to one process
  // may differ in value, so the process ids are compared.
  EXPECT_EQ(GetProcessId(found), GetProcessId(process));
  CloseHandle(found);
  // The same file name in another folder is no match.
  EXPECT_EQ(Probe::FindProcessByNormalizedPath(L"c:\\elsewhere\\backgrounddownloader.exe"), nullptr);
}

}  // namespace
