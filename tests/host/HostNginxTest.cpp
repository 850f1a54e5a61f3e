// Both halves of an update system against a real web server: builds are
// published with launcher-host publish into a folder that the distribution's
// nginx serves as it stands, then a player's game is installed, updated
// (its download cut part-way and resumed through a range request), checked,
// damaged and repaired, and pre-downloaded by the background downloader;
// afterwards every file is byte for byte the build's.
#include <gtest/gtest.h>

#include <map>

#include "HostTestSupport.h"
#include "NginxServer.h"
#include "Staging.h"

namespace {

using BuildFiles = std::map<std::wstring, std::string>;

std::string Pattern(size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  // i * 131 repeats after 256 bytes, and i >> 9 adds one more every 512, so neighbouring blocks
  // differ. With seed 1, byte 0 is 7, byte 1 is 138 and byte 512 is 8.
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + seed * 7 + (i >> 9)) & 0xFF);
  return bytes;
}

class HostNginx : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!NginxServer::Installed()) GTEST_SKIP() << "nginx is not installed (scripts/setup.sh installs it)";
    base = {{L"game.exe", Pattern(20000, 1)},
            {L"data\\big.pak", Pattern(3 << 20, 2)},
            {L"data\\ui pack.dat", Pattern(70000, 3)},
            {L"data\\old.txt", "old"},
            {L"maps\\town.map", Pattern(4096, 4)}};
    // Against base, game.exe and big.pak change, old.txt goes and one file is new; the other two
    // stay the same. That leaves three files to download for 1.1, the number the staging test
    // expects.
    next = base;
    next[L"game.exe"] = Pattern(20001, 5);
    next[L"data\\big.pak"] = Pattern(3 << 20, 6);
    next.erase(L"data\\old.txt");
    next[L"data\\new file.txt"] = "new";
    Write(L"b1", base);
    Write(L"b2", next);
    ASSERT_EQ(0u, RunHost(L"publish --build \"" + folder.Child(L"b1") + L"\" --version 1.0 --into \"" + www + L"\"").exitCode);
    ASSERT_EQ(0u, RunHost(L"publish --build \"" + folder.Child(L"b2") + L"\" --version 1.1 --into \"" + www + L"\"").exitCode);
    ASSERT_TRUE(nginx.Start()) << nginx.error();
  }
  void Write(const std::wstring& build, const BuildFiles& files) {
    for (const auto& file : files) folder.Write(build + L"\\" + file.first, file.second);
  }
  void ExpectGameIs(const BuildFiles& files) {
    // Compared inside EXPECT_TRUE, because EXPECT_EQ would print both contents on a difference, up
    // to 3 MiB each.
    for (const auto& file : files)
      EXPECT_TRUE(file.second == ReadFileBytes(game + L"\\" + file.first)) << ToUtf8(file.first) << " differs";
  }
  std::wstring Server() const { return L" --server " + nginx.BaseUrl(); }
  std::wstring Game() const { return L" --game \"" + game + L"\""; }
  std::wstring CheckArguments(const wchar_t* key, bool quoted) const {
    const std::wstring list = std::wstring(L"/check/") + key + (quoted ? L"/game_quoted.lst" : L"/game.lst");
    const std::string md5 = ReadFileBytes(www + L"\\check\\" + key + (quoted ? L"\\game_quoted.lst.md5" : L"\\game.lst.md5"));
    // In the quoted form the suffix first completes the base address, so key 1.1 gives
    // /check/1.1/Game, and then adds the options; the pipe form stops at /check/1.1.
    return L"check" + Game() + L" --list " + nginx.BaseUrl() + list + L" --md5 " + std::wstring(md5.begin(), md5.end()) +
           L" --base " + nginx.BaseUrl() + L"/check/" + key + (quoted ? L"/Game --quoted --full" : L"");
  }

  TempDirectory folder;
  const std::wstring www = folder.Child(L"www");
  const std::wstring game = folder.Child(L"player\\game");
  BuildFiles base, next;
  // Slow enough that an update can be ended in the middle of the big file.
  NginxServer nginx{www, "limit_rate 4m;"};
};

