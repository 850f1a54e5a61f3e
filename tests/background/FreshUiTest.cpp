// The UI resource freshness check with the real download manager, MD5 and
// text-file components of BrisaFact.dll and downloads from a local server.
// The game folder is <temp>\Game; list paths are relative to <temp>.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DemoGame.h"
#include "FreshUiSample.h"
#include "HttpServer.h"
#include "MessagePump.h"
#include "TestFiles.h"
#include "UnixLink.h"
#include "update/FreshUI.h"

namespace {

using Brisa::FreshListTexts;
using Brisa::FreshUI;
using demo::FreshUiFile;

// The cases lay out a game folder and a server, run one check through FreshCheck::Run and look at
// three things: the result told to the listener, the files on disk and the requests the server
// counted. The listener counts its calls, since a check must report its end exactly once. Messages
// have to be pumped for that end to arrive. A case that runs several checks resets the listener in
// between, or Run would take the earlier end for the new one.
struct RecordingListener : Brisa::FreshUIListener {
  void OnFreshUIDone(BOOL success) override {
    ++calls;
    lastSuccess = success;
  }
  int calls = 0;
  BOOL lastSuccess = FALSE;
};

// The struct starts zeroed because wcsncpy adds no terminator when the text fills the limit.
FreshListTexts Texts(const std::wstring& url, const std::string& md5) {
  FreshListTexts texts = {};
  wcsncpy(texts.szListUrl, url.c_str(), 255);
  wcsncpy(texts.szListMd5, demo::Widen(md5).c_str(), 127);
  return texts;
}

class FreshCheck : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_temp.valid());
    ASSERT_TRUE(m_server.Start());
    m_game = m_temp / L"Game";
    CreateDirectoryW(m_game.c_str(), nullptr);
    // Version 2 of the sample files is the current one, which the list describes. Cases that need
    // outdated files install version 1.
    m_files = demo::MakeFreshUiFiles(L"Game", 2);
    m_list = demo::MakeFreshUiList(m_files);
  }

  // Serves the list and the files below `folder` ("/ui").
  void Publish(const std::string& folder, const std::string& listName = "freshui.lst") {
    m_server.AddRoute(folder + "/" + listName, m_list);
    for (const FreshUiFile& file : m_files) m_server.AddRoute(ServedPath(folder, file), file.content);
  }
  static std::string ServedPath(const std::string& folder, const FreshUiFile& file) {
    std::string path = demo::Narrow(file.path);
    for (char& c : path)
      if (c == '\\') c = '/';
    return folder + "/" + path;
  }
  // A failed ASSERT returns from this helper alone; the case that called it goes on and is marked
  // as failed.
  void InstallFiles(const std::vector<FreshUiFile>& files) {
    for (const FreshUiFile& file : files) ASSERT_TRUE(WriteFileBytes(m_temp / file.path, file.content));
  }
  void ExpectInstalled(const std::vector<FreshUiFile>& files) {
    for (const FreshUiFile& file : files)
      EXPECT_EQ(ReadFileBytes(m_temp / file.path), file.content) << ToUtf8(file.path);
  }

  // Runs one check to its end; false when it did not end in time.
  bool Run(const std::wstring& url, const std::string& md5) {
    const FreshListTexts texts = Texts(url, md5);
    // The texts are a local, which lives until the check has ended or timed out.
    m_fresh.StartFreshCheck(m_game.c_str(), &texts, &m_listener);
    EXPECT_EQ(m_listener.calls, 0) << "the end is told from the window, never from inside the call";
    const bool ended = PumpUntil([&] { return m_listener.calls > 0; }, 15000);
    PumpFor(100);  // nothing more may follow
    EXPECT_EQ(m_listener.calls, 1);
    return ended;
  }

  TempDirectory m_temp;
  VexoHttp::HttpServer m_server;
  std::wstring m_game;
  std::vector<FreshUiFile> m_files;
  std::string m_list;
  FreshUI m_fresh;
  RecordingListener m_listener;
};

