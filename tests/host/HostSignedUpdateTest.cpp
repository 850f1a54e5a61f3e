// launcher-host update against signed version lists: whoever answers in the
// version server's place (another key, a list edited after signing, an old
// list replayed, an expired one, a file swapped under a kept MD5, a signature
// without its field, a trusted key of the wrong type) gets refused, and the
// game stays exactly as it was with nothing of theirs staged.
#include <gtest/gtest.h>

#include <functional>

#include "DemoGame.h"
#include "HostTestSupport.h"
#include "HttpServer.h"
#include "InstalledVersion.h"
#include "ManifestTrust.h"
#include "PublishSigning.h"
#include "Staging.h"
#include "util/WholeFile.h"

namespace {

// The codes are looked for in the output in decimal, as std::to_string writes them: 0x2C000404
// appears as 738198532 and 0x2C000405 as 738198533. The third is already written in decimal.
constexpr unsigned kNotSigned = 0x2C000404;
constexpr unsigned kStaleList = 0x2C000405;
constexpr unsigned kVerifyFailed = 738198003;

// Changes only the first occurrence. If the text is not there the test is marked as failed but
// goes on with the text unchanged.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(std::string::npos, at) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

class HostSignedUpdate : public ::testing::Test {
 protected:
  // The order matters: the version set must exist before it is signed, the publisher key is read
  // from the keys folder that was handed to the signing step, and the snapshot is taken once the
  // game is complete.
  void SetUp() override {
    std::wstring error;
    ASSERT_TRUE(VexoManifest::WriteSampleGame(game, error)) << ToUtf8(error);
    ASSERT_TRUE(demo::WriteSampleConfig(game, &error)) << ToUtf8(error);
    ASSERT_TRUE(VexoManifest::WriteSampleVersionSet(versions, false, nullptr, error)) << ToUtf8(error);
    ASSERT_TRUE(VexoManifest::SignSampleSet(versions, game, keys, error)) << ToUtf8(error);
    ASSERT_TRUE(VexoManifest::ReadKeyFile(keys + L"\\publisher.key", privateKey, error)) << ToUtf8(error);
    ASSERT_TRUE(server.Start());
    gameBefore = Snapshot();
  }
  ChildResult Update() {
    return RunHost(L"update --game \"" + game + L"\" --server " + server.BaseUrl() + L" --timeout 60");
  }
  std::string Manifest() const { return Brisa::ReadWholeFile(versions + L"\\manifest.xml"); }
  // Serves `text` as the list with a valid signature by `key` over it.
  void ServeSigned(const std::string& text, const std::string& key) {
    // The signature covers exactly the bytes written to manifest.xml, so the text must not be
    // altered between signing and writing. Both files are replaced, which leaves a matching pair
    // even when the key is not one the launcher trusts.
    std::string signature;
    std::wstring error;
    ASSERT_TRUE(VexoManifest::SignBytes(key, text, signature, error)) << ToUtf8(error);
    ASSERT_TRUE(Brisa::WriteWholeFile(versions + L"\\manifest.xml", text));
    ASSERT_TRUE(Brisa::WriteWholeFile(versions + L"\\manifest.xml.sig", signature));
  }
  // Every file of the game but the launcher's own trust state, with its bytes.
  std::string Snapshot() const {
    // Compares a fixed set of paths, so an extra file does not show here; the refusal test asks
    // for evil.exe separately. The config folder is left out because the tests change the trust
    // files in it themselves.
    std::string all;
    for (const wchar_t* file : {L"game.exe", L"readme.txt", L"data\\world.pak", L"data\\items.txt",
                                L"data\\maps\\town.map", L"mmog_data.xml"})
      all += ToUtf8(file) + "=" + Brisa::ReadWholeFile(game + L"\\" + file) + "\n";
    return all;
  }

