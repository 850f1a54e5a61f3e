// The version manifest library: reading (and refusing) manifests, the chain
// of versions to install, the staging layout and its verification, the
// installed version file, and the published sample set.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "InstalledVersion.h"
#include "Publish.h"
#include "Staging.h"
#include "TestFiles.h"
#include "VersionManifest.h"

using namespace VexoManifest;

namespace {

constexpr char kMd5Empty[] = "d41d8cd98f00b204e9800998ecf8427e";  // MD5 of no bytes

// The parser takes raw bytes, so invalid UTF-8 can be passed in as it stands and no terminator is
// added.
std::vector<BYTE> Bytes(const std::string& text) { return std::vector<BYTE>(text.begin(), text.end()); }

// Supplies a valid declaration and root element, so that a refusal is due to the versions passed
// in.
std::string ManifestWith(const std::string& versions) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<VersionManifest format=\"1\" product=\"Game\">" + versions +
         "</VersionManifest>";
}

// Nothing is escaped: tabs, line breaks and broken UTF-8 reach the parser exactly as a case writes
// them. The defaults describe an empty file, with size 0 and the digest of no bytes.
std::string FileElement(const std::string& path, const std::string& size = "0",
                        const std::string& md5 = kMd5Empty) {
  return "<File path=\"" + path + "\" size=\"" + size + "\" md5=\"" + md5 + "\"/>";
}

TEST(VersionManifest, ReadsEveryPartOfAVersion) {
  // One version carries each kind of entry, with both slash directions, a digest in mixed case and
  // an element the parser does not know, which it must skip without an error.
  const std::string text = ManifestWith(
      "<Version key=\"1.0\"/>"
      "<Version key=\"1.1\" label=\"Autumn\">" +
      FileElement("data/a.pak", "12", "0123456789ABCDEF0123456789abcdef") +
      "<LauncherFile path=\"launcher.exe\" size=\"3\" md5=\"" + kMd5Empty +
      "\"/>"
      "<Plugin path=\"plugins\\voice.dll\" size=\"4\" md5=\"" + kMd5Empty +
      "\"/>"
      "<BackgroundFile path=\"data\\music.pak\" size=\"5\" md5=\"" + kMd5Empty +
      "\"/>"
      "<ConfigData text1=\"fresh\" flags=\"4\" text12=\"ui\"><Row key=\"1.0\" text1009=\"a\" text1010=\"b\"/>"
      "<Row key=\"1.1\" text1009=\"c\" text1010=\"d\"/></ConfigData>"
      "<Unknown/></Version>");
  Manifest manifest;
  std::wstring error;
  ASSERT_TRUE(ParseManifest(Bytes(text), manifest, error)) << ToUtf8(error);
  EXPECT_EQ(L"Game", manifest.product);
  ASSERT_EQ(2u, manifest.versions.size());
  EXPECT_EQ(L"1.0", manifest.versions[0].label);  // the key when no label is given
  const Version& v = manifest.versions[1];
  EXPECT_EQ(L"Autumn", v.label);
  ASSERT_EQ(1u, v.files.size());
  // The manifest wrote "data/a.pak"; paths are held with backslashes.
  EXPECT_EQ(L"data\\a.pak", v.files[0].path);
  EXPECT_EQ(12u, v.files[0].size);
  // The digest is held in lower case, whatever the manifest used.
  EXPECT_EQ(L"0123456789abcdef0123456789abcdef", v.files[0].md5);
  EXPECT_EQ(1u, v.launcherFiles.size());
  EXPECT_EQ(L"plugins\\voice.dll", v.plugins.at(0).path);
  EXPECT_EQ(1u, v.backgroundFiles.size());
  // The file, the launcher file and the plugin count, 19 bytes together. The 5 bytes of the
  // background file do not.
  EXPECT_EQ(12u + 3 + 4, v.DownloadBytes());
  ASSERT_TRUE(v.config.present);
  EXPECT_EQ(L"fresh", v.config.text1);
  EXPECT_EQ(4u, v.config.flags);
  EXPECT_EQ(L"ui", v.config.text12);
  ASSERT_EQ(2u, v.config.rows.size());
  EXPECT_EQ(L"c", v.config.rows[1].text1009);

  // What is written reads back the same.
  Manifest again;
  ASSERT_TRUE(ParseManifest(Bytes(WriteManifest(manifest)), again, error)) << ToUtf8(error);
  // Compares the two written texts, which covers every part the writer puts out without comparing
  // the structures field by field.
  EXPECT_EQ(WriteManifest(manifest), WriteManifest(again));
}

