// Publishing builds into a version server's folder and reading it back:
// what a version lists against the one before it, both check lists, the
// names a build may not carry, a publish that fails part-way, and the
// damages the read-back finds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CheckListWriter.h"
#include "Publish.h"
#include "ServerFolder.h"
#include "Staging.h"
#include "TestFiles.h"
#include "UnixLink.h"
#include "VersionManifest.h"
#include "util/ScopedHandle.h"

using namespace VexoManifest;

namespace {

// Publishes small builds into a temporary version server's folder and checks the result through
// the manifest, both check lists and the bytes on disk. SetUp writes the builds b1 and b2 side by
// side; Publish turns one of them into a version below www, and ReadBack or CheckServerFolder
// reads the folder again. Order matters, since a version is compared with the one before it: b1
// goes in as 1.0, then b2 as 1.1. The refusal tests look for a manifest left as it was or not
// written at all, and the damage table publishes into a fresh folder for each row.
class PublishFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.valid());
    // The two builds differ in three ways that the counts in the tests rest on: game.exe has other
    // bytes at the same length of 6, data\old.txt is missing from b2, and data\new.txt is new
    // there. The other two files are identical, so 1.1 must come out as one changed, one added and
    // one removed.
    Build(L"b1", {{L"game.exe", "game 1"}, {L"data\\world.pak", std::string(70000, 'w')},
                  {L"data\\old.txt", "old"}, {L"ui pack\\a b.txt", "spaced"}});
    Build(L"b2", {{L"game.exe", "game 2"}, {L"data\\world.pak", std::string(70000, 'w')},
                  {L"data\\new.txt", "new"}, {L"ui pack\\a b.txt", "spaced"}});
  }
  void Build(const std::wstring& name, const std::vector<std::pair<std::wstring, std::string>>& files) {
    for (const auto& file : files) folder.Write(name + L"\\" + file.first, file.second);
  }
  bool Publish(const std::wstring& build, const std::wstring& key, PublishSummary& summary, std::wstring& error) {
    PublishRequest request;
    request.buildDir = folder / build;
    request.serverDir = server;
    request.versionKey = key;
    return PublishVersion(request, nullptr, summary, error);
  }
  void PublishBoth() {
    PublishSummary summary;
    std::wstring error;
    // A failed ASSERT leaves this helper but not the test that called it, so the message with the
    // publish error is what explains any later mismatches.
    ASSERT_TRUE(Publish(L"b1", L"1.0", summary, error)) << ToUtf8(error);
    ASSERT_TRUE(Publish(L"b2", L"1.1", summary, error)) << ToUtf8(error);
  }
  // Uses EXPECT because the ASSERT macros return without a value and so cannot stand in a function
  // that returns one. After a failed read the manifest comes back as it is; check the number of
  // versions before indexing into it.
  Manifest ReadBack() {
    Manifest manifest;
    bool exists = false;
    std::wstring error;
    EXPECT_TRUE(ReadServerManifest(server, manifest, exists, error)) << ToUtf8(error);
    EXPECT_TRUE(exists);
    return manifest;
  }

  TempDirectory folder;
  // Built from `folder`, so it has to stay declared after it: members are initialised in the order
  // of their declaration.
  const std::wstring server = folder / L"www";
};