  // The paths depend on the folder and the server on versions, so this order of declaration has to
  // be kept.
  TempDirectory folder;
  const std::wstring game = folder.Child(L"game");
  const std::wstring versions = folder.Child(L"versions");
  const std::wstring keys = folder.Child(L"keys");
  std::string privateKey;
  std::string gameBefore;
  VexoHttp::HttpServer server{versions};
};

TEST_F(HostSignedUpdate, ASignedListUpdatesAndAnUnsignedLauncherWarns) {
  ChildResult run = Update();
  ASSERT_EQ(0u, run.exitCode) << run.output;
  EXPECT_NE(std::string::npos, run.output.find("update: updated 1.0 -> 1.2")) << run.output;
  // With a trusted key in place the run must not warn, which gives the warning expected further
  // down its meaning.
  EXPECT_EQ(std::string::npos, run.output.find("warning")) << run.output;

  // The same launcher without trusted keys works as before, and says so.
  DeleteFileW((game + L"\\config\\trustedkeys.txt").c_str());
  std::wstring error;
  // The first run left the game at 1.2. Setting the recorded version back to 1.1 gives the second
  // run an update to do.
  ASSERT_TRUE(VexoManifest::WriteInstalledVersion(game, L"1.1", error));
  run = Update();
  EXPECT_EQ(0u, run.exitCode) << run.output;
  EXPECT_NE(std::string::npos, run.output.find("warning: no trusted key")) << run.output;
}

// Each case alters the served folder or the launcher's trust files and then runs one update.
// Because every update must be refused, the game stays at its first version and the next case
// again has an update to refuse.
TEST_F(HostSignedUpdate, EveryAttackIsRefusedAndLeavesTheGameAsItWas) {
  // A valid key pair that the launcher has not been told to trust.
  std::string otherKey, otherPublic;
  std::wstring error;
  ASSERT_TRUE(VexoManifest::GenerateSigningKey(otherKey, otherPublic, error));
  // The list and signature each case starts from (signed afresh per case).
  std::string signedList, signature;
  // The attacks capture signedList and signature by reference. Both are still empty here and are
  // filled in the loop just before an attack runs, so each one works on the current case's list.
  struct Case {
    const char* name;
    std::function<void()> attack;
    unsigned code;
  } cases[] = {
      {"re-signed with another key", [&] { ServeSigned(signedList, otherKey); }, kNotSigned},
      {"one digest edited after signing",
       [&] {
         // The 5 skips the characters of md5=" and lands on the first digit of the first digest.
         // Swapping that digit for 0, or for 1 if it was 0, changes it for certain and keeps the
         // digest well formed, so only the signature can give the edit away.
         const size_t at = signedList.find("md5=\"") + 5;
         std::string edited = signedList;
         edited[at] = edited[at] == '0' ? '1' : '0';
         ASSERT_TRUE(Brisa::WriteWholeFile(versions + L"\\manifest.xml", edited));
       },
       kNotSigned},
      {"one path edited after signing",
       [&] {
         ASSERT_TRUE(Brisa::WriteWholeFile(versions + L"\\manifest.xml",
                                           Replaced(signedList, "path=\"readme.txt\"", "path=\"evil.exe\"")));
       },
       kNotSigned},
      {"the version edited after signing",
       [&] {
         ASSERT_TRUE(Brisa::WriteWholeFile(versions + L"\\manifest.xml",
                                           Replaced(signedList, "key=\"1.2\"", "key=\"1.3\"")));
       },
       kNotSigned},
      {"the signature file missing", [&] { DeleteFileW((versions + L"\\manifest.xml.sig").c_str()); }, kNotSigned},
      {"the signature field missing",
       [&] {
         // Keeps what comes before "sig=", so the signature file is present and readable but has
         // no signature in it.
         ASSERT_TRUE(Brisa::WriteWholeFile(versions + L"\\manifest.xml.sig",
                                           signature.substr(0, signature.find("sig="))));
       },
       kNotSigned},
      {"an old list replayed (rollback)",
       [&] {
         // The launcher accepted a list signed later than the one served.
         ASSERT_TRUE(Brisa::WriteWholeFile(game + L"\\config\\trust-state.ini",
                                           "[manifest]\r\nsigned=2099-01-01T00:00:00Z\r\n"));
       },
       kStaleList},
      {"an expired list replayed (freeze)",
       [&] {
         // The 9 skips the characters of expires=" and the 20 is the length of a time such as
         // 2000-01-01T00:00:00Z, so the new value fits exactly over the old one. The list is
         // signed again with the real key, which leaves the date as the only reason to refuse it.
         const size_t at = signedList.find("expires=\"") + 9;
         ServeSigned(signedList.substr(0, at) + "2000-01-01T00:00:00Z" + signedList.substr(at + 20), privateKey);
       },
       kStaleList},
      {"a file swapped, its MD5 in the list matching the swapped bytes",
       [&] {
         // As if the attacker had an MD5 collision: the signed list's MD5 is
         // the swapped file's, only its SHA-256 is the real one's.
         const std::string evil = "evil bytes";
         const std::wstring served = versions + L"\\1.2\\readme.txt";
         // Read before the file is overwritten, since the original bytes are needed below to prove
         // that the list still carries their SHA-256.
         const std::string real = Brisa::ReadWholeFile(served);
         std::wstring evilMd5;
         ASSERT_TRUE(Brisa::WriteWholeFile(served, evil));
         ASSERT_TRUE(VexoManifest::FileDigests(served, &evilMd5, nullptr));
         VexoManifest::Manifest manifest;
         ASSERT_TRUE(VexoManifest::ParseManifest(std::vector<BYTE>(signedList.begin(), signedList.end()), manifest,
                                                 error));
         // The last version in the list is taken to be 1.2, the one whose readme.txt was swapped
         // above.
         for (VexoManifest::FileEntry& file : manifest.versions.back().files) {
           if (file.path != L"readme.txt") continue;
           file.md5 = evilMd5;
           // The size has to match the 10 swapped bytes as well; otherwise a size check could
           // refuse the file before its SHA-256 is looked at.
           file.size = evil.size();
           const std::string realSha = VexoManifest::Sha256Hex(real.data(), real.size());
           // Confirms the setup: the entry must still hold the digest of the real file, or the
           // case would not test the SHA-256 comparison.
           EXPECT_EQ(file.sha256, std::wstring(realSha.begin(), realSha.end()));
         }
         // The list is properly signed, so the refusal must come from checking the file, hence a
         // code other than the one for a bad signature.
         ServeSigned(VexoManifest::WriteManifest(manifest), privateKey);
       },
       kVerifyFailed},
      {"a trusted key of the wrong type",
       [&] {
         // The key file is present but holds no key of a usable type. This must refuse the update,
         // unlike a missing key file, with which the launcher goes on and only warns.
         ASSERT_TRUE(Brisa::WriteWholeFile(game + L"\\config\\trustedkeys.txt", "p384:" + std::string(192, 'a') + "\n"));
       },
       kNotSigned},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from the published, signed server folder.
    ASSERT_TRUE(VexoManifest::WriteSampleVersionSet(versions, false, nullptr, error));
    // The replay case leaves a signing date of 2099 here, which would make the lists of all later
    // cases look stale. In rounds where the file does not exist the failed delete does not matter.
    DeleteFileW((game + L"\\config\\trust-state.ini").c_str());
    ASSERT_TRUE(VexoManifest::SignSampleSet(versions, game, keys, error)) << ToUtf8(error);
    // Taken after signing and before the attack, because the attacks build on these two texts.
    signedList = Manifest();
    signature = Brisa::ReadWholeFile(versions + L"\\manifest.xml.sig");
    c.attack();
    const ChildResult run = Update();
    EXPECT_EQ(1u, run.exitCode) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("update: failed with error " + std::to_string(c.code))) << run.output;
    // The snapshot dates from SetUp, so damage done in one case would also show in those after it.
    EXPECT_EQ(gameBefore, Snapshot());
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((game + L"\\evil.exe").c_str()));
    // The staging folder is checked too, since a refused file must not wait there for a later
    // install to pick up.
    EXPECT_EQ(std::string::npos, Brisa::ReadWholeFile(VexoManifest::StagedFilePath(game, L"1.2", L"readme.txt"))
                                     .find("evil"));
  }
}

}  // namespace

