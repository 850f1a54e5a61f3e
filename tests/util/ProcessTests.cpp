// The process helpers against a real second process (proc_helper.exe, copied
// into the case's own folder so that parallel cases never see each other's).
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "module/Module.h"
#include "util/EmptyClass.h"
#include "util/CommandLineBuilder.h"
#include "util/PathFunctions.h"
#include "util/ProcessLaunch.h"
#include "util/ProcessHelp.h"
#include "util/ScopedHandle.h"

namespace {

// Runs the process helpers against a real second process and against records in named shared
// memory. Probe gives the ProcessHelp template a concrete class through which its functions can be
// called. ProcessTest copies the helper program into the case's folder, Start() launches it and
// hands its handle to process_, and TearDown ends whatever process_ still holds. The InstallerTip
// cases publish a record by name and read it back without starting anything. The launch cases
// start the helper through LaunchProcess and, where arguments matter, compare the report it wrote.
class Probe : public Brisa::ProcessHelp<Probe> {};

// The trace hook is a plain function and cannot carry the case's vector, so it reaches it through
// this pointer. The vector is local to the case, so the hook has to be removed before the case
// ends.
std::vector<std::wstring>* g_traces;
void CollectTrace(const wchar_t* line) { g_traces->push_back(line); }

std::wstring ToUpper(std::wstring text) {
  CharUpperBuffW(&text[0], static_cast<DWORD>(text.size()));
  return text;
}

std::wstring WithForwardSlashes(const std::wstring& text) { return Brisa::ReplaceSeparators(text, L'/'); }

// Publishes an installer record under the name the module reads.
class InstallerRecord {
 public:
  // Any failure leaves published_ false and returns early, so a case has to check published()
  // before relying on the record.
  InstallerRecord(DWORD processId, const std::string& content, DWORD size) {
    char name[64];
    // The process id appears twice, in upper-case hex and in decimal: 255 gives FF_255. The reader
    // has to build exactly the same name.
    snprintf(name, sizeof(name), "Global\\CORVINSTIP_%X_%lu", static_cast<unsigned>(processId),
             static_cast<unsigned long>(processId));
    // INVALID_HANDLE_VALUE asks for memory backed by the paging file instead of a disk file. It
    // disappears with its last handle, so the record lasts only as long as this object.
    mapping_.reset(CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, size, name));
    if (!mapping_.valid()) return;
    void* view = MapViewOfFile(mapping_.get(), FILE_MAP_WRITE, 0, 0, size);
    if (view == nullptr) return;
    // Copies the terminator as well, capped at the mapping size: "short" takes 6 bytes of 16.
    memcpy(view, content.c_str(), std::min<size_t>(content.size() + 1, size));
    // Only this view goes; the content stays while mapping_ is open.
    UnmapViewOfFile(view);
    published_ = true;
  }
  bool published() const { return published_; }

 private:
  Brisa::ScopedHandle mapping_;
  bool published_ = false;
};

class ProcessTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp_.valid());
    helper_ = temp_.Child(L"VexoHelper.exe");
    const std::wstring source = std::wstring(Brisa::EmptyClass::GetExeDir()) + L"\\proc_helper.exe";
    ASSERT_TRUE(CopyFileW(source.c_str(), helper_.c_str(), FALSE)) << "proc_helper.exe next to the tests";
  }
  // The helper runs from a file inside temp_, and Windows does not delete the file of a running
  // program. Termination finishes asynchronously, so the wait is needed before the folder is
  // cleaned up.
  void TearDown() override {
    if (process_.valid()) {
      TerminateProcess(process_.get(), 0);
      WaitForSingleObject(process_.get(), 5000);
    }
  }

  // Starts the helper and waits until it runs; flags as for CreateProcessW.
  void Start(const std::wstring& exe, DWORD flags = 0) {
    wchar_t eventName[64];
    // Process id and tick count keep the event name apart from those of test processes running at
    // the same time.
    _snwprintf(eventName, 63, L"Local\\vexo_helper_ready_%lu_%lu", GetCurrentProcessId(), GetTickCount());
    // _snwprintf writes no terminator when the text fills the whole count.
    eventName[63] = L'\0';
    // Created before the process starts, so the helper finds it at once. It is manual-reset, so a
    // signal given before the wait begins is not lost.
    Brisa::ScopedHandle ready(CreateEventW(nullptr, TRUE, FALSE, eventName));
    ASSERT_TRUE(ready.valid());
    std::wstring commandLine =
        L"\"" + exe + L"\" wait " + eventName + L" " + std::to_wstring(GetCurrentProcessId());
    STARTUPINFOW startup = {sizeof(startup)};
    PROCESS_INFORMATION info = {};
    // CreateProcessW may write to the command-line buffer, so it gets the string's own storage and
    // not a constant.
    ASSERT_TRUE(CreateProcessW(exe.c_str(), &commandLine[0], nullptr, nullptr, FALSE, flags, nullptr, nullptr,
                               &startup, &info));
    CloseHandle(info.hThread);
    process_.reset(info.hProcess);
    processId_ = info.dwProcessId;
    // A suspended helper runs no code and cannot signal the event; waiting for it would use up the
    // full 20 seconds and fail.
    if ((flags & CREATE_SUSPENDED) == 0) {
      ASSERT_EQ(WaitForSingleObject(ready.get(), 20000), WAIT_OBJECT_0);
    }
  }

  void Stop() {
    ASSERT_TRUE(TerminateProcess(process_.get(), 7));
    // TerminateProcess returns before the process has ended. Without the wait, a lookup right
    // after Stop() could still find it.
    ASSERT_EQ(WaitForSingleObject(process_.get(), 10000), WAIT_OBJECT_0);
    process_.reset();
  }

  TempDirectory temp_;
  std::wstring helper_;
  Brisa::ScopedHandle process_;
  DWORD processId_ = 0;
};

TEST_F(ProcessTest, FindProcessByPathFindsTheRunningHelper) {
  Start(helper_);
  // The same file in three spellings: letter case and slash direction must not matter.
  for (const std::wstring& path : {helper_, ToUpper(helper_), WithForwardSlashes(helper_)}) {
    SCOPED_TRACE(path);
    Brisa::ScopedHandle found(Probe::FindProcessByPath(path.c_str()));
    ASSERT_TRUE(found.valid());
    EXPECT_EQ(GetProcessId(found.get()), processId_);
  }
  // The handle comes with terminate and synchronise access.
  Brisa::ScopedHandle found(Probe::FindProcessByPath(helper_.c_str()));
  ASSERT_TRUE(found.valid());
  // Uses the handle that was found, not process_, so it fails if the lookup opened the process
  // with too few rights. Exit code 9 below confirms that this call ended it.
  ASSERT_TRUE(TerminateProcess(found.get(), 9));
  ASSERT_EQ(WaitForSingleObject(found.get(), 10000), WAIT_OBJECT_0);
  DWORD exitCode = 0;
  GetExitCodeProcess(found.get(), &exitCode);
  EXPECT_EQ(exitCode, 9u);
  process_.reset();
  // found still keeps the ended process object open, yet the lookup no longer reports it.
  EXPECT_EQ(Probe::FindProcessByPath(helper_.c_str()), nullptr);
}

TEST_F(ProcessTest, SameFileNameInAnotherFolderIsNotTheProcess) {
  // Same file name, but this copy is never started, so a match on the name alone would give a
  // wrong hit.
  const std::wstring twin = temp_.Child(L"other\\VexoHelper.exe");
  ASSERT_EQ(Brisa::CreateDirectories(temp_.Child(L"other")), 1);
  ASSERT_TRUE(CopyFileW(helper_.c_str(), twin.c_str(), FALSE));
  Start(helper_);
  EXPECT_EQ(Probe::FindProcessByPath(twin.c_str()), nullptr);
  EXPECT_EQ(Probe::CheckProcessIsRuningByName_AddShell(twin.c_str()), 0);
  EXPECT_EQ(Probe::FindProcessByPath(nullptr), nullptr);
}