TEST_F(PublishFolder, TheNextVersionListsWhatChangedWasAddedAndWasRemoved) {
  PublishSummary summary;
  std::wstring error;
  ASSERT_TRUE(Publish(L"b1", L"1.0", summary, error)) << ToUtf8(error);
  EXPECT_EQ(4u, summary.added);
  EXPECT_TRUE(summary.previousKey.empty());
  ASSERT_TRUE(Publish(L"b2", L"1.1", summary, error)) << ToUtf8(error);
  EXPECT_EQ(L"1.0", summary.previousKey);
  // `files` counts the whole build, unchanged files included, while the manifest entry checked
  // below holds just the two that are new or different.
  EXPECT_EQ(4u, summary.files);
  EXPECT_EQ(1u, summary.changed);
  EXPECT_EQ(1u, summary.added);
  EXPECT_EQ(1u, summary.removed);

  const Manifest manifest = ReadBack();
  ASSERT_EQ(2u, manifest.versions.size());
  const Version& next = manifest.versions[1];
  ASSERT_EQ(2u, next.files.size());
  EXPECT_EQ(L"data\\new.txt", next.files[0].path);
  EXPECT_EQ(L"game.exe", next.files[1].path);
  ASSERT_EQ(1u, next.removedFiles.size());
  EXPECT_EQ(L"data\\old.txt", next.removedFiles[0]);
  // Only what changed is stored again; the fixer's tree has every file.
  EXPECT_EQ(L"data game.exe", folder.ListNames(L"www\\1.1"));
  // Spaces become plus signs in folder names as well as file names, so "ui pack\a b.txt" lies at
  // "ui+pack\a+b.txt". The file did not change in 1.1, yet it must be here, because this tree is
  // complete for its version.
  EXPECT_EQ("spaced", ReadFileBytes(folder / L"www\\check\\1.1\\Game\\ui+pack\\a+b.txt"));
  EXPECT_EQ("game 2", ReadFileBytes(folder / L"www\\check\\1.1\\Game\\game.exe"));
  EXPECT_FALSE(FileExistsAt(folder / L"www\\check\\1.1\\Game\\data\\old.txt"));

  const std::string pipe = ReadFileBytes(folder / L"www\\check\\1.1\\game.lst");
  EXPECT_EQ(0u, pipe.find("[info]\r\nver=1.1\r\n[fast_check_files]\r\n")) << pipe;
  EXPECT_NE(std::string::npos, pipe.find("\r\nGame\\ui pack\\a b.txt|")) << pipe;
  // Both game.exe ("game 2") and a b.txt ("spaced") are 6 bytes long, so these two searches show
  // that a line of either form exists, not which file it belongs to.
  EXPECT_NE(std::string::npos, pipe.find("|6|1\r\n")) << pipe;  // fast: by size
  EXPECT_NE(std::string::npos, pipe.find("|6|0\r\n")) << pipe;  // full: by MD5
  const std::string quoted = ReadFileBytes(folder / L"www\\check\\1.1\\game_quoted.lst");
  // This list names files relative to the game folder, without the "Game\" in front that the other
  // list has, and data\new.txt comes first because it sorts before the rest.
  EXPECT_EQ(0u, quoted.find("[CheckFile]\r\nZipFileExtension=\r\n[KeyCheck]\r\n\"data\\new.txt\" ")) << quoted;
  FileEntry listed;
  // `listed` serves just as a place for the digest. The whole digest file is compared with it, so
  // a line end or a file name after the digits would fail.
  ASSERT_TRUE(FileMd5(folder / L"www\\check\\1.1\\game_quoted.lst", listed.md5));
  EXPECT_EQ(ToUtf8(listed.md5), ReadFileBytes(folder / L"www\\check\\1.1\\game_quoted.lst.md5"));

  ServerCheckReport report;
  // The text after << is evaluated only when the expectation fails, so at(0) is not reached on the
  // empty problem list of a good folder.
  EXPECT_TRUE(CheckServerFolder(server, nullptr, report)) << ToUtf8(report.problems.at(0));
  EXPECT_EQ(2u, report.versions);
}

TEST_F(PublishFolder, AnUnchangedBuildMakesAnEmptyVersion) {
  PublishBoth();
  PublishSummary summary;
  std::wstring error;
  ASSERT_TRUE(Publish(L"b2", L"1.2", summary, error)) << ToUtf8(error);
  // Counts cannot cancel each other out, so a sum of zero means that nothing changed, was added or
  // was removed. The version still gets its own entry in the manifest, at index 2.
  EXPECT_EQ(0u, summary.changed + summary.added + summary.removed);
  EXPECT_TRUE(ReadBack().versions[2].files.empty());
  ServerCheckReport report;
  EXPECT_TRUE(CheckServerFolder(server, nullptr, report));
}

TEST_F(PublishFolder, AKeyThatIsPublishedOrNoFolderNameIsRefused) {
  PublishBoth();
  const std::string before = ReadFileBytes(server + L"\\manifest.xml");
  // The keys fail for different reasons: 1.1 is published already, "check" is the folder of the
  // check lists, ".." leads out of the server folder, the slash would make two folders of one key,
  // and Windows drops a trailing dot, so "2." would land in "2".
  for (const wchar_t* key : {L"1.1", L"check", L"..", L"1.2/x", L"2."}) {
    PublishSummary summary;
    std::wstring error;
    EXPECT_FALSE(Publish(L"b2", key, summary, error)) << ToUtf8(key);
    EXPECT_FALSE(error.empty());
  }
  EXPECT_EQ(before, ReadFileBytes(server + L"\\manifest.xml"));
}

struct RefusedName {
  const wchar_t* path;
  const char* reason;
};

// Names the updater, the fixer or a Windows game folder cannot carry.
const RefusedName kRefusedNames[] = {
    {L"mmog_data.xml", "the launcher keeps its own files there"},
    {L"VexoUpdate\\1.1\\game.exe", "the launcher keeps its own files there"},
    {L"data\\music.pak.vexopart", "partial downloads"},
    {L"data\\\x0E01\x0E02.txt", "code page"},
    {L"[fast_check_files]", "section"},
};

