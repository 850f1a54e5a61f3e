// The update component's hand-over of a task record, as the version updater
// makes it: the listener's proceed flag, the background downloader check
// against a real background downloader beside this program with the 3 s wait,
// the freshness proxy notice, and for game id 10 the freshness check first.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "DemoGame.h"
#include "FreshUiSample.h"
#include "HttpServer.h"
#include "MessagePump.h"
#include "TestFiles.h"
#include "vexo/HostObjectSlots.h"
#include "vexo/FreshUiNotice.h"
#include "update/Update.h"
#include "util/ProcessLaunch.h"

namespace {

using Brisa::CUpdate;

// Id of the record that the update component sends once the flow goes on. The tests count it to
// tell whether and when the wait ended.
constexpr DWORD kProceedEvent = 0x10000108;

// Stands in for the message channel and keeps only the leading DWORD of each record, which is
// where the id sits. The order of arrival is preserved in events.
class RecordingChannel : public Brisa::IMessageChannel {
 public:
  int SendRecord(const void* record, DWORD size) override {
    DWORD id = 0;
    // The size check keeps the copy inside the record, so a record shorter than four bytes is
    // stored as id 0 instead of being read past its end. Copying also avoids assuming that the
    // record is aligned for a DWORD.
    if (size >= sizeof(id)) memcpy(&id, record, sizeof(id));
    events.push_back(id);
    return 1;
  }
  int Count(DWORD id) const {
    int count = 0;
    for (DWORD event : events) count += event == id ? 1 : 0;
    return count;
  }
  std::vector<DWORD> events;
};

class RecordingListener : public Brisa::UpdateListenerSlots {
 public:
  // The proceed flag is written only to clear it. Otherwise it keeps the caller's value, so the
  // tests that go on also prove that the component presets it to proceed.
  void OnTaskRecordReady(const Brisa::UpdateTaskRecord* record, DWORD* proceed) override {
    ++taskRecords;
    if (stopTheFlow) *proceed = 0;
  }

  bool stopTheFlow = false;
  int taskRecords = 0;
};

// The configuration data of a version: the freshness texts 1 and 12, no rows.
class ConfigData : public Brisa::IUpdateConfigData, public Brisa::IUpdateConfigTable {
 public:
  ConfigData(std::wstring text1, std::wstring text12) : m_text1(std::move(text1)), m_text12(std::move(text12)) {}
  void DataReserved0() override {}
  void DataReserved1() override {}
  void DataReserved2() override {}
  void DataReserved3() override {}
  void DataReserved4() override {}
  void DataReserved5() override {}
  void DataReserved6() override {}
  // One object serves as both the data and its table, and Release does nothing, so the object on
  // the test's stack must stay alive while the component uses either interface.
  IUpdateConfigTable* GetTable() override { return this; }
  void TableReserved0() override {}
  void TableReserved1() override {}
  void TableReserved2() override {}
  // Each number reads successfully as 0, so no number setting can steer the flow under test.
  BOOL GetNumber(DWORD, DWORD* value) override {
    *value = 0;
    return TRUE;
  }
  void TableReserved4() override {}
  BOOL GetText(DWORD valueId, wchar_t* out, DWORD* capacity) override {
    // Ids other than 1 and 12 succeed with an empty text, which the component sees as present but
    // blank, not as a failed read.
    const std::wstring& text = valueId == 1 ? m_text1 : valueId == 12 ? m_text12 : m_empty;
    // The capacity has to hold the terminating zero too: a digest of 32 characters needs a
    // capacity of at least 33 and is refused at 32. Nothing is written on refusal.
    if (text.size() >= *capacity) return FALSE;
    wcscpy(out, text.c_str());
    return TRUE;
  }
  void TableReserved6() override {}
  void TableReserved7() override {}
  void TableReserved8() override {}
  BOOL GetTextAt(DWORD, DWORD, wchar_t*, DWORD*) override { return FALSE; }
  void Release() override {}
  void TableReserved11() override {}
  DWORD GetCount() override { return 0; }

 private:
  std::wstring m_text1, m_text12, m_empty;
};

// The host's interface window that the freshness proxy notices.
class NoticeWindow {
 public:
  // The title carries this process's id, so the window belongs to this run and not to another test
  // process running at the same time. The count of 63 leaves the last element of the zeroed array
  // as terminator.
  NoticeWindow() {
    wchar_t title[64] = {};
    _snwprintf(title, 63, Brisa::kFreshUiHostWindowFormat, static_cast<unsigned>(GetCurrentProcessId()));
    m_window = CreateWindowExW(0, L"static", title, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    // The object pointer is stored before the window procedure is replaced, because Proc
    // dereferences it without a null check as soon as a reload message arrives.
    SetWindowLongPtrW(m_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetWindowLongPtrW(m_window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Proc));
  }
  ~NoticeWindow() { DestroyWindow(m_window); }
  int notices = 0;

 private:
  static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == Brisa::kFreshUiReloadMessage)
      ++reinterpret_cast<NoticeWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA))->notices;
    return DefWindowProcW(window, message, wParam, lParam);
  }
  HWND m_window = nullptr;
};