TEST_F(ProcessTest, CheckByNameSeesTheHelperAndTraces) {
  std::vector<std::wstring> traces;
  g_traces = &traces;
  Brisa::SetModuleTraceHook(CollectTrace);
  Start(helper_);
  EXPECT_EQ(Probe::CheckProcessIsRuningByName_AddShell(WithForwardSlashes(ToUpper(helper_)).c_str()), 1);
  Stop();
  EXPECT_EQ(Probe::CheckProcessIsRuningByName_AddShell(helper_.c_str()), 0);
  EXPECT_EQ(Probe::CheckProcessIsRuningByName_AddShell(nullptr), 0);
  // Removed before traces goes out of scope, since the hook writes through g_traces.
  Brisa::SetModuleTraceHook(nullptr);

  const std::wstring shown = WithForwardSlashes(ToUpper(helper_));
  // A call with a path traces two lines, one on entry and one with the result; a null path traces
  // only the result. The path appears as the caller wrote it, not in a normalised form.
  const std::vector<std::wstring> expected = {
      L"CheckProcessIsRuningByName_AddShell " + shown,
      L"CheckProcessIsRuningByName_AddShell " + shown + L", return 1",
      L"CheckProcessIsRuningByName_AddShell " + helper_,
      L"CheckProcessIsRuningByName_AddShell " + helper_ + L", return 0",
      L"CheckProcessIsRuningByName_AddShell (null), return 0",
  };
  EXPECT_EQ(traces, expected);
}

TEST_F(ProcessTest, CheckByNameFallsBackToTheInstallerRecord) {
  // A process created suspended has no readable module list yet, like an
  // installer shell; the path it publishes is used instead.
  Start(helper_, CREATE_SUSPENDED);
  // Differs from the helper's real path, so an answer of 1 can only come from the record.
  const std::string published = "C:\\Setup\\Folder\\VexoHelper.exe";
  // The text needs far fewer than 520 bytes, but a reader that asks for more than the mapping
  // holds gets nothing.
  InstallerRecord record(processId_, published, 520);
  ASSERT_TRUE(record.published());
  EXPECT_EQ(Probe::CheckProcessIsRuningByName_AddShell(L"c:/setup/FOLDER/vexohelper.exe"), 1);
  // The record is compared by full path too, not by file name.
  EXPECT_EQ(Probe::CheckProcessIsRuningByName_AddShell(L"C:\\Setup\\Other\\VexoHelper.exe"), 0);
}

TEST_F(ProcessTest, DevicePathToDosPath) {
  const std::wstring drive = temp_.path().substr(0, 2);  // e.g. "C:"
  wchar_t device[MAX_PATH];
  // Asks Windows for the device name behind the drive letter, so the table works on whichever
  // volume holds the temporary folder.
  ASSERT_NE(QueryDosDeviceW(drive.c_str(), device, MAX_PATH), 0u);
  const std::wstring devicePath = std::wstring(device) + L"\\dir\\f.txt";
  struct Case {
    std::wstring devicePath;
    // Counts the result with its terminator, not the longer input: two characters for the drive
    // plus ten for "\dir\f.txt" make 12, so 13 is enough and 12 is refused.
    size_t capacity;
    BOOL answer;
    // Empty on failure although the buffer started as "stale", so the output is cleared. In the
    // upper-case row only the device part is replaced; the rest keeps the caller's letters.
    std::wstring expected;
  } cases[] = {
      {devicePath, MAX_PATH, 1, drive + L"\\dir\\f.txt"},
      {ToUpper(devicePath), MAX_PATH, 1, drive + ToUpper(L"\\dir\\f.txt")},
      {devicePath, 13, 1, drive + L"\\dir\\f.txt"},
      {devicePath, 12, 0, L""},  // would not fit
      {L"\\Device\\NoSuchDevice\\x", MAX_PATH, 0, L""},
      {std::wstring(device) + L"99\\x", MAX_PATH, 0, L""},  // a longer device name is another device
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.devicePath << " cap " << c.capacity);
    wchar_t output[MAX_PATH];
    wcscpy(output, L"stale");
    EXPECT_EQ(Probe::DevicePathToDosPath(c.devicePath.c_str(), output, c.capacity), c.answer);
    EXPECT_EQ(std::wstring(output), c.expected);
  }
}

