// launcher-host install as a new player's launcher runs it: a published
// version into an empty folder, byte for byte; a failed run that leaves no
// installed version and a second run that goes on from there; a folder
// holding the game already, which is updated instead; folders it refuses.
#include <gtest/gtest.h>

#include "HostTestSupport.h"
#include "HttpServer.h"
#include "InstalledVersion.h"
#include "ServerFolder.h"

namespace {

// Installs a game through the host's command line and compares the result with the build it was
// published from. SetUp publishes b1 as 1.0 and b2 as 1.1 into www and starts a server on it;
// Install runs the host against that server and, without --version, gets 1.1. Installed reads the
// version back from the game folder and ExpectGameIs compares file bytes. Server faults, a second
// server and a changed version list provide failing cases.
class HostInstall : public ::testing::Test {
 protected:
  void SetUp() override {
    folder.Write(L"b1\\game.exe", "game 1");
    folder.Write(L"b1\\data\\ui pack.dat", std::string(300000, 'u'));
    folder.Write(L"b1\\data\\old.txt", "old");
    folder.Write(L"b2\\game.exe", "game 2");
    // The same bytes as in b1, so an install of 1.1 fetches this file from its address under
    // /1.0/. The request counts and the 502 fault in the tests below rely on that path.
    folder.Write(L"b2\\data\\ui pack.dat", std::string(300000, 'u'));
    folder.Write(L"b2\\data\\new.txt", "new");
    for (const auto& build : {std::make_pair(L"b1", L"1.0"), std::make_pair(L"b2", L"1.1")}) {
      VexoManifest::PublishRequest request;
      request.buildDir = folder.Child(build.first);
      request.serverDir = www;
      request.versionKey = build.second;
      VexoManifest::PublishSummary summary;
      std::wstring error;
      ASSERT_TRUE(VexoManifest::PublishVersion(request, nullptr, summary, error)) << ToUtf8(error);
    }
    ASSERT_TRUE(server.Start());
  }
  ChildResult Install(const std::wstring& extra = std::wstring()) {
    return RunHost(L"install --server " + server.BaseUrl() + L" --game \"" + game + L"\"" + extra);
  }
  std::wstring Installed() {
    std::wstring version, error;
    VexoManifest::ReadInstalledVersion(game, version, error);
    return version;
  }
  // Looks at the named files and does not notice extra ones, so the tests that expect a file to be
  // removed check that apart.
  void ExpectGameIs(const wchar_t* build, const std::vector<const wchar_t*>& files) {
    for (const wchar_t* file : files)
      EXPECT_EQ(ReadFileBytes(folder.Child(std::wstring(build) + L"\\" + file)), ReadFileBytes(game + L"\\" + file))
          << ToUtf8(file);
  }

