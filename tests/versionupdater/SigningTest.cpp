// Signed version lists: keys, signatures over the exact bytes, the launcher's
// trusted keys, and what AcceptManifest refuses (tampering, unknown keys,
// rollback to an older list, a list past its expiry, a list without hashes).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ManifestTrust.h"
#include "PublishSigning.h"
#include "Signing.h"
#include "TestFiles.h"
#include "util/WholeFile.h"

using namespace VexoManifest;

namespace {

// Signs short texts and whole version lists with freshly made keys and checks which of them are
// accepted. NewKey, Sign and Trust make the key pair, the signature and the parsed trusted keys
// that VerifySignedBytes is called with. The ManifestAcceptance tests go one level up: they build
// a list as text, sign it and pass it to AcceptManifest together with the trust settings and a
// fixed time. The last tests work on real folders, where the trusted keys and the last accepted
// date are stored with the game and the signature lies beside the manifest.
struct KeyPair {
  std::string privateText, publicText;
};

KeyPair NewKey() {
  KeyPair key;
  std::wstring error;
  EXPECT_TRUE(GenerateSigningKey(key.privateText, key.publicText, error)) << ToUtf8(error);
  return key;
}

// Takes the text of a trusted keys file, so several public keys joined by line ends work as well;
// the rotation case below relies on that.
std::vector<TrustedKey> Trust(const std::string& publicText) {
  std::vector<TrustedKey> keys;
  std::wstring error;
  EXPECT_TRUE(ParseTrustedKeys(publicText, keys, error)) << ToUtf8(error);
  return keys;
}

std::string Sign(const KeyPair& key, const std::string& bytes) {
  std::string signature;
  std::wstring error;
  EXPECT_TRUE(SignBytes(key.privateText, bytes, signature, error)) << ToUtf8(error);
  return signature;
}

// Changes the first match alone. When `from` is not there the test fails, since the text would
// otherwise come back unchanged and a tampering case would be checking the untouched original.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(std::string::npos, at) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

TEST(ManifestSigning, ASignatureHoldsForItsBytesOnly) {
  const KeyPair key = NewKey();
  const std::string bytes = "<VersionManifest/>";
  const std::string signature = Sign(key, bytes);
  std::wstring reason;
  EXPECT_EQ(SignatureCheck::kValid, VerifySignedBytes(bytes, signature, Trust(key.publicText), reason));
  // One space at the end, harmless to an XML reader, is enough to break the signature: it covers
  // the bytes and not their meaning.
  EXPECT_EQ(SignatureCheck::kBadSignature, VerifySignedBytes(bytes + " ", signature, Trust(key.publicText), reason));
  // The public key derived from the private key file is the same one.
  std::string derived;
  ASSERT_TRUE(PublicKeyOf(key.privateText, derived, reason));
  EXPECT_EQ(key.publicText, derived);
}

TEST(ManifestSigning, RefusesEveryFormOfABadSignature) {
  const KeyPair key = NewKey();
  const KeyPair other = NewKey();
  const std::string bytes = "manifest bytes";
  const std::string good = Sign(key, bytes);
  const std::string sigLine = good.substr(good.find("sig="));
  // Both key lines are cut to the same 21 characters from "key=" on, so one can take the other's
  // place without moving the signature field behind it.
  const std::string goodKeyLine = good.substr(good.find("key="), 21);
  const std::string otherSigned = Sign(other, bytes);
  const std::string otherKeyLine = otherSigned.substr(otherSigned.find("key="), 21);
  // An unlisted key is told apart from a wrong signature: with its own id the other key is
  // unknown, but under our id its signature is checked and fails. The eight extra digits make the
  // signature four bytes too long. The changed digit is the second one after "sig=", which becomes
  // 1 if it was 0 and 0 otherwise, so "3a" turns into "30" and "30" into "31".
  struct Case {
    const char* name;
    std::string signature;
    std::string trusted;
    SignatureCheck expected;
  } cases[] = {
      {"signed by another key", Sign(other, bytes), key.publicText, SignatureCheck::kUnknownKey},
      {"another key's signature under our key's id", Replaced(otherSigned, otherKeyLine, goodKeyLine), key.publicText,
       SignatureCheck::kBadSignature},
      {"no signature at all", "", key.publicText, SignatureCheck::kMissing},
      {"the sig field missing", Replaced(good, sigLine, ""), key.publicText, SignatureCheck::kMalformed},
      {"the key field missing", Replaced(good, good.substr(good.find("key="), 21), ""), key.publicText,
       SignatureCheck::kMalformed},
      {"a signature of another size (another curve)", Replaced(good, "\nsig=", "\nsig=00112233"), key.publicText,
       SignatureCheck::kMalformed},
      {"not our header", Replaced(good, "vexo-manifest-signature 1", "-----BEGIN PGP SIGNATURE-----"),
       key.publicText, SignatureCheck::kMalformed},
      {"one digit of the signature changed",
       Replaced(good, sigLine.substr(0, 6), sigLine.substr(0, 5) + (sigLine[5] == '0' ? "1" : "0")), key.publicText,
       SignatureCheck::kBadSignature},
      {"trusted: the old key and the new one (rotation)", good, other.publicText + "\n" + key.publicText,
       SignatureCheck::kValid},
  };
  for (const Case& c : cases) {
    std::wstring reason;
    EXPECT_EQ(c.expected, VerifySignedBytes(bytes, c.signature, Trust(c.trusted), reason)) << c.name;
    // A refusal must also say why in words, whatever its kind.
    if (c.expected != SignatureCheck::kValid) EXPECT_FALSE(reason.empty()) << c.name;
  }
}

TEST(ManifestSigning, TrustedKeysAreP256PublicKeysOnly) {
  const KeyPair key = NewKey();
  // Drops the five characters of "p256:" and keeps the 128 hex digits, 64 bytes, of the point. The
  // P-384 row needs 192 digits, hence the 128 and another 64; the "not hex" row has the right
  // length, so its digits alone are wrong.
  const std::string hex128 = key.publicText.substr(5);
  struct Case {
    const char* name;
    std::string text;
    bool accepted;
  } cases[] = {
      {"one key with comments and blank lines", "# ours\n\n" + key.publicText + "\r\n", true},
      {"a P-384 sized key", "p384:" + hex128 + hex128.substr(0, 64), false},
      {"a longer point under the p256 prefix", key.publicText + "00", false},
      {"an RSA key", "ssh-rsa AAAAB3NzaC1yc2EAAAADAQABAAABAQ", false},
      {"the private key by mistake", key.privateText, false},
      {"not hex", "p256:" + std::string(128, 'g'), false},
      {"no key at all", "# nothing here\n", false},
  };
  for (const Case& c : cases) {
    std::vector<TrustedKey> keys;
    std::wstring error;
    EXPECT_EQ(c.accepted, ParseTrustedKeys(c.text, keys, error)) << c.name;
    // A refused text must not leave some keys behind, or a caller could go on with part of a file.
    if (!c.accepted) EXPECT_TRUE(keys.empty()) << c.name;
  }
}

class ManifestAcceptance : public ::testing::Test {
 protected:
  // A list of two versions as the publisher signs it.
  std::string ListText(const std::string& signedAt = "2027-01-01T00:00:00Z",
                       const std::string& expires = "2099-01-01T00:00:00Z",
                       const std::string& sha = std::string(64, 'a')) {
    // Equal arguments give equal bytes, which lets the table below call this once for the list and
    // once more for its signature. With an empty `sha` the attribute is left out altogether, not
    // written without a value.
    return "<VersionManifest format=\"1\" product=\"Game\" signed=\"" + signedAt + "\" expires=\"" + expires +
           "\"><Version key=\"1.0\"/><Version key=\"1.1\"><File path=\"a.txt\" size=\"1\" "
           "md5=\"0cc175b9c0f1b6a831c399e269772661\"" +
           (sha.empty() ? std::string() : " sha256=\"" + sha + "\"") + "/></Version></VersionManifest>";
  }
  ManifestVerdict Accept(const std::string& bytes, const std::string& signature, std::wstring* reason = nullptr) {
    Manifest manifest;
    std::wstring why;
    // The time is fixed at June 2027, between the default signing date in January 2027 and the
    // default expiry in 2099, so the results do not depend on the clock of the machine.
    const ManifestVerdict verdict = AcceptManifest(bytes, signature, settings, L"2027-06-01T00:00:00Z", manifest, why);
    if (reason != nullptr) *reason = why;
    // Checked on each call: the manifest is filled exactly when the list is accepted, so a refused
    // one gives its caller nothing to install from.
    EXPECT_EQ(verdict == ManifestVerdict::kAccepted, !manifest.versions.empty());
    return verdict;
  }