TEST_F(HostNginx, InstallUpdateWithAResumedDownloadCheckDamageAndFix) {
  ChildResult run = RunHost(L"install" + Server() + Game() + L" --version 1.0");
  ASSERT_EQ(0u, run.exitCode) << run.output;
  ExpectGameIs(base);

  // The update is ended while the big file is half-way; the next one resumes it.
  const std::wstring part = VexoManifest::PartFilePath(game + L"\\VexoUpdate\\1.1\\data\\big.pak");
  const TempDirectory outputFolder;
  ChildOptions options;
  options.inheritInput = false;
  options.outputFile = outputFolder.Child(L"update.txt");
  // Waits up to about 30 seconds (3000 times 10 ms) for the part file to reach 256 KiB, then ends
  // the process. At 4 MiB a second the 3 MiB file takes about 0.75 seconds, which leaves many
  // polls between that size and the end.
  options.whileRunning = [&](DWORD processId) {
    for (int i = 0; i < 3000; ++i) {
      WIN32_FILE_ATTRIBUTE_DATA data = {};
      if (GetFileAttributesExW(part.c_str(), GetFileExInfoStandard, &data) && data.nFileSizeLow >= (256u << 10)) break;
      Sleep(10);
    }
    HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, processId);
    // The exit code 9 given here is what the check below looks for, to tell an update cut short
    // from one that finished by itself.
    if (process != nullptr) TerminateProcess(process, 9), CloseHandle(process);
  };
  run = RunChild(L"\"" + TestProgramDirectory() + L"launcher-host.exe\" update" + Game() + Server(), options);
  EXPECT_EQ(9u, run.exitCode) << run.output;
  ASSERT_TRUE(FileExistsAt(part)) << "the update ended before the big file";
  run = RunHost(L"update" + Game() + Server());
  ASSERT_EQ(0u, run.exitCode) << run.output;
  EXPECT_NE(std::string::npos, run.output.find("update: updated 1.0 -> 1.1")) << run.output;
  // Status 206 answers a range request, so the second run was sent a part of the file rather than
  // the whole.
  EXPECT_NE(std::string::npos, nginx.AccessLog().find("\"GET /1.1/data/big.pak HTTP/1.1\" 206 ")) << nginx.AccessLog();
  ExpectGameIs(next);
  EXPECT_FALSE(FileExistsAt(game + L"\\data\\old.txt"));

  EXPECT_EQ(0u, RunHost(L"publish --check \"" + www + L"\"").exitCode);
  for (bool quoted : {false, true}) {
    SCOPED_TRACE(quoted ? "quoted list" : "pipe list");
    run = RunHost(CheckArguments(L"1.1", quoted));
    EXPECT_EQ(0u, run.exitCode) << run.output;
    // Each round damages the game anew; the first round's repair is what lets the second begin
    // with a check that passes.
    ASSERT_TRUE(WriteFileBytes(game + L"\\game.exe", "damaged"));
    ASSERT_TRUE(DeleteFileW((game + L"\\data\\ui pack.dat").c_str()));
    run = RunHost(CheckArguments(L"1.1", quoted) + L" --fix");
    EXPECT_EQ(0u, run.exitCode) << run.output;
    ExpectGameIs(next);
  }
}

TEST_F(HostNginx, TheBackgroundDownloaderStagesTheNextVersionForTheUpdate) {
  ASSERT_EQ(0u, RunHost(L"install" + Server() + Game() + L" --version 1.0").exitCode);
  const std::wstring log = folder.Child(L"bkg.log");
  ChildResult run = RunHost(L"bkgdownload" + Game() + Server() + L" --log \"" + log + L"\"");
  ASSERT_EQ(0u, run.exitCode) << run.output;
  // The command returns while the downloader may still be at work, so its log is polled, for about
  // 30 seconds at most.
  for (int i = 0; i < 3000 && ReadFileBytes(log).find("staging done") == std::string::npos; ++i) Sleep(10);
  ASSERT_NE(std::string::npos, ReadFileBytes(log).find("staging done: 3 staged")) << ReadFileBytes(log);
  run = RunHost(L"update" + Game() + Server());
  ASSERT_EQ(0u, run.exitCode) << run.output;
  ExpectGameIs(next);
  // Each file of 1.1 came over the wire once: the update took what was staged.
  const std::string access = nginx.AccessLog();
  // The search text ends with a space, so the path must end at big.pak. A second fetch by the
  // update would make the count 2.
  size_t count = 0;
  for (size_t at = access.find("GET /1.1/data/big.pak "); at != std::string::npos;
       at = access.find("GET /1.1/data/big.pak ", at + 1))
    ++count;
  EXPECT_EQ(1u, count) << access;
}

}  // namespace