TEST(InstallerTip, ReadsTheRecordPublishedForTheProcess) {
  // The name for process 1234 is "Global\CORVINSTIP_4D2_1234".
  Brisa::ScopedHandle mapping(
      CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, "Global\\CORVINSTIP_4D2_1234"));
  ASSERT_TRUE(mapping.valid());
  void* view = MapViewOfFile(mapping.get(), FILE_MAP_WRITE, 0, 0, 0);
  ASSERT_NE(view, nullptr);
  strcpy(static_cast<char*>(view), "C:\\Setup\\setup.exe");
  UnmapViewOfFile(view);

  char record[520];
  // Filled with non-zero bytes, so the string check passes only if the terminator comes from the
  // record.
  memset(record, 'x', sizeof(record));
  EXPECT_EQ(Probe::ReadInstallerTip(1234, record, sizeof(record)), 1);
  EXPECT_STREQ(record, "C:\\Setup\\setup.exe");

  EXPECT_EQ(Probe::ReadInstallerTip(1235, record, sizeof(record)), 0);
  EXPECT_EQ(Probe::ReadInstallerTip(1234, nullptr, sizeof(record)), 0);
}

TEST(InstallerTip, ARecordSmallerThanAskedIsNotRead) {
  const DWORD processId = GetCurrentProcessId();
  InstallerRecord record(processId, "short", 16);
  ASSERT_TRUE(record.published());
  // Windows maps shared memory in whole pages, so a request slightly above 16 bytes could still
  // succeed; 64 KB is well beyond the single page.
  std::vector<char> output(64 * 1024, 'x');
  EXPECT_EQ(Probe::ReadInstallerTip(processId, output.data(), static_cast<DWORD>(output.size())), 0);
  // Asking for exactly the published size is allowed.
  EXPECT_EQ(Probe::ReadInstallerTip(processId, output.data(), 16), 1);
  EXPECT_STREQ(output.data(), "short");
}