  KeyPair key = NewKey();
  TrustSettings settings;
  void SetUp() override {
    // Signatures are demanded only once this is set; the test with default settings below shows
    // the other side.
    settings.configured = true;
    settings.keys = Trust(key.publicText);
  }
};

TEST_F(ManifestAcceptance, TableOfListsAndWhatBecomesOfThem) {
  const std::string good = ListText();
  // The edited rows keep the signature of the unedited list. The replayed list, signed in November
  // 2026, is properly signed but older than the last accepted date; the expired one ended in
  // February 2027, before the fixed time in June. A missing SHA-256 counts as not signed even
  // though the signature holds, and signed garbage passes the signature and fails in the parser.
  struct Case {
    const char* name;
    std::string bytes;
    std::string signature;
    std::wstring lastAccepted;
    ManifestVerdict expected;
  } cases[] = {
      {"signed, current", good, Sign(key, good), L"", ManifestVerdict::kAccepted},
      {"signed, newer than the last accepted", good, Sign(key, good), L"2026-12-31T00:00:00Z",
       ManifestVerdict::kAccepted},
      {"one digest edited after signing", Replaced(good, "0cc175b9", "1cc175b9"), Sign(key, good), L"",
       ManifestVerdict::kNotSigned},
      {"one path edited after signing", Replaced(good, "a.txt", "b.exe"), Sign(key, good), L"",
       ManifestVerdict::kNotSigned},
      {"the version edited after signing", Replaced(good, "\"1.1\"", "\"9.9\""), Sign(key, good), L"",
       ManifestVerdict::kNotSigned},
      {"an old list replayed", ListText("2026-11-01T00:00:00Z"), Sign(key, ListText("2026-11-01T00:00:00Z")),
       L"2027-01-01T00:00:01Z", ManifestVerdict::kRollback},
      {"past its expiry", ListText("2026-01-01T00:00:00Z", "2027-02-01T00:00:00Z"),
       Sign(key, ListText("2026-01-01T00:00:00Z", "2027-02-01T00:00:00Z")), L"", ManifestVerdict::kExpired},
      {"signed but without a file's SHA-256", ListText("2027-01-01T00:00:00Z", "2099-01-01T00:00:00Z", ""),
       Sign(key, ListText("2027-01-01T00:00:00Z", "2099-01-01T00:00:00Z", "")), L"", ManifestVerdict::kNotSigned},
      {"no signature file", good, "", L"", ManifestVerdict::kNotSigned},
      {"signed garbage", "not xml", Sign(key, "not xml"), L"", ManifestVerdict::kMalformed},
  };
  for (const Case& c : cases) {
    // Set anew for each row, so the date of one case cannot decide the next.
    settings.lastAcceptedSignedAt = c.lastAccepted;
    std::wstring reason;
    EXPECT_EQ(c.expected, Accept(c.bytes, c.signature, &reason)) << c.name << ": " << ToUtf8(reason);
  }
}

TEST_F(ManifestAcceptance, WithoutTrustedKeysAListIsOnlyParsed) {
  // Replaces the settings SetUp made. The same list without a SHA-256 that the table refuses is
  // accepted here, without a signature.
  settings = TrustSettings();
  EXPECT_EQ(ManifestVerdict::kAccepted, Accept(ListText("2027-01-01T00:00:00Z", "2099-01-01T00:00:00Z", ""), ""));
}

TEST(ManifestTrustFiles, TheKeysFileAndTheAcceptedDateInTheGamesConfigFolder) {
  TempDirectory game;
  TrustSettings settings;
  std::wstring error;
  // The game folder is still empty: having no keys file is a valid state, so loading succeeds and
  // leaves signing unconfigured.
  ASSERT_TRUE(LoadTrustSettings(game.path(), settings, error)) << ToUtf8(error);
  EXPECT_FALSE(settings.configured);

  // A keys file that exists but is unusable is an error, never "no keys".
  game.Write(L"config\\trustedkeys.txt", "p256:nothex\n");
  EXPECT_FALSE(LoadTrustSettings(game.path(), settings, error));
  EXPECT_NE(std::wstring::npos, error.find(L"line 1")) << ToUtf8(error);

  const KeyPair key = NewKey();
  // Overwrites the unusable file from above, after which loading works again.
  ASSERT_TRUE(WriteTrustedKeys(game.path(), key.publicText, error)) << ToUtf8(error);
  ASSERT_TRUE(LoadTrustSettings(game.path(), settings, error)) << ToUtf8(error);
  EXPECT_TRUE(settings.configured);
  EXPECT_EQ(1u, settings.keys.size());

  Manifest accepted;
  accepted.signedAt = L"2027-01-02T00:00:00Z";
  ASSERT_TRUE(RecordAcceptedManifest(game.path(), accepted));
  accepted.signedAt = L"2026-01-01T00:00:00Z";  // never moves back
  // Recording an older list reports success but keeps the newer date; otherwise an old list could
  // lower the mark that the rollback check compares with.
  ASSERT_TRUE(RecordAcceptedManifest(game.path(), accepted));
  ASSERT_TRUE(LoadTrustSettings(game.path(), settings, error));
  EXPECT_EQ(L"2027-01-02T00:00:00Z", settings.lastAcceptedSignedAt);
}

TEST(ManifestTrustFiles, ASignedServerFolderVerifiesAndCarriesEveryFilesSha256) {
  // Three separate folders, as their contents go to different places: signed lists on the server,
  // trusted public keys in the game, and the private key in neither.
  TempDirectory server, game, keys;
  std::wstring error;
  ASSERT_TRUE(WriteSampleVersionSet(server.path(), false, nullptr, error)) << ToUtf8(error);
  ASSERT_TRUE(SignSampleSet(server.path(), game.path(), keys.path(), error)) << ToUtf8(error);
  // The private key stays in the key folder, never in the server folder.
  EXPECT_EQ(std::wstring::npos, server.ListNames().find(L".key")) << ToUtf8(server.ListNames());

  TrustSettings settings;
  ASSERT_TRUE(LoadTrustSettings(game.path(), settings, error)) << ToUtf8(error);
  // Read as raw bytes, because the signature covers the file exactly as it is stored.
  const std::string bytes = Brisa::ReadWholeFile(server / L"manifest.xml");
  const std::string signature = Brisa::ReadWholeFile(server / L"manifest.xml.sig");
  Manifest manifest;
  ASSERT_EQ(ManifestVerdict::kAccepted, AcceptManifest(bytes, signature, settings, UtcTimeText(), manifest, error))
      << ToUtf8(error);
  const FileEntry& file = manifest.versions[1].files[0];
  std::wstring sha;
  // The digest is computed afresh from the file on disk and compared with the one in the signed
  // list, so the list is shown to describe what the server really holds.
  ASSERT_TRUE(FileDigests(server / (manifest.versions[1].key + L"\\" + file.path), nullptr, &sha));
  EXPECT_EQ(sha, file.sha256);

  // Signing again with the same key folder keeps the key.
  ASSERT_TRUE(SignSampleSet(server.path(), game.path(), keys.path(), error)) << ToUtf8(error);
  // The settings are loaded again and the newly written manifest and signature are read again, so
  // this checks the second signing and not what was left from the first.
  ASSERT_TRUE(LoadTrustSettings(game.path(), settings, error));
  EXPECT_EQ(ManifestVerdict::kAccepted,
            AcceptManifest(Brisa::ReadWholeFile(server / L"manifest.xml"),
                           Brisa::ReadWholeFile(server / L"manifest.xml.sig"), settings, UtcTimeText(), manifest, error))
      << ToUtf8(error);
}

}  // namespace