TEST_F(FreshCheck, GoodListWithEveryFileInPlaceEndsAtOnceWithoutDownloads) {
  // Nothing is published in this case: list and files are all on disk, so any request at all would
  // show in the server's count.
  ASSERT_TRUE(WriteFileBytes(m_game + L"\\freshui.lst", m_list));
  InstallFiles(m_files);
  ASSERT_TRUE(Run(m_server.Url("/ui"), demo::Md5Hex(m_list)));
  EXPECT_TRUE(m_listener.lastSuccess);
  EXPECT_EQ(m_server.TotalRequests(), 0);
  ExpectInstalled(m_files);
}

TEST_F(FreshCheck, PreparedListReplacesAWrongOneAndTheNewFolderGoesBeforeTheCompare) {
  // The installed list does not have the digest asked for, while the one in ui\new does; that one
  // is moved into place without a download.
  ASSERT_TRUE(WriteFileBytes(m_game + L"\\freshui.lst", "[AutoCheck]\r\n\"Game\\old.txt\" 00 1 0\r\n"));
  ASSERT_TRUE(WriteFileBytes(m_game + L"\\ui\\new\\freshui.lst", m_list));
  ASSERT_TRUE(WriteFileBytes(m_game + L"\\ui\\new\\leftover.bin", "from an earlier run"));
  InstallFiles(m_files);
  ASSERT_TRUE(Run(m_server.Url("/ui"), demo::Md5Hex(m_list)));
  EXPECT_TRUE(m_listener.lastSuccess);
  EXPECT_EQ(ReadFileBytes(m_game + L"\\freshui.lst"), m_list);
  EXPECT_FALSE(FileExistsAt(m_game + L"\\ui\\new")) << "the new folder is deleted";
  EXPECT_EQ(m_server.TotalRequests(), 0);
}

TEST_F(FreshCheck, ListIsFetchedFirstThenStaleFilesAreDownloadedVerifiedAndMovedIntoPlace) {
  Publish("/ui");
  std::vector<FreshUiFile> old = demo::MakeFreshUiFiles(L"Game", 1);
  // The three files are in three states: the first is outdated, the second is current and the
  // third is missing. The first and the third must be fetched.
  InstallFiles({old[0]});            // differs
  InstallFiles({m_files[1]});        // already fresh
  ASSERT_TRUE(Run(m_server.Url("/ui"), demo::Md5Hex(m_list)));  // the folder's address
  EXPECT_TRUE(m_listener.lastSuccess);
  EXPECT_EQ(m_server.RequestCount("/ui/freshui.lst"), 1);
  EXPECT_EQ(m_server.RequestCount(ServedPath("/ui", m_files[0])), 1);
  EXPECT_EQ(m_server.RequestCount(ServedPath("/ui", m_files[1])), 0) << "a matching file is not downloaded";
  EXPECT_EQ(m_server.RequestCount(ServedPath("/ui", m_files[2])), 1);
  ExpectInstalled(m_files);
  EXPECT_EQ(ReadFileBytes(m_game + L"\\freshui.lst"), m_list);
  EXPECT_FALSE(FileExistsAt(m_game + L"\\ui\\new"));
}

TEST_F(FreshCheck, ListAddressEndingInTheListNameIsTheListAndItsFolderTheBase) {
  // The name is served in other letter case than freshui.lst, so the case also shows that the
  // ending is recognised regardless of case.
  Publish("/cdn/v2", "FreshUI.LST");
  ASSERT_TRUE(Run(m_server.Url("/cdn/v2/FreshUI.LST"), demo::Md5Hex(m_list)));
  EXPECT_TRUE(m_listener.lastSuccess);
  EXPECT_EQ(m_server.RequestCount("/cdn/v2/FreshUI.LST"), 1);
  EXPECT_EQ(m_server.RequestCount("/cdn/v2/FreshUI.LST/freshui.lst"), 0);
  ExpectInstalled(m_files);
}

TEST_F(FreshCheck, FileWithTheWrongDigestFailsAndLeavesEverythingInstalledAsItWas) {
  Publish("/ui");
  // The list sorts banner.png, skin.xml, strings.txt; downloads run in the
  // reverse order: strings.txt arrives, skin.xml arrives wrong, and banner.png
  // is never asked for.
  m_server.AddRoute(ServedPath("/ui", m_files[0]), "tampered");
  std::vector<FreshUiFile> old = demo::MakeFreshUiFiles(L"Game", 1);
  InstallFiles(old);
  ASSERT_TRUE(Run(m_server.Url("/ui"), demo::Md5Hex(m_list)));
  EXPECT_FALSE(m_listener.lastSuccess);
  // strings.txt had arrived intact, yet the old one stays: nothing is moved into place until all
  // downloads have been verified.
  ExpectInstalled(old);
  EXPECT_EQ(m_server.RequestCount(ServedPath("/ui", m_files[2])), 1);
  EXPECT_EQ(m_server.RequestCount(ServedPath("/ui", m_files[0])), 1);
  EXPECT_EQ(m_server.RequestCount(ServedPath("/ui", m_files[1])), 0) << "the queue stops at the failure";
}