// The lines proc_helper's "report" mode wrote: its directory, then its arguments.
std::vector<std::wstring> ReadReport(const std::wstring& path) {
  const std::string bytes = ReadFileBytes(path);
  // The file holds raw wide characters, so the byte count is halved on Windows before copying.
  std::wstring text(bytes.size() / sizeof(wchar_t), L'\0');
  if (!text.empty()) memcpy(&text[0], bytes.data(), text.size() * sizeof(wchar_t));
  std::vector<std::wstring> lines;
  size_t start = 0;
  // Every line has to end in a newline; text after the last one is dropped. Empty lines are kept,
  // which the empty argument in the launch case depends on.
  for (size_t end; (end = text.find(L'\n', start)) != std::wstring::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

TEST_F(ProcessTest, LaunchProcessPassesTheCommandLineAsTheRuntimeSplitsIt) {
  // Values that are easily damaged in a command line: an empty one vanishes without quotes, a
  // space splits, and a backslash before a quote changes its meaning. "C:\dir\" is such a case,
  // since its last backslash would escape the closing quote.
  const std::vector<std::wstring> values = {L"", L"two words", L"a\"b", L"C:\\dir\\", L"\\\\\"", L"-s"};
  const std::wstring report = temp_.Child(L"report.txt");
  Brisa::CommandLineBuilder builder;
  builder.AppendQuoted(helper_).AppendRaw(L"report").AppendQuoted(report);
  for (const std::wstring& value : values) builder.AppendQuoted(value);

  const std::wstring workFolder = temp_.Child(L"work dir");
  ASSERT_TRUE(CreateDirectoryW(workFolder.c_str(), nullptr));
  Brisa::ProcessLaunchOptions options;
  // Points into workFolder, so that string has to stay alive and unchanged until the launch.
  options.workingDirectory = workFolder.c_str();
  Brisa::LaunchedProcess launched;
  ASSERT_TRUE(Brisa::LaunchProcess(helper_.c_str(), builder.c_str(), options, &launched)) << GetLastError();
  ASSERT_TRUE(launched.process.valid());
  ASSERT_TRUE(launched.thread.valid());
  EXPECT_EQ(GetProcessId(launched.process.get()), launched.processId);
  EXPECT_EQ(GetThreadId(launched.thread.get()), launched.threadId);
  // The report is complete only once the helper has ended, so reading it earlier could give part
  // of the lines.
  ASSERT_EQ(WaitForSingleObject(launched.process.get(), 20000), WAIT_OBJECT_0);
  DWORD exitCode = 1;
  GetExitCodeProcess(launched.process.get(), &exitCode);
  ASSERT_EQ(exitCode, 0u);

  std::vector<std::wstring> expected = {workFolder};
  expected.insert(expected.end(), values.begin(), values.end());
  EXPECT_EQ(ReadReport(report), expected);
}

TEST_F(ProcessTest, LaunchProcessKeepsAReleasedHandleOpen) {
  const std::wstring report = temp_.Child(L"report.txt");
  const std::wstring commandLine = Brisa::QuoteCommandLineValue(helper_) + L" report " + report;
  Brisa::LaunchedProcess launched;
  ASSERT_TRUE(Brisa::LaunchProcess(helper_.c_str(), commandLine.c_str(), {}, &launched));
  // Ownership passes to kept and launched.process is left empty, so the assignment below cannot
  // close the handle.
  Brisa::ScopedHandle kept(launched.ReleaseProcessHandle());
  launched = Brisa::LaunchedProcess();  // closes the thread handle only
  // Waiting on a closed handle would fail, so this shows that the process handle survived.
  ASSERT_EQ(WaitForSingleObject(kept.get(), 20000), WAIT_OBJECT_0);
  EXPECT_FALSE(launched.process.valid());
}

TEST_F(ProcessTest, LaunchProcessRefusesWhatIsNotAFullPathAndKeepsTheError) {
  struct Case {
    std::wstring program;
    // Anything but a full path is refused with ERROR_BAD_PATHNAME, even when such a file exists. A
    // full path to a missing file gets ERROR_FILE_NOT_FOUND.
    DWORD error;
  } cases[] = {
      {L"VexoHelper.exe", ERROR_BAD_PATHNAME},  // never searched in the current folder or on PATH
      {L"cmd.exe", ERROR_BAD_PATHNAME},
      {L"\\windows\\system32\\cmd.exe", ERROR_BAD_PATHNAME},  // drive-relative
      {L"", ERROR_BAD_PATHNAME},
      {temp_.Child(L"missing.exe"), ERROR_FILE_NOT_FOUND},
  };
  // The helper's own folder is current: a search would find it there.
  wchar_t former[MAX_PATH + 1] = {};
  // The current folder belongs to the whole process, so it is saved here and put back at the end.
  // Windows also does not remove a folder that is some process's current one, which would keep
  // temp_ from being deleted.
  GetCurrentDirectoryW(MAX_PATH, former);
  ASSERT_TRUE(SetCurrentDirectoryW(temp_.path().c_str()));
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "[" << c.program << "]");
    Brisa::LaunchedProcess launched;
    // Cleared for each row, so an error left by an earlier row cannot satisfy the check.
    SetLastError(0);
    EXPECT_FALSE(Brisa::LaunchProcess(c.program.c_str(), L"x", {}, &launched));
    EXPECT_EQ(GetLastError(), c.error);
    EXPECT_FALSE(launched.process.valid());
    EXPECT_FALSE(launched.thread.valid());
    EXPECT_EQ(launched.processId, 0u);
  }
  // A null program fails cleanly even when there is no result object to fill.
  EXPECT_FALSE(Brisa::LaunchProcess(nullptr, nullptr, {}, nullptr));
  SetCurrentDirectoryW(former);
}

}  // namespace