  TempDirectory folder;
  const std::wstring www = folder.Child(L"www");
  // SetUp creates nothing under players, so the install has to make both folders itself.
  const std::wstring game = folder.Child(L"players\\game");
  VexoHttp::HttpServer server{www};
};

TEST_F(HostInstall, AVersionGoesIntoAMissingFolderByteForByte) {
  ChildResult run = Install(L" --version 1.0");
  ASSERT_EQ(0u, run.exitCode) << run.output;
  EXPECT_NE(std::string::npos, run.output.find("install: installed b1 1.0 into")) << run.output;
  EXPECT_EQ(L"1.0", Installed());
  ExpectGameIs(L"b1", {L"game.exe", L"data\\ui pack.dat", L"data\\old.txt"});
  EXPECT_FALSE(FileExistsAt(game + L"\\VexoUpdate"));
}

TEST_F(HostInstall, AFailedRunInstallsNothingAndTheNextGoesOnFromThere) {
  VexoHttp::Fault missing;
  missing.status = 404;
  // This install takes 1.1, whose game.exe differs from that of 1.0 and is therefore fetched from
  // /1.1/.
  server.SetFault("/1.1/game.exe", missing);
  ChildResult run = Install();
  EXPECT_EQ(1u, run.exitCode) << run.output;
  EXPECT_NE(std::string::npos, run.output.find("install: failed, nothing is installed")) << run.output;
  EXPECT_FALSE(FileExistsAt(game + L"\\mmog_data.xml"));

  server.ClearFault("/1.1/game.exe");
  // Taken between the two runs. The count can stay the same only if the first run already fetched
  // this file: had it not, the second would have to ask for it and the comparison at the end would
  // fail.
  const int bigFileRequests = server.RequestCount("/1.0/data/ui pack.dat");
  run = Install();
  ASSERT_EQ(0u, run.exitCode) << run.output;
  EXPECT_EQ(L"1.1", Installed());
  ExpectGameIs(L"b2", {L"game.exe", L"data\\ui pack.dat", L"data\\new.txt"});
  EXPECT_FALSE(FileExistsAt(game + L"\\data\\old.txt"));
  // Whatever the first run had downloaded is not asked for again.
  EXPECT_EQ(bigFileRequests, server.RequestCount("/1.0/data/ui pack.dat"));
}

TEST_F(HostInstall, MirrorsAfterACommaServeWhatTheServerCannot) {
  VexoHttp::HttpServer mirror{www};
  ASSERT_TRUE(mirror.Start());
  VexoHttp::Fault busy;
  busy.status = 502;
  // The fault hits one file on the first server. The version list and the other files can still
  // come from there, so the mirror is needed for this file alone.
  server.SetFault("/1.0/data/ui pack.dat", busy);
  const ChildResult run = RunHost(L"install --server " + server.BaseUrl() + L"," + mirror.BaseUrl() + L" --game \"" +
                                  game + L"\"");
  ASSERT_EQ(0u, run.exitCode) << run.output;
  EXPECT_NE(std::string::npos, run.output.find("from the mirror " + ToUtf8(mirror.BaseUrl()))) << run.output;
  EXPECT_EQ(1, mirror.RequestCount("/1.0/data/ui pack.dat"));
  ExpectGameIs(L"b2", {L"game.exe", L"data\\ui pack.dat", L"data\\new.txt"});
}

TEST_F(HostInstall, WithTrustedKeysOnlyTheSignedListInstallsAndTheGameKeepsTheKeys) {
  const std::wstring key = folder.Child(L"publisher.key");
  ASSERT_EQ(0u, RunHost(L"keygen --out \"" + key + L"\"").exitCode);
  ASSERT_EQ(0u, RunHost(L"sign \"" + www + L"\" --key \"" + key + L"\"").exitCode);
  const std::wstring trust = L" --trust \"" + key + L".pub\"";

  // A list changed after it was signed is refused before anything is written.
  const std::string signedList = ReadFileBytes(www + L"\\manifest.xml");
  // One added space is enough: the signature is tied to the file's bytes, so it no longer fits,
  // though the XML means the same.
  ASSERT_TRUE(WriteFileBytes(www + L"\\manifest.xml", signedList + " "));
  ChildResult run = Install(trust);
  EXPECT_EQ(1u, run.exitCode) << run.output;
  EXPECT_NE(std::string::npos, run.output.find("install: refused:")) << run.output;
  EXPECT_FALSE(FileExistsAt(game));

  // Putting the exact bytes back makes the old signature fit again without signing anew.
  ASSERT_TRUE(WriteFileBytes(www + L"\\manifest.xml", signedList));
  run = Install(trust);
  ASSERT_EQ(0u, run.exitCode) << run.output;
  EXPECT_EQ(std::string::npos, run.output.find("warning")) << run.output;
  ExpectGameIs(L"b2", {L"game.exe", L"data\\ui pack.dat", L"data\\new.txt"});
  EXPECT_EQ(ReadFileBytes(key + L".pub"), ReadFileBytes(game + L"\\config\\trustedkeys.txt"));
}

TEST_F(HostInstall, TheSameGameIsUpdatedAndAnyOtherFolderRefused) {
  // 1.0 is asked for by number so that the next run, which goes to 1.1, has something to update.
  ASSERT_EQ(0u, Install(L" --version 1.0").exitCode);
  ChildResult run = Install();
  ASSERT_EQ(0u, run.exitCode) << run.output;
  EXPECT_NE(std::string::npos, run.output.find("holds version 1.0 of b1 already; updating it")) << run.output;
  EXPECT_NE(std::string::npos, run.output.find("update: updated 1.0 -> 1.1")) << run.output;
  ExpectGameIs(L"b2", {L"game.exe", L"data\\ui pack.dat", L"data\\new.txt"});
  EXPECT_FALSE(FileExistsAt(game + L"\\data\\old.txt"));

  const std::wstring other = folder.Write(L"other\\notes.txt", "mine");
  run = RunHost(L"install --server " + server.BaseUrl() + L" --game \"" + folder.Child(L"other") + L"\"");
  EXPECT_EQ(1u, run.exitCode) << run.output;
  EXPECT_NE(std::string::npos, run.output.find("already holds files")) << run.output;
  EXPECT_EQ("mine", ReadFileBytes(other));
  run = Install(L" --version 0.9");
  EXPECT_EQ(1u, run.exitCode) << run.output;
  EXPECT_NE(std::string::npos, run.output.find("version 0.9 is not on the server")) << run.output;
  // A missing --server is a bad command line and exits with 2, unlike the refusals above, which
  // exit with 1.
  EXPECT_EQ(2u, RunHost(L"install --game \"" + game + L"\"").exitCode);
}

}  // namespace