// Plays the version updater's side against a real CUpdate. The channel and listener are members of
// the fixture because the component holds plain pointers to them, so TearDown releases the
// component before they are destroyed.
class TaskRecordHandOver : public testing::Test {
 protected:
  void SetUp() override {
    RemoveStaleProcessLog();
    ASSERT_TRUE(m_temp.valid());
    m_game = m_temp / L"Game";
    CreateDirectoryW(m_game.c_str(), nullptr);
    m_component = CUpdate::Create();
    ASSERT_NE(m_component, nullptr);
    Update()->SetMessageChannel(&m_channel);
    Update()->SetUpdateListener(&m_listener);
  }
  // Runs even when SetUp stopped at a failed assertion, hence the checks for a null component and
  // an invalid process handle.
  void TearDown() override {
    if (m_component != nullptr) m_component->Release(FALSE);
    if (m_downloader.process.valid()) {
      if (WaitForSingleObject(m_downloader.process.get(), 0) == WAIT_TIMEOUT)
        TerminateProcess(m_downloader.process.get(), 9);
      // Waiting for the process to be gone matters because its mutex has a fixed name: a
      // downloader still exiting would be found by the next test as a running one.
      WaitForSingleObject(m_downloader.process.get(), 5000);
    }
  }

  // static_cast makes no check at run time. It holds here because SetUp takes the component from
  // CUpdate::Create and from nowhere else.
  CUpdate* Update() const { return static_cast<CUpdate*>(static_cast<Brisa::IUpdateComponent*>(m_component)); }
  Brisa::IVersionUpdaterEvent* UpdaterSink() const { return Update(); }

  // The version updater's hand-over.
  void HandOverTaskRecord() {
    // The record lives only for the duration of the call, although the flow may continue for
    // seconds afterwards from the message pump. The component therefore cannot depend on this
    // memory later.
    auto record = std::make_unique<Brisa::UpdateTaskRecord>();
    memset(record.get(), 0, sizeof(*record));
    UpdaterSink()->OnTaskRecord(record.get());
  }

  // Returns only once the downloader's mutex exists, or false after 10 s. Handing over the record
  // earlier would let the component find no downloader and go on at once, which would test the
  // wrong path.
  bool StartDownloader(const std::wstring& options) {
    const std::wstring path = TestProgramDirectory() + Brisa::kBkgDownloaderProgram;
    // The program path is quoted because the directory of the test program may contain blanks.
    const std::wstring commandLine = L"\"" + path + L"\" --idle " + options;
    Brisa::ProcessLaunchOptions launch;
    if (!Brisa::LaunchProcess(path.c_str(), commandLine.c_str(), launch, &m_downloader)) return false;
    return PumpUntil(
        [&] {
          // The handle is closed as soon as it has been opened. Keeping it would hold the mutex in
          // existence after the downloader has left, and the component would still see one
          // running.
          HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, Brisa::kBkgDownloaderMutex);
          if (mutex != nullptr) CloseHandle(mutex);
          return mutex != nullptr;
        },
        10000);
  }

  TempDirectory m_temp;
  std::wstring m_game;
  RecordingChannel m_channel;
  RecordingListener m_listener;
  Brisa::IComponent* m_component = nullptr;
  Brisa::LaunchedProcess m_downloader;
};

// The proceed count is read before any message is pumped, so it can only be 1 if the flow finished
// inside the call. The notice is waited for separately because it reaches the window through the
// pump.
TEST_F(TaskRecordHandOver, WithoutBackgroundDownloaderTheUpdateGoesOnAtOnce) {
  NoticeWindow ui;
  ASSERT_TRUE(Update()->InitWithGame(nullptr, m_game.c_str(), 7, 0));
  HandOverTaskRecord();
  EXPECT_EQ(m_listener.taskRecords, 1);
  EXPECT_EQ(m_channel.Count(kProceedEvent), 1) << "went on inside the hand-over";
  ASSERT_TRUE(PumpUntil([&] { return ui.notices == 1; }, 2000)) << "the freshness proxy was told";
}