TEST_F(PublishFolder, ABuildNameNoListCanCarryIsRefusedBeforeAnythingIsWritten) {
  for (const RefusedName& refused : kRefusedNames) {
    // A new build folder for each name, with a harmless game.exe beside it, so a refusal can come
    // from that one name alone. The server folder is shared, and the missing manifest.xml shows
    // that no earlier row published anything either.
    TempDirectory build;
    build.Write(L"game.exe", "game");
    build.Write(refused.path, "x");
    PublishRequest request;
    request.buildDir = build.path();
    request.serverDir = server;
    request.versionKey = L"1.0";
    PublishSummary summary;
    std::wstring error;
    EXPECT_FALSE(PublishVersion(request, nullptr, summary, error)) << ToUtf8(refused.path);
    EXPECT_NE(std::string::npos, ToUtf8(error).find(refused.reason)) << ToUtf8(error);
    EXPECT_NE(std::string::npos, error.find(refused.path)) << ToUtf8(error);
    EXPECT_FALSE(FileExistsAt(server + L"\\manifest.xml"));
  }
  EXPECT_EQ(std::wstring(), BuildPathProblem(L"data\\ui pack (2).dat"));
  // These calls ask the name check directly, without a publish: 201 characters are too many, and
  // "con.txt" is refused because Windows reserves CON as a device name whatever the extension.
  EXPECT_NE(std::wstring(), BuildPathProblem(std::wstring(201, L'a')));
  EXPECT_NE(std::wstring(), BuildPathProblem(L"data\\con.txt"));
  // The literal is split because a hex escape takes in as many hex digits as follow, and the "b"
  // would become part of the character's number.
  EXPECT_NE(std::wstring(), BuildPathProblem(L"data\\a\xF03A" L"b"));  // a ":" of a Unix name
}

TEST_F(PublishFolder, TwoNamesTheFixerAsksForAtOneAddressAreRefused) {
  // With the space turned into a plus sign, "a b.txt" also becomes "a+b.txt", so one of the two
  // files would hide the other in the fixer's tree.
  Build(L"b3", {{L"a b.txt", "space"}, {L"a+b.txt", "plus"}});
  PublishSummary summary;
  std::wstring error;
  EXPECT_FALSE(Publish(L"b3", L"1.0", summary, error));
  EXPECT_NE(std::string::npos, ToUtf8(error).find("same address")) << ToUtf8(error);
}

TEST_F(PublishFolder, ALinkInTheBuildIsRefused) {
  // The link's target is b1's real data folder, full of ordinary files, so what gets b2 refused is
  // the link itself and not what lies behind it.
  UnixLink link(folder / L"b1\\data", folder / L"b2\\linked");
  ASSERT_TRUE(link.valid());
  PublishSummary summary;
  std::wstring error;
  EXPECT_FALSE(Publish(L"b2", L"1.0", summary, error));
  EXPECT_NE(std::string::npos, ToUtf8(error).find("linked: a link")) << ToUtf8(error);
}

TEST_F(PublishFolder, APublishThatFailsWhilePlacingLeavesTheFolderAsItWas) {
  PublishSummary summary;
  std::wstring error;
  ASSERT_TRUE(Publish(L"b1", L"1.0", summary, error)) << ToUtf8(error);
  const std::string before = ReadFileBytes(server + L"\\manifest.xml");
  {
    // The folders move in, then the manifest cannot: it is held open.
    Brisa::ScopedHandle held(CreateFileW((server + L"\\manifest.xml").c_str(), GENERIC_READ, FILE_SHARE_READ,
                                         nullptr, OPEN_EXISTING, 0, nullptr));
    // The handle shares reading but neither writing nor deletion, so Windows refuses to replace
    // the file while it is open. The inner scope closes it again before the folder is read back
    // below.
    ASSERT_TRUE(held.valid());
    EXPECT_FALSE(Publish(L"b2", L"1.1", summary, error));
    EXPECT_NE(std::string::npos, ToUtf8(error).find("manifest.xml cannot be put in place")) << ToUtf8(error);
  }
  EXPECT_EQ(before, ReadFileBytes(server + L"\\manifest.xml"));
  // The exact listing shows that the 1.1 folder is gone again and that no temporary folder or
  // half-written manifest stays behind.
  EXPECT_EQ(L"1.0 check manifest.xml", folder.ListNames(L"www"));
  EXPECT_EQ(L"1.0", folder.ListNames(L"www\\check"));
  ServerCheckReport report;
  EXPECT_TRUE(CheckServerFolder(server, nullptr, report));
}

struct Damage {
  const char* name;
  const wchar_t* file;  // below the server folder
  // Gets the file's bytes and returns the damaged ones; a null pointer means that the file is
  // deleted and not written again.
  std::string (*change)(const std::string& bytes);
  const char* found;
};