TEST_F(FreshCheck, DownloadedListWithTheWrongDigestIsNeitherUsedNorKept) {
  Publish("/ui");
  ASSERT_TRUE(WriteFileBytes(m_game + L"\\freshui.lst", "installed list"));
  ASSERT_TRUE(Run(m_server.Url("/ui"), "0123456789abcdef0123456789abcdef"));
  EXPECT_FALSE(m_listener.lastSuccess);
  EXPECT_FALSE(FileExistsAt(m_game + L"\\freshui.lst")) << "a list that arrived wrong does not stand";
  EXPECT_FALSE(FileExistsAt(m_game + L"\\ui\\new"));
  EXPECT_EQ(m_server.TotalRequests(), 1) << "none of its entries is asked for";
}

// The list's own task names the list's path, which the download manager sees;
// the manager's part file keeps a transfer cut short from standing as the list.
TEST_F(FreshCheck, ListIsDownloadedOntoItsOwnPathAndACutTransferLeavesTheInstalledOne) {
  Publish("/ui");
  VexoHttp::Fault slow;
  slow.chunkDelayMs = 100;
  slow.chunkSize = 64;
  m_server.SetFault("/ui/freshui.lst", slow);
  const FreshListTexts texts = Texts(m_server.Url("/ui"), demo::Md5Hex(m_list));
  m_fresh.StartFreshCheck(m_game.c_str(), &texts, &m_listener);
  ASSERT_TRUE(PumpUntil([&] { return m_server.RequestCount("/ui/freshui.lst") > 0; }, 5000));
  ASSERT_FALSE(m_fresh.Tasks().empty());
  EXPECT_EQ(std::wstring(m_fresh.Tasks().front().szLocalPath), m_game + L"\\freshui.lst");
  ASSERT_TRUE(PumpUntil([&] { return m_listener.calls > 0; }, 15000));
  EXPECT_TRUE(m_listener.lastSuccess);
  EXPECT_EQ(ReadFileBytes(m_game + L"\\freshui.lst"), m_list);
  ExpectInstalled(m_files);

  m_listener = RecordingListener();
  ASSERT_TRUE(WriteFileBytes(m_game + L"\\freshui.lst", "installed list"));
  VexoHttp::Fault cut;
  cut.dropAfterBytes = 10;
  m_server.SetFault("/ui/freshui.lst", cut);
  ASSERT_TRUE(Run(m_server.Url("/ui"), demo::Md5Hex(m_list)));
  EXPECT_FALSE(m_listener.lastSuccess);
  EXPECT_EQ(ReadFileBytes(m_game + L"\\freshui.lst"), "installed list");
  EXPECT_FALSE(FileExistsAt(m_game + L"\\freshui.lst.part"));
}

TEST_F(FreshCheck, UnsafeListPathsFailTheCheckBeforeAnythingIsDownloaded) {
  // One path for each way out of the folder or into something that is no plain file: parent steps
  // at the start and in the middle, a drive, a network share, a rooted path, a device name and a
  // named stream.
  const wchar_t* const unsafe[] = {
      L"..\\outside.txt", L"Game\\..\\..\\outside.txt", L"C:\\outside.txt", L"\\\\server\\share\\x.txt",
      L"\\rooted.txt",    L"Game\\ui\\con.txt",         L"Game\\a:stream",
  };
  for (const wchar_t* path : unsafe) {
    SCOPED_TRACE(ToUtf8(path));
    // Run expects exactly one call, so each path starts with a fresh listener.
    m_listener = RecordingListener();
    std::vector<FreshUiFile> files = m_files;
    files.push_back({path, "payload"});
    const std::string list = demo::MakeFreshUiList(files);
    // The list is installed with its matching digest, so the check gets as far as the paths, and
    // the bad path is the one reason left to fail.
    ASSERT_TRUE(WriteFileBytes(m_game + L"\\freshui.lst", list));
    // Everything is served, the bad path included. A download would succeed and be counted, so the
    // zero below is not owed to a missing route.
    for (const FreshUiFile& file : files) m_server.AddRoute(ServedPath("/ui", file), file.content);
    ASSERT_TRUE(Run(m_server.Url("/ui"), demo::Md5Hex(list)));
    EXPECT_FALSE(m_listener.lastSuccess);
    EXPECT_EQ(m_server.TotalRequests(), 0);
    EXPECT_FALSE(FileExistsAt(m_temp / L"outside.txt"));
    EXPECT_FALSE(FileExistsAt(m_game + L"\\ui\\skin.xml")) << "nothing is moved into place";
  }
}