TEST(VersionManifest, RefusesWhatCouldMisplaceAFileOrOverflowAField) {
  // Several cases sit just past a limit: 256 characters where 255 fit, 4294967296 (2^32) for a
  // 32-bit field, 2^40 for a size, and a 20-digit size that exceeds even 64 bits. The bytes C0 AE
  // are an overlong form of a dot, so that path would read as "..\a" to a lenient decoder. The
  // pairs at the end differ as text but name the same file for Windows, so one would overwrite the
  // other.
  const struct {
    const char* name;
    std::string text;
    const char* expected;  // part of the error
  } cases[] = {
      {"not XML", "<VersionManifest><Version", "not well-formed"},
      {"DTD", "<!DOCTYPE x [<!ENTITY e \"e\">]><VersionManifest/>", "DTD"},
      {"other root", "<Manifest/>", "root element"},
      {"no version", ManifestWith(""), "no version"},
      {"format 2", "<VersionManifest format=\"2\"><Version key=\"1\"/></VersionManifest>", "format"},
      {"missing key", ManifestWith("<Version/>"), "key is missing"},
      {"key with a slash", ManifestWith("<Version key=\"1/2\"/>"), "plain folder name"},
      {"key ..", ManifestWith("<Version key=\"..\"/>"), "plain folder name"},
      {"duplicate key", ManifestWith("<Version key=\"1.0\"/><Version key=\"1.0\"/>"), "listed twice"},
      {"parent path", ManifestWith("<Version key=\"1\">" + FileElement("..\\evil.dll") + "</Version>"),
       "inside the game folder"},
      {"absolute path", ManifestWith("<Version key=\"1\">" + FileElement("C:\\evil.dll") + "</Version>"),
       "inside the game folder"},
      {"stream", ManifestWith("<Version key=\"1\">" + FileElement("a.txt:stream") + "</Version>"),
       "inside the game folder"},
      {"device", ManifestWith("<Version key=\"1\">" + FileElement("data\\nul.txt") + "</Version>"),
       "inside the game folder"},
      {"folder path", ManifestWith("<Version key=\"1\">" + FileElement("data\\") + "</Version>"),
       "inside the game folder"},
      {"part suffix", ManifestWith("<Version key=\"1\">" + FileElement("a.vexopart") + "</Version>"),
       "partial download"},
      {"negative size", ManifestWith("<Version key=\"1\">" + FileElement("a", "-1") + "</Version>"), "byte count"},
      {"huge size", ManifestWith("<Version key=\"1\">" + FileElement("a", "99999999999999999999") + "</Version>"),
       "byte count"},
      {"short md5", ManifestWith("<Version key=\"1\">" + FileElement("a", "1", "abc") + "</Version>"), "32 hex"},
      {"same path twice",
       ManifestWith("<Version key=\"1\">" + FileElement("a") + "<Plugin path=\"A\" size=\"0\" md5=\"" + kMd5Empty +
                    "\"/></Version>"),
       "listed twice"},
      {"long text1", ManifestWith("<Version key=\"1\"><ConfigData text1=\"" + std::string(256, 'x') +
                                  "\"/></Version>"),
       "longer than 255"},
      {"bad flags", ManifestWith("<Version key=\"1\"><ConfigData flags=\"4294967296\"/></Version>"), "32-bit"},
      {"control character", ManifestWith("<Version key=\"1\" label=\"a&#1;b\"/>"), ""},
      // What the XML reader would turn into a blank or a replacement character.
      {"tab in a path", ManifestWith("<Version key=\"1\">" + FileElement("data\\a\tb.txt") + "</Version>"),
       "control character"},
      {"line break in a path", ManifestWith("<Version key=\"1\">" + FileElement("data\\a\nb.txt") + "</Version>"),
       "control character"},
      {"invalid UTF-8 in a path", ManifestWith("<Version key=\"1\">" + FileElement("data\\\xC3(.txt") + "</Version>"),
       "invalid UTF-8"},
      {"overlong UTF-8", ManifestWith("<Version key=\"1\">" + FileElement("\xC0\xAE\xC0\xAE\\a") + "</Version>"),
       "invalid UTF-8"},
      {"UTF-8 surrogate", ManifestWith("<Version key=\"1\">" + FileElement("\xED\xA0\x80.txt") + "</Version>"),
       "invalid UTF-8"},
      // Names Windows takes for one file.
      {"doubled separator",
       ManifestWith("<Version key=\"1\">" + FileElement("data\\d.txt") + FileElement("data\\\\d.txt") + "</Version>"),
       "listed twice"},
      {"trailing dot", ManifestWith("<Version key=\"1\">" + FileElement("evil.txt") + FileElement("evil.txt.") + "</Version>"),
       "listed twice"},
      {"trailing blanks and dots in a folder",
       ManifestWith("<Version key=\"1\">" + FileElement("data\\x.txt") + FileElement("data. .\\X.TXT") + "</Version>"),
       "listed twice"},
      {"case beyond ASCII",
       ManifestWith("<Version key=\"1\">" + FileElement("\xC3\xA9t\xC3\xA9.txt") + FileElement("\xC3\x89T\xC3\x89.txt") +
                    "</Version>"),
       "listed twice"},
      {"size of 2^40", ManifestWith("<Version key=\"1\">" + FileElement("a", "1099511627776") + "</Version>"),
       "byte count"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Manifest manifest;
    std::wstring error;
    EXPECT_FALSE(ParseManifest(Bytes(c.text), manifest, error));
    // A refused manifest must not hand out the versions read before the error, since a caller
    // could otherwise install part of it.
    EXPECT_TRUE(manifest.versions.empty());
    EXPECT_FALSE(error.empty());
    // The fragment ties each refusal to its intended reason; without it a case could pass because
    // of some other mistake in its text.
    EXPECT_NE(std::string::npos, ToUtf8(error).find(c.expected)) << ToUtf8(error);
  }
}

TEST(VersionManifest, WalksFromTheInstalledVersionToTheNewest) {
  Manifest manifest;
  std::wstring error;
  // The order in the manifest is the order of installing.
  ASSERT_TRUE(ParseManifest(
      Bytes(ManifestWith("<Version key=\"1.0\"/><Version key=\"1.1\"/><Version key=\"1.2\"/>")), manifest, error));
  std::vector<const Version*> chain;
  // The installed version itself is left out: from 1.0 the chain is 1.1, then 1.2.
  ASSERT_TRUE(VersionsAfter(manifest, L"1.0", chain));
  ASSERT_EQ(2u, chain.size());
  EXPECT_EQ(L"1.1", chain[0]->key);
  EXPECT_EQ(L"1.2", chain[1]->key);
  // The chain still holds two entries from the call above, so this also checks that it is emptied.
  // Being up to date is a success with nothing to do.
  ASSERT_TRUE(VersionsAfter(manifest, L"1.2", chain));
  EXPECT_TRUE(chain.empty());
  // An unknown installed version is a failure, which keeps it distinct from the empty chain of an
  // up-to-date game.
  EXPECT_FALSE(VersionsAfter(manifest, L"0.9", chain));
}

TEST(VersionManifest, AddressesArePercentEncodedBelowTheBasePath) {
  // The base path may come with or without slashes at its ends; "/game/" and "g" both give exactly
  // one slash on each side.
  EXPECT_EQ(L"/manifest.xml", ManifestAddressPath(L""));
  EXPECT_EQ(L"/game/manifest.xml", ManifestAddressPath(L"/game/"));
  // Backslashes become slashes. The '#' has to be encoded, or it would start the fragment and cut
  // the address short.
  EXPECT_EQ(L"/1.1/data/a%20b%23.pak", FileAddressPath(L"", L"1.1", L"data\\a b#.pak"));
  // Other characters are encoded as their UTF-8 bytes: U+4E2D becomes the three bytes E4 B8 AD.
  EXPECT_EQ(L"/g/1.1/%E4%B8%AD.txt", FileAddressPath(L"g", L"1.1", L"\x4E2D.txt"));
}

TEST(Staging, AStagedFileCountsOnlyWithItsSizeAndDigest) {
  TempDirectory game;
  FileEntry entry{L"data\\a.txt", 3, L"900150983cd24fb0d6963f7d28e17f72"};  // "abc"
  const std::wstring staged = StagedFilePath(game.path(), L"1.1", entry.path);
  // Staged files lie below the game folder in a folder for their version, so the same path in two
  // versions does not collide.
  EXPECT_EQ(game.path() + L"\\VexoUpdate\\1.1\\data\\a.txt", staged);
  EXPECT_EQ(staged + L".vexopart", PartFilePath(staged));
  // Backups share the VexoUpdate folder under "~backup", again split by version, while the
  // ClientBack path below has no version in it.
  EXPECT_EQ(game.path() + L"\\VexoUpdate\\~backup\\1.1\\data\\a.txt", BackupFilePath(game.path(), L"1.1", entry.path));
  EXPECT_EQ(game.path() + L"\\ClientBack\\launcher.exe", ClientBackFilePath(game.path(), L"launcher.exe"));

  // Nothing has been staged yet: a missing file counts as not verified.
  EXPECT_FALSE(IsStagedFileVerified(game.path(), L"1.1", entry));
  ASSERT_TRUE(WriteFileBytes(staged, "abd"));
  EXPECT_FALSE(IsStagedFileVerified(game.path(), L"1.1", entry));  // same size, other digest
  ASSERT_TRUE(WriteFileBytes(staged, "abcd"));
  EXPECT_FALSE(IsStagedFileVerified(game.path(), L"1.1", entry));  // other size
  ASSERT_TRUE(WriteFileBytes(staged, "abc"));
  EXPECT_TRUE(IsStagedFileVerified(game.path(), L"1.1", entry));

  // A path that would not fit is refused, not cut.
  EXPECT_EQ(L"", StagedFilePath(game.path(), L"1.1", std::wstring(250, L'a')));
}

TEST(InstalledVersion, EditsOnlyTheVersionOfAnExistingFile) {
  TempDirectory game;
  // The neighbouring elements, the indentation and the CRLF line ends are there to show that the
  // edit leaves them alone.
  const std::string original =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<VersionUpdateData>\r\n  <ClientConf>\r\n"
      "    <Other>keep</Other>\r\n    <VersionData>\r\n      <Version>1.0</Version>\r\n"
      "      <Build>77</Build>\r\n    </VersionData>\r\n  </ClientConf>\r\n</VersionUpdateData>\r\n";
  ASSERT_TRUE(WriteFileBytes(game / L"mmog_data.xml", original));
  std::wstring version, error;
  ASSERT_TRUE(ReadInstalledVersion(game.path(), version, error)) << ToUtf8(error);
  EXPECT_EQ(L"1.0", version);

  ASSERT_TRUE(WriteInstalledVersion(game.path(), L"1.2", error)) << ToUtf8(error);
  std::string expected = original;
  // Searching for "1.0" alone would hit the XML declaration, which comes first. The closing tag in
  // the search text selects the right one.
  expected.replace(expected.find("1.0</Version>"), 3, "1.2");
  // Compared byte for byte, so a rewrite that merely kept the meaning of the XML would fail.
  EXPECT_EQ(expected, ReadFileBytes(game / L"mmog_data.xml"));
  // The ".new" file beside the version file must be gone after a successful write.
  EXPECT_FALSE(FileExistsAt(game / L"mmog_data.xml.new"));
}

TEST(InstalledVersion, MissingOrBrokenFilesAreReportedAndWrittenFresh) {
  TempDirectory game;
  std::wstring version, error;
  // Three unreadable states follow one another: no file, XML that breaks off, and sound XML
  // without a version in it.
  EXPECT_FALSE(ReadInstalledVersion(game.path(), version, error));
  EXPECT_FALSE(error.empty());
  ASSERT_TRUE(WriteFileBytes(game / L"mmog_data.xml", "<VersionUpdateData><ClientConf>"));
  EXPECT_FALSE(ReadInstalledVersion(game.path(), version, error));
  ASSERT_TRUE(WriteFileBytes(game / L"mmog_data.xml", "<VersionUpdateData/>"));
  EXPECT_FALSE(ReadInstalledVersion(game.path(), version, error));

  // Writing succeeds over the file that could not be read. The angle brackets must be escaped on
  // writing and restored on reading, or the file would no longer parse.
  ASSERT_TRUE(WriteInstalledVersion(game.path(), L"2.0 <beta>", error)) << ToUtf8(error);
  ASSERT_TRUE(ReadInstalledVersion(game.path(), version, error)) << ToUtf8(error);
  EXPECT_EQ(L"2.0 <beta>", version);
}

TEST(InstalledVersion, AFileThatCannotBeReplacedKeepsItsContent) {
  TempDirectory game;
  std::wstring error;
  ASSERT_TRUE(WriteInstalledVersion(game.path(), L"1.0", error));
  const std::string before = ReadFileBytes(game / L"mmog_data.xml");
  {
    // Other readers are admitted, but delete access is not shared. Windows therefore refuses to
    // replace the file while this handle is open.
    HANDLE held = CreateFileW((game / L"mmog_data.xml").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, held);
    EXPECT_FALSE(WriteInstalledVersion(game.path(), L"1.1", error));
    EXPECT_FALSE(error.empty());
    // Closed before the temporary directory goes out of scope, because an open file without delete
    // sharing could not be removed either.
    CloseHandle(held);
  }
  EXPECT_EQ(before, ReadFileBytes(game / L"mmog_data.xml"));
  // The failed attempt must also clear away its ".new" file.
  EXPECT_FALSE(FileExistsAt(game / L"mmog_data.xml.new"));
}

// The launcher's window and the background downloader read the version file
// while an install writes it. A file that is open cannot be replaced, so the
// writer tries again for a moment: a reader polling it (as a window does, a
// read every few milliseconds) never makes the write fail.
TEST(InstalledVersion, ReadersBesideTheWriterNeverMakeItFail) {
  TempDirectory game;
  std::wstring error;
  ASSERT_TRUE(WriteInstalledVersion(game.path(), L"1.0", error));
  // Tells the reader when to stop. Both shared values are atomic since two threads use them.
  std::atomic<bool> writing{true};
  std::atomic<int> unreadable{0};
  std::thread reader([&] {
    while (writing.load()) {
      // The reader has its own strings; the outer error belongs to the writing thread.
      std::wstring version, why;
      if (!ReadInstalledVersion(game.path(), version, why)) unreadable.fetch_add(1);
      Sleep(2);
    }
  });
  int failures = 0;
  // Failures are counted, not asserted. An ASSERT that returned from here would destroy a thread
  // still joinable, which ends the process.
  for (int i = 0; i < 150; ++i)
    if (!WriteInstalledVersion(game.path(), L"1." + std::to_wstring(i), error)) ++failures;
  writing.store(false);
  // Needed before the counter is read for good, and before the locals that the lambda captured by
  // reference go away.
  reader.join();
  EXPECT_EQ(0, failures) << ToUtf8(error);
  EXPECT_EQ(0, unreadable.load()) << "the file is replaced whole, never missing";
}

TEST(Publish, TheSampleSetDescribesTheFilesItServes) {
  TempDirectory server;
  TempDirectory game;
  std::wstring error;
  SampleSetSummary summary;
  // The served set and the installed game go into separate folders, as on a server and a player's
  // machine.
  ASSERT_TRUE(WriteSampleVersionSet(server.path(), true, &summary, error)) << ToUtf8(error);
  ASSERT_TRUE(WriteSampleGame(game.path(), error)) << ToUtf8(error);
  EXPECT_EQ(L"1.0", summary.firstKey);
  EXPECT_EQ(L"1.2", summary.lastGoodKey);
  EXPECT_EQ(L"1.3", summary.failingKey);
  // Fits 1.1 and 1.2, the versions between the installed 1.0 and the failing 1.3. The manifest
  // lists all four.
  EXPECT_EQ(2u, summary.updateVersions);
  EXPECT_EQ(5u, summary.updateFiles);

  const std::string text = ReadFileBytes(server / L"manifest.xml");
  Manifest manifest;
  ASSERT_TRUE(ParseManifest(Bytes(text), manifest, error)) << ToUtf8(error);
  ASSERT_EQ(4u, manifest.versions.size());
  for (const Version& version : manifest.versions) {
    for (const FileEntry& file : version.files) {
      SCOPED_TRACE(ToUtf8(version.key + L" " + file.path));
      // The served file lies in a folder named after the version key, and is checked against the
      // size and digest of its manifest entry.
      const bool matches = FileMatches(server / (version.key + L"\\" + file.path), file);
      // Version 1.3 is the failing one: none of its listed files may match its entry, while those
      // of the other versions must.
      EXPECT_EQ(version.key != L"1.3", matches);
    }
  }
  // The installed game is version 1.0's files.
  std::wstring installed;
  ASSERT_TRUE(ReadInstalledVersion(game.path(), installed, error));
  EXPECT_EQ(L"1.0", installed);
  // Ties the sample game to the first version in the manifest, so that an update from 1.0 starts
  // from the very files described there.
  for (const FileEntry& file : manifest.versions[0].files)
    EXPECT_TRUE(FileMatches(game / file.path, file)) << ToUtf8(file.path);
}

}  // namespace