// The rows aim at different checks. Appending "x" turns 6 bytes into 7, which the size shows;
// world.pak keeps its 70000 bytes, so just its digest can differ; the misspelled heading leaves
// the file lines in place but replaces the 18 characters of "[full_check_files]".
const Damage kDamages[] = {
    {"a longer file", L"1.1\\game.exe", [](const std::string& b) { return b + "x"; }, "1.1\\game.exe: 7 bytes, 6 in the manifest"},
    {"other bytes", L"1.0\\data\\world.pak", [](const std::string& b) { return std::string(b.size(), 'v'); }, "1.0\\data\\world.pak: MD5"},
    {"a misspelled section", L"check\\1.1\\game.lst",
     [](const std::string& b) { std::string t = b; t.replace(t.find("[full_check_files]"), 18, "[full_check_file]"); return t; },
     "check\\1.1\\game.lst: does not list the version's files as the manifest does"},
    {"a wrong list digest", L"check\\1.0\\game_quoted.lst.md5", [](const std::string&) { return std::string(32, '0'); },
     "check\\1.0\\game_quoted.lst.md5: is not the list's MD5 digest"},
    {"a fixer file gone", L"check\\1.1\\Game\\ui+pack\\a+b.txt", nullptr,
     "check\\1.1\\Game\\ui+pack\\a+b.txt: missing (listed in the check lists)"},
};

TEST_F(PublishFolder, TheReadBackNamesEachDamagedFile) {
  for (const Damage& damage : kDamages) {
    SCOPED_TRACE(damage.name);
    TempDirectory fresh;
    const std::wstring www = fresh / L"www";
    for (const auto& build : {std::make_pair(L"b1", L"1.0"), std::make_pair(L"b2", L"1.1")}) {
      PublishRequest request;
      request.buildDir = folder / build.first;
      request.serverDir = www;
      request.versionKey = build.second;
      PublishSummary summary;
      std::wstring error;
      ASSERT_TRUE(PublishVersion(request, nullptr, summary, error)) << ToUtf8(error);
    }
    const std::wstring path = www + L"\\" + damage.file;
    // Read before the file is deleted, because the damaged contents are made from these bytes.
    const std::string bytes = ReadFileBytes(path);
    // A new file, not the same one changed: the fixer's tree holds links to it.
    ASSERT_TRUE(DeleteFileW(path.c_str()));
    if (damage.change != nullptr) ASSERT_TRUE(WriteFileBytes(path, damage.change(bytes)));
    ServerCheckReport report;
    EXPECT_FALSE(CheckServerFolder(www, nullptr, report));
    std::string all;
    for (const std::wstring& problem : report.problems) all += ToUtf8(problem) + "\n";
    EXPECT_NE(std::string::npos, all.find(damage.found)) << all;
  }
}

TEST(PublishManifest, RemovedFilesReadBackAndAreNotAlsoPutInPlace) {
  Manifest manifest;
  manifest.product = L"Game";
  Version base;
  base.key = L"1.0";
  base.files.push_back({L"data\\old.txt", 3, L"0123456789abcdef0123456789abcdef"});
  Version next;
  next.key = L"1.1";
  next.removedFiles.push_back(L"data\\old.txt");
  manifest.versions = {base, next};
  const std::string text = WriteManifest(manifest);
  Manifest parsed;
  std::wstring error;
  ASSERT_TRUE(ParseManifest(std::vector<BYTE>(text.begin(), text.end()), parsed, error)) << ToUtf8(error);
  ASSERT_EQ(1u, parsed.versions[1].removedFiles.size());
  EXPECT_EQ(L"data\\old.txt", parsed.versions[1].removedFiles[0]);
  // 1.1 puts nothing in place and removes the one file 1.0 had, so no file may be left for it.
  EXPECT_TRUE(FilesOfVersion(parsed, 1).empty());

  // Three versions that must not parse: one that both installs and removes the same file, spelled
  // "a.txt" and "A.txt" because Windows paths ignore case, one that removes a file outside the
  // game folder, and one without a path.
  for (const char* version :
       {"<Version key=\"1.1\"><File path=\"a.txt\" size=\"0\" md5=\"d41d8cd98f00b204e9800998ecf8427e\"/>"
        "<RemovedFile path=\"A.txt\"/></Version>",
        "<Version key=\"1.1\"><RemovedFile path=\"..\\outside.txt\"/></Version>",
        "<Version key=\"1.1\"><RemovedFile/></Version>"}) {
    const std::string bad = std::string("<VersionManifest>") + version + "</VersionManifest>";
    EXPECT_FALSE(ParseManifest(std::vector<BYTE>(bad.begin(), bad.end()), parsed, error)) << version;
  }
}

}  // namespace