namespace {

// Works through the command line alone: a key pair is made, two versions are signed with the
// private key, and the check then uses the public half that keygen left beside it with the ending
// .pub.
TEST(HostSignedPublish, PublishSignsWithTheKeyAndCheckVerifiesTheSignature) {
  TempDirectory folder;
  const std::wstring key = folder / L"publisher.key";
  ChildResult run = RunHost(L"keygen --out \"" + key + L"\"");
  ASSERT_EQ(0u, run.exitCode) << run.output;
  folder.Write(L"build1\\game.exe", "one");
  folder.Write(L"build2\\game.exe", "two");
  folder.Write(L"build2\\data\\new.pak", "new");
  const std::wstring server = folder / L"server";
  // The loop value serves twice: it picks the build folder and ends the version key, so build1
  // becomes 1.1 and build2 becomes 1.2.
  for (const wchar_t* version : {L"1", L"2"}) {
    run = RunHost(L"publish --build \"" + folder / (std::wstring(L"build") + version) + L"\" --version 1." + version +
                  L" --into \"" + server + L"\" --key \"" + key + L"\"");
    ASSERT_EQ(0u, run.exitCode) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("signed for 90 days")) << run.output;
  }
  run = RunHost(L"publish --check \"" + server + L"\" --key \"" + key + L".pub\"");
  EXPECT_EQ(0u, run.exitCode) << run.output;
  EXPECT_NE(std::string::npos, run.output.find("the signature holds")) << run.output;

  // A file changed on the server after signing is named; another key is refused.
  folder.Write(L"server\\1.2\\data\\new.pak", "NEW");
  run = RunHost(L"publish --check \"" + server + L"\" --key \"" + key + L".pub\"");
  EXPECT_EQ(1u, run.exitCode) << run.output;
  EXPECT_NE(std::string::npos, run.output.find("1.2\\data\\new.pak: does not match its signed SHA-256")) << run.output;
  const std::wstring other = folder / L"other.key";
  ASSERT_EQ(0u, RunHost(L"keygen --out \"" + other + L"\"").exitCode);
  run = RunHost(L"publish --check \"" + server + L"\" --key \"" + other + L"\"");
  EXPECT_EQ(1u, run.exitCode) << run.output;
  // The file altered above is still wrong at this point, yet the run must report that the
  // signature does not belong to the given key.
  EXPECT_NE(std::string::npos, run.output.find("not signed by a trusted key")) << run.output;
}

}  // namespace
