// The game file fixer through VexoCore.dll: check and fix against a local
// HTTP server, result codes, progress, Stop, white lists, server faults and
// hostile lists. In every case the installed files stay as they were unless a
// verified replacement was moved in.
#include <gmock/gmock.h>

#include "FixerTestSupport.h"
#include "HostileListGenerator.h"
#include "ThreadProbe.h"
#include "util/ScopedHandle.h"

using ::testing::ElementsAre;
using ::testing::Pair;

namespace {


// Drives the game file fixer in VexoCore.dll against a local HTTP server and looks at its reports
// and at the files on disk. A typical test installs files, damages some, serves a list, runs Check
// through a FixerSession and then Fix on the same session, which repairs what that check found
// broken. Faults set on single server addresses bring out the error codes. The tests of Stop,
// Release and unloading call the fixer directly, because they act while its check thread is still
// running.
TEST_F(FixerTest, PipeListCheckFixAndCheckAgain) {
  auto files = SmallFiles(5);
  Install(files);
  Damage(game + L"\\data\\ui pack.dat");                    // changed bytes, path with a space
  ASSERT_TRUE(DeleteFileW((game + L"\\data\\f4.bin").c_str()));  // missing
  const std::wstring readOnly = game + L"\\data\\f2.bin";
  Damage(readOnly);
  // Set after the damage is done, since a read-only file could not be written to. The fix has to
  // replace such a file too.
  ASSERT_TRUE(SetFileAttributesW(readOnly.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE));
  ServedList list = ServePipe(files);

  FixerSession session(module, false);
  ASSERT_TRUE(session.Check(Request(list, false)));
  // A reference, so after Fix it shows the results of the fix as well.
  const FixerReport& report = session.report();
  EXPECT_EQ(report.checkResult, 0);
  EXPECT_EQ(report.checkMessage, L"check filelist finished");
  EXPECT_EQ(report.brokenCount, 3);
  // The broken files come in the order of the list, not sorted by path.
  EXPECT_THAT(BrokenPaths(report), ElementsAre(L"Game\\data\\ui pack.dat", L"Game\\data\\f2.bin", L"Game\\data\\f4.bin"));
  EXPECT_STREQ(report.broken.szNames[0], L"ui pack.dat");
  // Each pair is a stage and a percentage: stage 1 fetches the list, stage 2 checks the files.
  EXPECT_EQ(report.checkProgress.front(), std::make_pair(1, 0));
  EXPECT_EQ(report.checkProgress[1], std::make_pair(1, 100));
  EXPECT_EQ(report.checkProgress.back(), std::make_pair(2, 100));

  ASSERT_TRUE(session.Fix());
  EXPECT_EQ(report.fixResult, 0);
  EXPECT_EQ(report.fixMessage, L"download files all finished");
  for (const demo::GameFile& file : files) EXPECT_EQ(Installed(file.path), file.content) << demo::Narrow(file.path);
  EXPECT_FALSE(FileExistsAt(game + L"\\FIX_TEMP_DIR"));
  // The escaped space reached the server as "%20" in the file's name.
  EXPECT_EQ(server.RequestCount("/pipe/Game/data/ui%20pack.dat"), 1);

  // A new session on the repaired folder shows that the downloaded files pass the same list.
  FixerSession again(module, false);
  ASSERT_TRUE(again.Check(Request(list, false)));
  EXPECT_EQ(again.report().checkResult, 0);
  EXPECT_EQ(again.report().brokenCount, 0);
}

TEST_F(FixerTest, QuotedListWithWhiteListAndUnmappedSpace) {
  auto files = SmallFiles(4);
  Install(files);
  Damage(game + L"\\data\\ui pack.dat");
  Damage(game + L"\\data\\f2.bin");
  ServedList list = ServeQuoted(files);

  FixerSession session(module, false);
  Brisa::WhiteListInfo whiteList = {};
  whiteList.dwCount = 1;
  // Matches data\f2.bin although the slashes, the case and the missing extension differ, because
  // an entry is a fragment of a path.
  strcpy(whiteList.szEntries[0], "/DATA/F2");
  // Handed over before Check, because it is the check that has to leave the file out of the broken
  // ones.
  session.fixer()->SetWhiteListInfo(42, &whiteList);
  ASSERT_TRUE(session.Check(Request(list, true, true)));
  EXPECT_EQ(session.report().checkResult, 0);
  // The paths of this list have no "Game\" in front, unlike those of the pipe list.
  EXPECT_THAT(BrokenPaths(session.report()), ElementsAre(L"data\\ui pack.dat"));

  ASSERT_TRUE(session.Fix());
  EXPECT_EQ(session.report().fixResult, 0);
  EXPECT_EQ(Installed(L"data\\ui pack.dat"), files[1].content);
  EXPECT_NE(Installed(L"data\\f2.bin"), files[2].content) << "white-listed: left alone";
  EXPECT_EQ(server.RequestCount("/quoted/data/ui+pack.dat"), 1) << "an unmapped space is sent as +";
}

TEST_F(FixerTest, CheckResultCodes) {
  auto files = SmallFiles(2);
  Install(files);
  const std::string pipeList = demo::MakePipeList(files, L"Game", true);
  ServedList good = ServeList("good.lst", pipeList);
  ServedList notLst = ServeList("game.txt", pipeList);
  struct Case {
    const char* name;
    std::wstring url, md5;
    int result;
    // The address and digest as they were passed, joined by a bar. When the server answered with
    // an error, its status comes first, right-aligned in ten characters.
    std::wstring message;
  } cases[] = {
      {"no digest", good.url, L"", 50, good.url + L"|"},
      {"no address", L"", L"abc", 50, L"|abc"},
      {"list with a wrong digest", good.url, L"00000000000000000000000000000000", 51,
       good.url + L"|00000000000000000000000000000000"},
      {"list not named .lst", notLst.url, notLst.md5, 60, notLst.url + L"|" + notLst.md5},
      {"list missing on the server", server.Url("/lists/none.lst"), L"abc", 48,
       L"       404|" + server.Url("/lists/none.lst") + L"|abc"},
      {"list address that climbs out", server.Url("/lists/.."), L"abc", 50, server.Url("/lists/..") + L"|abc"},
  };
  for (const Case& c : cases) {
    FixerSession session(module, false);
    // Starts from a request that works and changes just the address and the digest, so that each
    // result can be traced to them.
    CheckRequest request = Request(good, false);
    request.listUrl = c.url;
    request.listMd5 = c.md5;
    ASSERT_TRUE(session.Check(request)) << c.name;
    EXPECT_EQ(session.report().checkResult, c.result) << c.name;
    EXPECT_EQ(session.report().checkMessage, c.message) << c.name;
    EXPECT_EQ(session.report().brokenCount, 0) << c.name;
  }
  // An address whose last part is ".." has to be refused before anything is sent.
  EXPECT_EQ(server.RequestCount("/lists/.."), 0);
  for (const demo::GameFile& file : files) EXPECT_EQ(Installed(file.path), file.content);
}

TEST_F(FixerTest, EmptyChosenListAndTempFolderBlocked) {
  // The one record is in the full section while the check asks for the fast one. That counts as
  // success with a message of its own, not as an error.
  ServedList empty = ServeList("empty.lst", "[fast_check_files]\n[full_check_files]\nGame\\a|b|1|1\n");
  FixerSession session(module, false);
  ASSERT_TRUE(session.Check(Request(empty, false)));
  EXPECT_EQ(session.report().checkResult, 0);
  EXPECT_EQ(session.report().checkMessage, L"check filelist all empty");

  // A file where the temporary folder should be.
  const std::wstring other = temp.Child(L"other");
  // With a file of that name in the way, the temporary folder cannot be created and the downloaded
  // list has no place to go.
  ASSERT_TRUE(WriteFileBytes(other + L"\\FIX_TEMP_DIR", "x"));
  FixerSession blocked(module, false);
  CheckRequest request = Request(empty, false);
  request.gameFolder = other;
  ASSERT_TRUE(blocked.Check(request));
  EXPECT_EQ(blocked.report().checkResult, 54);
  // rfind with position 0 is a test for the beginning of the text; what follows the bar is left
  // open.
  EXPECT_EQ(blocked.report().checkMessage.rfind(L"fullpath: " + other + L"\\FIX_TEMP_DIR\\empty.lst|", 0), 0u);
}

TEST_F(FixerTest, ProgressOfFifteenFilesAndOfAThreeFileFix) {
  auto files = SmallFiles(15);
  Install(files);
  for (int i : {0, 5, 9}) ASSERT_TRUE(DeleteFileW((game + L"\\" + files[i].path).c_str()));
  ServedList list = ServePipe(files);
  FixerSession session(module, false);
  ASSERT_TRUE(session.Check(Request(list, false, true)));
  // With 15 files one file is worth 6.67 percent, rounded down. 6 is held back, 13 passes, 20 is
  // just 7 past 13 and is held back, 26 passes, and so on. The closing 100 is told although it is
  // 7 past 93.
  EXPECT_THAT(session.report().checkProgress,
              ElementsAre(Pair(1, 0), Pair(1, 100), Pair(2, 13), Pair(2, 26), Pair(2, 40), Pair(2, 53), Pair(2, 66),
                          Pair(2, 80), Pair(2, 93), Pair(2, 100)));
  ASSERT_EQ(session.report().brokenCount, 3);
  ASSERT_TRUE(session.Fix());
  EXPECT_EQ(session.report().fixResult, 0);
  // One report at the start and one per file: 1, 2 and 3 of 3 files give 33, 66 and 100.
  EXPECT_THAT(session.report().fixProgress, ElementsAre(0, 33, 66, 100));
}

// After 16 the value 25 is held back, being 9 past it, and 33 passes. A step of exactly 10 does
// not occur with twelve files.
TEST_F(FixerTest, TwelveFileFixPassesOnAPercentageOnceItIsTenPastTheLast) {
  auto files = SmallFiles(12);
  ServedList list = ServePipe(files);  // nothing installed: all twelve broken
  FixerSession session(module, false);
  ASSERT_TRUE(session.Check(Request(list, false)));
  ASSERT_EQ(session.report().brokenCount, 12);
  ASSERT_TRUE(session.Fix());
  EXPECT_EQ(session.report().fixResult, 0);
  // Per file 8, 16, 25, 33, 41, 50, 58, 66, 75, 83, 91, 100.
  EXPECT_THAT(session.report().fixProgress, ElementsAre(0, 16, 33, 50, 66, 83, 100));
}

TEST_F(FixerTest, MoreThanFiveBrokenFiles) {
  auto files = SmallFiles(9);
  ServedList list = ServePipe(files);  // nothing installed: all nine broken
  FixerSession session(module, false);
  ASSERT_TRUE(session.Check(Request(list, false)));
  EXPECT_EQ(session.report().brokenCount, 9);
  // The full number of broken files is reported apart from the details, which cover the first
  // five. The fix must still repair all nine, as the loop at the end checks.
  EXPECT_EQ(session.report().broken.dwCount, 5u);
  EXPECT_THAT(BrokenPaths(session.report()), ElementsAre(L"Game\\data\\f0.bin", L"Game\\data\\ui pack.dat",
                                                         L"Game\\data\\f2.bin", L"Game\\data\\f3.bin",
                                                         L"Game\\data\\f4.bin"));
  EXPECT_STREQ(session.report().broken.szNames[4], L"f4.bin");
  ASSERT_TRUE(session.Fix());
  EXPECT_EQ(session.report().fixResult, 0);
  for (const demo::GameFile& file : files) EXPECT_EQ(Installed(file.path), file.content);
}

// Size-only records: the verdict of every kind of file, as the open of
// each file has always given it. Sizes compare on their low 32 bits.
TEST_F(FixerTest, SizeOnlyVerdicts) {
  // A missing file is broken. A folder is not, whatever size is listed, and neither is a file that
  // another handle keeps from being opened, even if its size differs. Read-only files are judged
  // by size like others. The small files hold five bytes, so a listed 5 matches and a listed 6
  // does not.
  struct Case {
    const wchar_t* path;
    DWORD listedSize;
    bool broken;
  } cases[] = {
      {L"missing.bin", 5, true},
      {L"no\\folder\\missing.bin", 5, true},
      {L"folder", 0, false},
      {L"folder", 7, false},
      {L"held.bin", 5, false},
      {L"held-other-size.bin", 6, false},
      {L"read-only.bin", 5, false},
      {L"read-only-other-size.bin", 6, true},
      {L"equal.bin", 5, false},
      {L"empty.bin", 0, false},
      {L"different.bin", 6, true},
      {L"large.bin", 10, false},
      {L"large-other-size.bin", 11, true},
  };
  ASSERT_TRUE(CreateDirectoryW((game + L"\\folder").c_str(), nullptr));
  for (const wchar_t* name : {L"held.bin", L"held-other-size.bin", L"read-only.bin", L"read-only-other-size.bin",
                              L"equal.bin", L"different.bin"})
    ASSERT_TRUE(WriteFileBytes(game + L"\\" + name, "12345"));
  ASSERT_TRUE(WriteFileBytes(game + L"\\empty.bin", ""));
  for (const wchar_t* name : {L"read-only.bin", L"read-only-other-size.bin"})
    ASSERT_TRUE(SetFileAttributesW((game + L"\\" + name).c_str(), FILE_ATTRIBUTE_READONLY));
  // 4 GiB and 10 bytes, sparse: its low 32 bits say 10.
  for (const wchar_t* name : {L"large.bin", L"large-other-size.bin"}) {
    // The handle shares nothing and is closed at the end of each round. Left open, it would make
    // these files count as held ones.
    Brisa::ScopedHandle large(CreateFileW((game + L"\\" + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(large.valid());
    LARGE_INTEGER end;
    // 4294967306 bytes, more than a 32-bit size can hold. The listed 10 therefore matches and 11
    // does not.
    end.QuadPart = (1ll << 32) + 10;
    ASSERT_TRUE(SetFilePointerEx(large.get(), end, nullptr, FILE_BEGIN) && SetEndOfFile(large.get()));
  }
  // Held open without sharing for the whole check.
  Brisa::ScopedHandle held(CreateFileW((game + L"\\held.bin").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
  Brisa::ScopedHandle heldOther(CreateFileW((game + L"\\held-other-size.bin").c_str(), GENERIC_READ, 0, nullptr,
                                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(held.valid() && heldOther.valid());

  std::string list = "[fast_check_files]\n";
  std::vector<std::wstring> expectedBroken;
  for (const Case& c : cases) {
    // The last field 1 makes the record size-only, so the verdict does not depend on the digest.
    list += "Game\\" + demo::Narrow(c.path) + "|00000000000000000000000000000000|" + std::to_string(c.listedSize) +
            "|1\n";
    if (c.broken) expectedBroken.push_back(std::wstring(L"Game\\") + c.path);
  }
  FixerSession session(module, false);
  ASSERT_TRUE(session.Check(Request(ServeList("sizes.lst", list), false)));
  EXPECT_EQ(session.report().checkResult, 0);
  // Five rows are marked broken, which is as many as the report can name. With a sixth, the
  // comparison of the paths below would no longer cover them all.
  ASSERT_EQ(session.report().brokenCount, static_cast<int>(expectedBroken.size()));
  EXPECT_EQ(BrokenPaths(session.report()), expectedBroken);
  // Read-only files cannot be deleted, so the attribute is taken off for the removal of the
  // temporary folder.
  for (const wchar_t* name : {L"read-only.bin", L"read-only-other-size.bin"})
    SetFileAttributesW((game + L"\\" + name).c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(FixerTest, StopDuringTheCheckReportsNothing) {
  // Enough digest-checked files that the thread is still busy when Stop comes.
  std::vector<demo::GameFile> files;
  for (int i = 0; i < 400; ++i)
    files.push_back({L"d\\file" + std::to_wstring(i) + L".bin", std::string(64 * 1024, static_cast<char>(i)), false});
  Install(files);
  ServedList list = ServePipe(files);
  FixerSession session(module, false);
  bool stopped = false;
  // Stop is called from inside a callback of the fixer, at the first progress of stage 2. The flag
  // keeps later events from calling it again.
  session.sink().onEvent = [&] {
    if (!stopped && session.report().checkProgress.back().first == 2) {
      stopped = true;
      session.fixer()->Stop();
    }
  };
  // Check answers false when no end was reported in eight seconds, which is the wanted outcome
  // here.
  EXPECT_FALSE(session.Check(Request(list, false), 8000)) << "no OnCheckFinished after Stop";
  EXPECT_TRUE(stopped);
  // A last percentage below 100 shows that the check was broken off and had not simply finished.
  EXPECT_LT(session.report().checkProgress.back().second, 100);
}

TEST_F(FixerTest, ReleaseWhileTheCheckThreadRuns) {
  std::vector<demo::GameFile> files;
  for (int i = 0; i < 300; ++i)
    files.push_back({L"d\\file" + std::to_wstring(i) + L".bin", std::string(64 * 1024, static_cast<char>(i)), false});
  Install(files);
  ServedList list = ServePipe(files);
  // Works without a FixerSession because the test has to release the fixer itself at a chosen
  // moment. The sink stays alive to the end of the test, so a late report would be seen.
  RecordingFixerSink sink;
  auto* fixer = module.CreateAs<Brisa::IGameFixer>(Brisa::IGameFixer::kComponentId);
  ASSERT_NE(fixer, nullptr);
  CheckRequest request = Request(list, false);
  fixer->Check(&sink, 1, request.gameFolder.c_str(), false, false, request.listUrl.c_str(), request.listMd5.c_str(),
               request.baseUrl.c_str());
  // The first two reports belong to the list download, so the third shows that the thread is
  // checking files.
  ASSERT_TRUE(PumpMessagesUntil([&] { return sink.report.checkProgress.size() >= 3; }, 20000));
  fixer->Release(FALSE);  // the thread is told to stop; nothing of the fixer is touched afterwards
  PumpMessagesUntil([] { return false; }, 300);  // a quiet spell: no end may be told
  EXPECT_FALSE(sink.report.checkFinished);
}

// Cases that need the check thread busy for a while: the list names one
// large sparse file (no disk used), whose digest takes about a second.
class FixerBusyCheckTest : public FixerTest {
 protected:
  // 536870912 bytes.
  static constexpr LONGLONG kBigFileBytes = 512LL << 20;

  void SetUp() override {
    // The base has to run first, as it provides the game folder, the server and the module used
    // below.
    FixerTest::SetUp();
    CreateDirectoryW((game + L"\\data").c_str(), nullptr);
    Brisa::ScopedHandle file(
        CreateFileW((game + L"\\data\\big.bin").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    ASSERT_TRUE(file.valid());
    LARGE_INTEGER size;
    size.QuadPart = kBigFileBytes;
    // Moving the end of the file gives it its size without writing any content.
    ASSERT_TRUE(SetFilePointerEx(file.get(), size, nullptr, FILE_BEGIN) && SetEndOfFile(file.get()));
    // The last field is 0, so the size alone does not settle the check and the whole file has to
    // be digested. The same record stands in both sections.
    const std::string record =
        "Game\\data\\big.bin|00112233445566778899AABBCCDDEEFF|" + std::to_string(kBigFileBytes) + "|0\r\n";
    list = ServeList("big.lst",
                     "[info]\r\nver=1.0.0.1\r\n[fast_check_files]\r\n" + record + "[full_check_files]\r\n" + record);
    // A plain pointer that is not released by this class: each test calls Release itself.
    fixer = module.CreateAs<Brisa::IGameFixer>(Brisa::IGameFixer::kComponentId);
    ASSERT_NE(fixer, nullptr);
  }

  // Starts the check and pumps until the list has arrived, so that the check
  // thread has started on the big file; answers that thread's id (0: none).
  DWORD StartCheck() {
    fixer->Check(&sink, 1, game.c_str(), false, false, list.url.c_str(), list.md5.c_str(), list.base.c_str());
    // The two reports are (1, 0) and (1, 100), the beginning and end of the list download.
    if (!PumpMessagesUntil([&] { return sink.report.checkProgress.size() >= 2; }, 20000)) return 0;
    const std::set<DWORD> threads = ThreadsStartedIn(module.handle());
    // Expects exactly one thread. With none or several there is no telling which one is the check
    // thread, and the answer is 0 as well.
    return threads.size() == 1 ? *threads.begin() : 0;
  }

  ServedList list;
  RecordingFixerSink sink;
  Brisa::IGameFixer* fixer = nullptr;
};

TEST_F(FixerBusyCheckTest, StopReturnsOnceTheCheckThreadHasEnded) {
  ASSERT_NE(StartCheck(), 0u);
  // Stop has to wait for the thread: the next line looks for it at once, with no pause in between.
  fixer->Stop();
  EXPECT_TRUE(ThreadsStartedIn(module.handle()).empty()) << "the check thread still runs after Stop";
  fixer->Release(FALSE);
}

// A host that unloads the module while a check thread it let go still runs:
// the thread keeps the module loaded until it has ended, then unloads it.
// The thread is let go by a second check (it waits for nothing, and its own
// list download stalls), while it digests the big file; the fixer is then
// released and the module freed before that file is done.
TEST_F(FixerBusyCheckTest, TheModuleFreedWhileALetGoCheckThreadRunsStaysUntilTheThreadEnds) {
  server.AddRoute("/lists/stalled.lst", "[info]\r\n", "text/plain");
  VexoHttp::Fault stall;
  // Keeps the download of the second check pending, so that the thread of the first check stays
  // the one to watch.
  stall.neverAnswer = true;
  server.SetFault("/lists/stalled.lst", stall);
  const std::wstring stalledList = server.Url("/lists/stalled.lst");
  const DWORD threadId = StartCheck();
  ASSERT_NE(threadId, 0u);
  // Opened while the thread still runs. The handle keeps it identifiable, whereas its id could be
  // given to another thread after it ends.
  Brisa::ScopedHandle thread(OpenThread(SYNCHRONIZE | THREAD_QUERY_INFORMATION, FALSE, threadId));
  ASSERT_TRUE(thread.valid());

  fixer->Check(&sink, 1, game.c_str(), false, false, stalledList.c_str(), list.md5.c_str(), list.base.c_str());
  // Has to come before Unload, since the code behind the fixer's calls belongs to the module.
  fixer->Release(FALSE);
  module.Unload();
  ASSERT_EQ(WaitForSingleObject(thread.get(), 30000), WAIT_OBJECT_0) << "the check thread ends";
  // Preset to a failing value, so that an unsuccessful GetExitCodeThread cannot pass as a clean
  // end.
  DWORD exitCode = 1;
  GetExitCodeThread(thread.get(), &exitCode);
  EXPECT_EQ(exitCode, 0u);
  EXPECT_EQ(GetModuleHandleW(L"VexoCore.dll"), nullptr) << "the thread's end unloaded the module";
}

TEST_F(FixerTest, ServerFaultsLeaveInstalledFilesUnchanged) {
  auto files = SmallFiles(3);
  // Large enough that a connection dropped after 1000 bytes ends well inside the file.
  files[2].content = std::string(300 * 1024, 'z');
  struct Case {
    const char* name;
    VexoHttp::Fault fault;
    int result;
    const wchar_t* messageStart;
  } cases[] = {
      {"404", [] { VexoHttp::Fault f; f.status = 404; return f; }(), 48, L"       404|"},
      {"dropped mid-file", [] { VexoHttp::Fault f; f.dropAfterBytes = 1000; return f; }(), 48, L""},
      {"wrong content", [] { VexoHttp::Fault f; f.corrupt = true; return f; }(), 51, L"http://"},
  };
  for (const Case& c : cases) {
    // A folder for each case, so that no case starts from files left by the one before.
    TempDirectory caseFolder;
    const std::wstring caseGame = caseFolder.Child(L"g");
    ASSERT_TRUE(demo::InstallFiles(caseGame, files));
    // One byte changes and the length stays the same, so the file is found by its digest, not its
    // size.
    std::string damaged = files[2].content;
    damaged[5] = 'y';
    ASSERT_TRUE(WriteFileBytes(caseGame + L"\\" + files[2].path, damaged));
    ServedList list = ServePipe(files);
    const std::string served = demo::ServedPath("/pipe", L"Game\\" + files[2].path, true);
    FixerSession session(module, false);
    CheckRequest request = Request(list, false);
    request.gameFolder = caseGame;
    ASSERT_TRUE(session.Check(request)) << c.name;
    ASSERT_EQ(session.report().brokenCount, 1) << c.name;
    // The fault is set on the address of this one file, so the list itself arrives undisturbed.
    server.SetFault(served, c.fault);
    ASSERT_TRUE(session.Fix()) << c.name;
    EXPECT_EQ(session.report().fixResult, c.result) << c.name;
    // Compares the beginning alone. The empty start for the dropped connection therefore accepts
    // any message.
    EXPECT_EQ(session.report().fixMessage.rfind(c.messageStart, 0), 0u) << c.name;
    EXPECT_EQ(session.report().fixCurrentFile, files[2].path) << c.name;
    EXPECT_EQ(ReadFileBytes(caseGame + L"\\" + files[2].path), damaged) << c.name << ": installed file unchanged";
    EXPECT_FALSE(FileExistsAt(caseGame + L"\\FIX_TEMP_DIR")) << c.name;
    // The cases share one address, so a fault must not stay behind for the next.
    server.ClearFault(served);
  }
}

TEST_F(FixerTest, StopWhileTheServerIsSlow) {
  auto files = SmallFiles(2);
  files[0].content = std::string(512 * 1024, 'q');
  Install(files);
  // Three bytes in place of 512 KiB, so the check finds the file broken. The same text shows at
  // the end that it was not replaced.
  ASSERT_TRUE(WriteFileBytes(game + L"\\" + files[0].path, "old"));
  ServedList list = ServePipe(files);
  FixerSession session(module, false);
  ASSERT_TRUE(session.Check(Request(list, false)));
  ASSERT_EQ(session.report().brokenCount, 1);
  VexoHttp::Fault slow;
  // 512 KiB in pieces of 1 KiB make 512 pieces, and at 400 ms each the download would take over
  // three minutes. It cannot finish before Stop is called.
  slow.chunkDelayMs = 400;
  slow.chunkSize = 1024;
  const std::string served = demo::ServedPath("/pipe", L"Game\\" + files[0].path, true);
  server.SetFault(served, slow);
  // Called on the fixer directly, because the test has to act while the fix is still running.
  session.fixer()->Fix();
  // Stopped once the slow download is under way.
  ASSERT_TRUE(PumpMessagesUntil([&] { return server.RequestCount(served) >= 1; }, 20000));
  const ULONGLONG before = GetTickCount64();
  session.fixer()->Stop();
  // Stop must not wait for the download to finish, which would take far longer than six seconds.
  EXPECT_LT(GetTickCount64() - before, 6000u);
  EXPECT_FALSE(PumpMessagesUntil([&] { return session.report().fixFinished; }, 1500)) << "a stopped fix reports nothing";
  EXPECT_EQ(Installed(files[0].path), "old");
}

TEST_F(FixerTest, MoveFailures) {
  auto files = SmallFiles(3);
  Install(files);
  // 52: a file stands where the destination's folder should be.
  ASSERT_TRUE(DeleteFileW((game + L"\\data\\f0.bin").c_str()));
  std::vector<demo::GameFile> nested = files;
  // In the list but not installed, so it is reported missing together with the deleted f0.bin.
  nested.push_back({L"data\\sub\\deep.bin", "deep", false});
  ServedList list = ServePipe(nested);
  {
    FixerSession session(module, false);
    ASSERT_TRUE(session.Check(Request(list, false)));
    ASSERT_EQ(session.report().brokenCount, 2);
    // Placed after the check and before the fix, so the download succeeds and it is the move into
    // data\sub that fails.
    ASSERT_TRUE(WriteFileBytes(game + L"\\data\\sub", "a file"));
    ASSERT_TRUE(session.Fix());
    // The first broken file was moved in; the second cannot be.
    EXPECT_EQ(session.report().fixResult, 52);
    // First the destination, then the downloaded file in the temporary folder that could not be
    // moved there.
    EXPECT_EQ(session.report().fixMessage,
              game + L"\\data\\sub\\deep.bin|" + game + L"\\FIX_TEMP_DIR\\data\\sub\\deep.bin");
    EXPECT_EQ(Installed(L"data\\f0.bin"), files[0].content);
    EXPECT_EQ(ReadFileBytes(game + L"\\data\\sub"), "a file");
    EXPECT_FALSE(FileExistsAt(game + L"\\FIX_TEMP_DIR"));
  }
  // 49: the installed file is held open without sharing.
  ASSERT_TRUE(DeleteFileW((game + L"\\data\\sub").c_str()));
  // Puts the nested file in place with the right content, so that f2.bin is the one broken file in
  // the second part.
  ASSERT_TRUE(WriteFileBytes(game + L"\\data\\sub\\deep.bin", "deep"));
  const std::wstring held = game + L"\\data\\f2.bin";
  Damage(held);
  const std::string damaged = ReadFileBytes(held);
  // Gives the fix an attribute to take off before the move and to restore when the move fails.
  ASSERT_TRUE(SetFileAttributesW(held.c_str(), FILE_ATTRIBUTE_READONLY));
  FixerSession session(module, false);
  ASSERT_TRUE(session.Check(Request(list, false)));
  ASSERT_EQ(session.report().brokenCount, 1);
  // Opened after the check, which needs to read the file, and closed after the fix. With a share
  // mode of 0 the file can be neither replaced nor deleted meanwhile.
  HANDLE lock = CreateFileW(held.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(lock, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(session.Fix());
  CloseHandle(lock);
  EXPECT_EQ(session.report().fixResult, 49);
  EXPECT_EQ(session.report().fixMessage, held + L"|" + game + L"\\FIX_TEMP_DIR\\data\\f2.bin");
  EXPECT_EQ(ReadFileBytes(held), damaged);
  EXPECT_TRUE(GetFileAttributesW(held.c_str()) & FILE_ATTRIBUTE_READONLY) << "attributes restored";
}

TEST_F(FixerTest, HostileListStaysInsideTheGameFolder) {
  auto files = SmallFiles(3);
  Install(files);
  Damage(game + L"\\data\\f0.bin");
  std::string list = demo::MakePipeList(files, L"Game", true);
  const std::string md5 = demo::Md5Hex("evil");
  // Steps upwards, a drive, a server path, a device name and a record with nothing behind "Game\".
  for (const char* path : {"Game\\..\\..\\evil.txt", "Game\\C:\\evil.txt", "Game\\\\\\server\\evil.txt",
                           "Game\\data\\..\\..\\evil.txt", "Game\\CON", "Game\\" })
    list += std::string(path) + "|" + md5 + "|4|0\r\n";
  // 700 characters are more than a stored path can hold, so this record has to be refused and not
  // cut.
  list += "Game\\" + std::string(700, 'x') + "|" + md5 + "|4|0\r\n";
  // The server really offers this file, with the digest and the size of 4 that the list gives.
  // Refusing the paths is thus what keeps it out, not a failed download.
  server.AddRoute("/pipe/evil.txt", "evil");
  for (const demo::GameFile& file : files)
    server.AddRoute(demo::ServedPath("/pipe", L"Game\\" + file.path, true), file.content);
  ServedList served = ServeList("hostile.lst", list);
  served.base = server.Url("/pipe");

  FixerSession session(module, false);
  ASSERT_TRUE(session.Check(Request(served, false, true)));
  // The refused records make the list suspect; the other files were checked.
  EXPECT_EQ(session.report().checkResult, 60);
  // Result 60 does not cancel the check: the damaged file is still reported and can be fixed.
  EXPECT_THAT(BrokenPaths(session.report()), ElementsAre(L"Game\\data\\f0.bin"));
  ASSERT_TRUE(session.Fix());
  EXPECT_EQ(session.report().fixResult, 0);
  EXPECT_EQ(Installed(L"data\\f0.bin"), files[0].content);
  // Listed from the folder above the game folder, so a file written next to the game would show up
  // as well.
  EXPECT_EQ(ListTree(temp.path()), L"game\\data\\f0.bin\ngame\\data\\f2.bin\ngame\\data\\ui pack.dat\n");
  EXPECT_EQ(server.RequestCount("/pipe/evil.txt"), 0);
}

TEST_F(FixerTest, CommandLineHostReportsAndExitCodes) {
  auto files = SmallFiles(3);
  Install(files);
  Damage(game + L"\\data\\f2.bin");
  ServedList list = ServePipe(files);
  std::string output;
  // Runs the host once and answers its exit code; the text it printed stays in output until the
  // next run. The game path is quoted because it may contain spaces.
  auto run = [&](const std::wstring& extra) {
    const std::wstring command = L"\"" + HostDirectory() + L"launcher-host.exe\" check --game \"" + game +
                                 L"\" --list " + list.url + L" --md5 " + list.md5 + L" --base " + list.base + extra;
    ChildResult child = RunChild(command, temp.path());
    output = child.output;
    return static_cast<int>(child.exitCode);
  };
  EXPECT_EQ(run(L""), 1) << "broken files found, not fixed";
  EXPECT_NE(output.find("broken: Game\\data\\f2.bin (f2.bin)"), std::string::npos) << output;
  // The order of the runs matters: the first must leave the damage in place for this one to
  // repair, and the next expects an intact folder.
  EXPECT_EQ(run(L" --fix"), 0);
  EXPECT_EQ(Installed(L"data\\f2.bin"), files[2].content);
  EXPECT_EQ(run(L" --full"), 0);
  // An unknown option gives a code of its own, apart from the 1 for broken files.
  EXPECT_EQ(run(L" --bogus"), 2);
}

}  // namespace

namespace {

TEST_F(FixerTest, PathEscapeValueThatHoldsItsKey) {
  std::vector<demo::GameFile> files = {{L"data\\box x.bin", "box", false}};
  // Each character of the name is replaced once: "box x" becomes b, o, xx, _, xx, that is
  // "boxx_xx". If the replaced text were searched again, the x in the value would be replaced over
  // and over.
  std::string list = "[PathEscape]\nx=xx\nblank=_\n[fast_check_files]\nGame\\data\\box x.bin|" +
                     demo::Md5Hex("box") + "|3|0\n";
  server.AddRoute("/pipe/Game/data/boxx_xx.bin", "box");
  ServedList served = ServeList("escape.lst", list);
  served.base = server.Url("/pipe");
  FixerSession session(module, false);
  ASSERT_TRUE(session.Check(Request(served, false)));
  ASSERT_EQ(session.report().brokenCount, 1);
  ASSERT_TRUE(session.Fix());
  EXPECT_EQ(session.report().fixResult, 0);
  // The escapes apply to the address alone; on disk the file keeps its name with the space.
  EXPECT_EQ(Installed(L"data\\box x.bin"), "box");
}

}  // namespace

namespace {

TEST_F(FixerTest, FixAgainAfterAFailedFix) {
  auto files = SmallFiles(2);
  ServedList list = ServePipe(files);  // nothing installed: both broken
  FixerSession session(module, false);
  ASSERT_TRUE(session.Check(Request(list, false)));
  ASSERT_EQ(session.report().brokenCount, 2);
  const std::string first = demo::ServedPath("/pipe", L"Game\\" + files[0].path, true);
  VexoHttp::Fault missing;
  missing.status = 404;
  // The first file fails, so the fix ends there and the second is not downloaded.
  server.SetFault(first, missing);
  ASSERT_TRUE(session.Fix());
  EXPECT_EQ(session.report().fixResult, 48);
  EXPECT_FALSE(FileExistsAt(game + L"\\" + files[0].path));

  // The failed task and the one never started stay in front of the new ones;
  // they count as none done, so progress never runs past 100.
  server.ClearFault(first);
  // Drops the progress of the failed fix, so the comparison below sees the second one alone.
  session.sink().report.fixProgress.clear();
  ASSERT_TRUE(session.Fix());
  EXPECT_EQ(session.report().fixResult, 0);
  // The first 0 is the start and the next two belong to the tasks left from the failed fix. The
  // two new tasks then give 50 and 100.
  EXPECT_THAT(session.report().fixProgress, ElementsAre(0, 0, 0, 50, 100));
  for (const demo::GameFile& file : files) EXPECT_EQ(Installed(file.path), file.content);
}

}  // namespace

namespace {

// Everything below the test's folder that is not inside the game folder.
std::wstring OutsideTheGame(const std::wstring& tree) {
  std::wstring outside;
  size_t start = 0;
  while (start < tree.size()) {
    // Each entry has to end in a line feed. Without one, find gives npos, end + 1 wraps to 0 and
    // the loop would start over.
    const size_t end = tree.find(L'\n', start);
    const std::wstring entry = tree.substr(start, end - start);
    // For the tree "game\a" and "x.txt" the first entry begins with "game\" and is passed over,
    // and "x.txt" is returned.
    if (entry.rfind(L"game\\", 0) != 0) outside += entry + L"\n";
    start = end + 1;
  }
  return outside;
}

TEST_F(FixerTest, GeneratedHostileListsThroughCheckAndFix) {
  for (uint32_t seed = 11; seed <= 13; ++seed) {
    for (bool quoted : {false, true}) {
      ServedList list = ServeList(quoted ? "hostile_q.lst" : "hostile.lst", MakeHostileList(seed, quoted, 400));
      FixerSession session(module, false);
      // Seed 12 checks the full list, seeds 11 and 13 the fast one.
      ASSERT_TRUE(session.Check(Request(list, quoted, seed % 2 == 0))) << "seed " << seed;
      // Traversal, absolute and overlong paths are refused; the rest is checked.
      EXPECT_EQ(session.report().checkResult, 60) << "seed " << seed;
      // The result of the fix is not compared, because the server offers none of the generated
      // files. What counts is where files end up, which is checked even when nothing was broken.
      if (session.report().brokenCount > 0) {
        ASSERT_TRUE(session.Fix()) << "seed " << seed;
      }
      EXPECT_EQ(OutsideTheGame(ListTree(temp.path())), L"") << "seed " << seed << (quoted ? " quoted" : " pipe");
    }
  }
}

}  // namespace