TEST_F(TaskRecordHandOver, ListenerClearingTheProceedFlagStopsTheFlow) {
  ASSERT_TRUE(StartDownloader(L""));
  m_listener.stopTheFlow = true;
  ASSERT_TRUE(Update()->InitWithGame(nullptr, m_game.c_str(), 7, 0));
  HandOverTaskRecord();
  PumpFor(300);  // a quiet spell: nothing may go on
  EXPECT_EQ(m_listener.taskRecords, 1);
  EXPECT_EQ(m_channel.Count(kProceedEvent), 0);
  EXPECT_EQ(WaitForSingleObject(m_downloader.process.get(), 0), WAIT_TIMEOUT) << "the downloader was not asked";
}

TEST_F(TaskRecordHandOver, RunningDownloaderIsAskedToLeaveAndTheUpdateGoesOnAfterTheWait) {
  ASSERT_TRUE(StartDownloader(L""));
  ASSERT_TRUE(Update()->InitWithGame(nullptr, m_game.c_str(), 7, 0));
  HandOverTaskRecord();
  EXPECT_EQ(WaitForSingleObject(m_downloader.process.get(), 0), WAIT_OBJECT_0) << "left during the close";
  EXPECT_EQ(m_channel.Count(kProceedEvent), 0) << "the update waits for the timer";
  // The wait's period is the flow's (BkgDownloaderFlowTest); here the timer ends it.
  ASSERT_TRUE(PumpUntil([&] { return m_channel.Count(kProceedEvent) == 1; }, 6000));
  EXPECT_NE(ThisProcessLogText().find("exit success!"), std::string::npos);
}

TEST_F(TaskRecordHandOver, ReleasedWhileWaitingGoesNoFurther) {
  ASSERT_TRUE(StartDownloader(L""));
  ASSERT_TRUE(Update()->InitWithGame(nullptr, m_game.c_str(), 7, 0));
  HandOverTaskRecord();
  m_component->Release(FALSE);
  m_component = nullptr;
  PumpFor(3500);  // past the 3000 ms wait timer: nothing may go on
  EXPECT_EQ(m_channel.Count(kProceedEvent), 0);
}

TEST_F(TaskRecordHandOver, GameTenRefreshesItsInterfaceFirstThenChecksTheDownloader) {
  VexoHttp::HttpServer server;
  ASSERT_TRUE(server.Start());
  const std::vector<demo::FreshUiFile> files = demo::MakeFreshUiFiles(L"Game", 3);
  const std::string list = demo::MakeFreshUiList(files);
  server.AddRoute("/ui/freshui.lst", list);
  for (const demo::FreshUiFile& file : files) {
    // File paths use backslashes while routes use slashes, so a path a\b is served as /ui/a/b.
    std::string path = "/ui/" + demo::Narrow(file.path);
    for (char& c : path)
      if (c == '\\') c = '/';
    server.AddRoute(path, file.content);
  }
  ASSERT_TRUE(Update()->InitWithGame(nullptr, m_game.c_str(), 10, 0));
  // Text 1 is the base address and text 12 the MD5 digest of the list. The digest is computed from
  // the very bytes the server hands out, so the list passes the comparison.
  ConfigData config(server.Url("/ui"), demo::Widen(demo::Md5Hex(list)));
  UpdaterSink()->OnRecvConfigData(&config, 0);
  HandOverTaskRecord();
  // Still zero on return because the downloads need the message pump. The listener hears of the
  // record only after the interface has been refreshed.
  EXPECT_EQ(m_listener.taskRecords, 0) << "the check comes first";
  ASSERT_TRUE(PumpUntil([&] { return m_channel.Count(kProceedEvent) == 1; }, 10000));
  EXPECT_EQ(m_listener.taskRecords, 1);
  for (const demo::FreshUiFile& file : files) EXPECT_EQ(ReadFileBytes(m_temp / file.path), file.content);
  EXPECT_FALSE(FileExistsAt(m_game + L"\\ui\\new"));
}

// Game id 10 alone does not start the freshness check. With an empty digest text the flow finishes
// inside the hand-over, as it does for other games, so nothing has to answer at the address given.
TEST_F(TaskRecordHandOver, GameTenWithoutTheDigestTextTakesTheDownloaderPath) {
  ASSERT_TRUE(Update()->InitWithGame(nullptr, m_game.c_str(), 10, 0));
  ConfigData config(L"http://127.0.0.1:1/ui", L"");
  UpdaterSink()->OnRecvConfigData(&config, 0);
  HandOverTaskRecord();
  EXPECT_EQ(m_listener.taskRecords, 1);
  EXPECT_EQ(m_channel.Count(kProceedEvent), 1);
}

}  // namespace