TEST_F(FreshCheck, NewFolderThatIsALinkIsNeitherFollowedNorDeleted) {
  Publish("/ui");
  const std::wstring elsewhere = m_temp / L"elsewhere";
  ASSERT_TRUE(WriteFileBytes(elsewhere + L"\\precious.txt", "not the game's"));
  CreateDirectoryW((m_game + L"\\ui").c_str(), nullptr);
  // The link takes the place of the folder the check would download into and delete afterwards.
  // Following it would write to, or empty, a folder outside the game.
  UnixLink link(elsewhere, m_game + L"\\ui\\new");
  ASSERT_TRUE(link.valid());
  ASSERT_TRUE(Run(m_server.Url("/ui"), demo::Md5Hex(m_list)));
  EXPECT_FALSE(m_listener.lastSuccess);
  EXPECT_EQ(ReadFileBytes(elsewhere + L"\\precious.txt"), "not the game's");
  EXPECT_EQ(m_server.TotalRequests(), 0) << "nothing is downloaded through the link";
}

TEST_F(FreshCheck, MissingTextsOrAnEmptySectionFail) {
  ASSERT_TRUE(Run(L"", demo::Md5Hex(m_list)));
  EXPECT_FALSE(m_listener.lastSuccess);
  m_listener = RecordingListener();
  ASSERT_TRUE(Run(m_server.Url("/ui"), ""));
  EXPECT_FALSE(m_listener.lastSuccess);
  m_listener = RecordingListener();
  // The section is there under another name than the [AutoCheck] the check reads, so a list with
  // the right digest still has no entries, which counts as failure and not as nothing to do.
  const std::string empty = "[KeyCheck]\r\n\"Game\\ui\\skin.xml\" 00 1 0\r\n";
  ASSERT_TRUE(WriteFileBytes(m_game + L"\\freshui.lst", empty));
  ASSERT_TRUE(Run(m_server.Url("/ui"), demo::Md5Hex(empty)));
  EXPECT_FALSE(m_listener.lastSuccess);
  EXPECT_EQ(m_server.TotalRequests(), 0);
}

TEST(FreshCheckTeardown, DestroyedDuringADownloadRemovesItsTaskAndHearsNothingMore) {
  TempDirectory temp;
  VexoHttp::HttpServer server;
  ASSERT_TRUE(server.Start());
  const std::string list = demo::MakeFreshUiList(demo::MakeFreshUiFiles(L"Game", 2));
  server.AddRoute("/ui/freshui.lst", list);
  VexoHttp::Fault slow;
  slow.chunkDelayMs = 200;
  slow.chunkSize = 16;
  server.SetFault("/ui/freshui.lst", slow);
  const std::wstring game = temp / L"Game";
  CreateDirectoryW(game.c_str(), nullptr);
  RecordingListener listener;
  {
    FreshUI fresh;
    const FreshListTexts texts = Texts(server.Url("/ui"), demo::Md5Hex(list));
    fresh.StartFreshCheck(game.c_str(), &texts, &listener);
    ASSERT_TRUE(PumpUntil([&] { return server.RequestCount("/ui/freshui.lst") > 0; }, 5000));
  }
  PumpFor(300);  // a quiet spell: the destroyed check may tell nothing
  EXPECT_EQ(listener.calls, 0);
  EXPECT_FALSE(FileExistsAt(game + L"\\freshui.lst"));
}

}  // namespace
