// The two check-list readers, run in-process on files written by each test.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "HostileListGenerator.h"
#include "FixerFiles.h"
#include "TestFiles.h"
#include "gamefixer/CheckListProgress.h"
#include "gamefixer/ParseList.h"
#include "gamefixer/PipeCheckList.h"
#include "gamefixer/QuotedCheckList.h"
#include "util/SafePath.h"
#include "util/ScopedHandle.h"

using namespace Brisa;
using ::testing::ElementsAre;
using ::testing::Pair;

namespace {

// Runs the pipe and quoted check-list readers on small files written to a temporary folder and
// compares what they return with expected rows. ReadPipe and ReadQuoted write the text, call a
// reader and hand back its outputs, and Rows turns the stored records into plain values that can
// be matched and printed. ProgressWindow collects the messages the quoted reader sends to a window
// found by title, so a named mutex makes the tests that own one take turns. The last part gives
// generated lists to both readers, one case per seed and format, and checks that fields stay in
// bounds and nothing else is written to the folder.
struct Row {
  std::wstring path;
  std::wstring md5;
  DWORD size;
  DWORD sizeOnly;
  bool operator==(const Row& other) const {
    return path == other.path && md5 == other.md5 && size == other.size && sizeOnly == other.sizeOnly;
  }
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of Row. Without it a failed match would show the struct as raw bytes.
void PrintTo(const Row& row, std::ostream* os) {
  *os << "{" << ::testing::PrintToString(row.path) << ", " << ::testing::PrintToString(row.md5) << ", " << row.size
      << ", " << row.sizeOnly << "}";
}

// The rows own copies of the texts, so they can be compared after the list itself has changed or
// gone.
std::vector<Row> Rows(const CheckFileList& list) {
  std::vector<Row> rows;
  for (const CheckFileInfo& record : list) rows.push_back({record.szPath, record.szMd5, record.dwSize, record.dwSizeOnly});
  return rows;
}

struct PipeResult {
  CheckFileList fast, full;
  std::wstring version;
  PathEscapeTable escapes;
};

// Writes the text as check.lst and reads it back into fresh outputs. A failed write is noted with
// EXPECT, because ASSERT returns without a value and does not compile in a function that returns
// one.
PipeResult ReadPipe(const TempDirectory& folder, const std::string& text) {
  const std::wstring path = folder.Child(L"check.lst");
  EXPECT_TRUE(WriteFileBytes(path, text));
  PipeResult result;
  ReadPipeCheckList(path, result.fast, result.full, result.version, result.escapes);
  return result;
}

TEST(PipeCheckList, ReadsSectionsRecordsVersionAndEscapes) {
  TempDirectory folder;
  // The second record is indented and ends in a tab: the outer white space is expected to go and
  // the space inside "ui pack.dat" to stay. The last record has no line end and must still be
  // stored.
  PipeResult r = ReadPipe(folder,
                          "[info]\r\nver=1.0.3.7\r\n[PathEscape]\r\nblank=%20\r\n"
                          "[fast_check_files]\r\n"
                          "Game\\bin\\client.exe|0f1e2d3c4b5a69788796a5b4c3d2e1f0|2097152|0\r\n"
                          "  Game\\data\\ui pack.dat|00112233445566778899aabbccddeeff|1048576|1\t\r\n"
                          "[full_check_files]\r\n"
                          "Game\\data\\world.pak|ffeeddccbbaa99887766554433221100|3000000000|0");  // no final LF
  EXPECT_EQ(r.version, L"1.0.3.7");
  // The key "blank" stands for the space character, which could not be written as a key of its own
  // in a trimmed line.
  EXPECT_THAT(r.escapes, ElementsAre(Pair(L" ", L"%20")));
  EXPECT_THAT(Rows(r.fast), ElementsAre(Row{L"Game\\bin\\client.exe", L"0f1e2d3c4b5a69788796a5b4c3d2e1f0", 2097152, 0},
                                        Row{L"Game\\data\\ui pack.dat", L"00112233445566778899aabbccddeeff", 1048576, 1}));
  // Sizes of 2 GB and more read right.
  EXPECT_THAT(Rows(r.full), ElementsAre(Row{L"Game\\data\\world.pak", L"ffeeddccbbaa99887766554433221100", 3000000000u, 0}));
}

TEST(PipeCheckList, LineShapesFollowTheFieldRules) {
  TempDirectory folder;
  // Empty fields do not hold their place: "a\b.txt||5|1" gives path, digest "5" and size 1, and
  // nothing is left for the last field, which becomes 0. Section names match in any case, and a
  // bracketed line that is no known header is taken as a path.
  PipeResult r = ReadPipe(folder,
                          "ignored|before|any|header\n"
                          "[FAST_CHECK_FILES]\n"
                          "a\\b.txt||5|1\n"          // empty digest field: the fields move forward
                          "||||\n"                   // only separators: an empty record
                          "[not a header]\n"         // content of the section
                          "dup.txt|d1|1|0\n"
                          "dup.txt|d2|2|0\n"
                          "dir\\\n"                  // one trailing separator dropped
                          "n.txt|m| -7x|+3\n"        // white space and signs, reading stops at other text
                          "\n   \n"
                          "[Info]\nver=1\nVER=2\n");
  // Keys match in any case and the later line wins, so VER=2 replaces ver=1.
  EXPECT_EQ(r.version, L"2");
  // The size field " -7x" is read as -7 and wraps as an unsigned 32-bit value to 4294967289,
  // written here as 0u - 7u. Repeated paths both stay, in file order, unlike in the quoted list.
  EXPECT_THAT(Rows(r.fast), ElementsAre(Row{L"a\\b.txt", L"5", 1, 0}, Row{L"", L"", 0, 0},
                                        Row{L"[not a header]", L"", 0, 0}, Row{L"dup.txt", L"d1", 1, 0},
                                        Row{L"dup.txt", L"d2", 2, 0}, Row{L"dir", L"", 0, 0},
                                        Row{L"n.txt", L"m", 0u - 7u, 3}));
  EXPECT_TRUE(r.full.empty());
}

TEST(PipeCheckList, PathEscapeKeys) {
  TempDirectory folder;
  // A usable key is one character or the exact word "blank". So "ab", the empty key, the empty
  // value of "#", the line without "=" and "Blank" all leave no entry. The second "+" replaces the
  // first, and "&=a=b" splits at its first "=".
  PipeResult r = ReadPipe(folder,
                          "[PathEscape]\nblank=%20\nab=x\n=y\n#=\nnoequals\nBlank=z\n+=%2B\n+=plus\n&=a=b\n");
  // The pairs come in order of character code: space, "&", "+".
  EXPECT_THAT(r.escapes, ElementsAre(Pair(L" ", L"%20"), Pair(L"&", L"a=b"), Pair(L"+", L"plus")));
}

TEST(PipeCheckList, OverlongFieldsNeverYieldACutPath) {
  TempDirectory folder;
  const std::string longPath = "Game\\" + std::string(600, 'p');
  const std::string longMd5(300, 'd');
  // Three lengths around the limits: a path of 5 + 600 = 605 characters that does not fit, a
  // digest of 300 that is cut to 127, and a path of 5 + 514 = 519 characters, which still fits
  // whole.
  PipeResult r = ReadPipe(folder, "[fast_check_files]\n" + longPath + "|abc|1|0\n" + "ok.txt|" + longMd5 + "|9|0\n" +
                                      "edge\\" + std::string(514, 'e') + "|m|1|0\n");
  // An ASSERT, because the lines below index the list and must not run on a shorter one.
  ASSERT_EQ(r.fast.size(), 3u);
  EXPECT_EQ(r.fast[0].szPath, L"") << "a path that does not fit is refused, not cut";
  EXPECT_EQ(r.fast[1].szMd5.size(), 127u);
  // The size after the cut digest still reads 9, so cutting one field does not shift or lose the
  // fields behind it.
  EXPECT_EQ(r.fast[1].dwSize, 9u);
  EXPECT_EQ(r.fast[2].szPath.size(), 519u);
}

TEST(PipeCheckList, MissingFileLeavesEverythingEmpty) {
  TempDirectory folder;
  PipeResult r;
  // The outputs are filled beforehand to show that the reader empties them itself when the file
  // cannot be opened. Otherwise a caller that uses them again would see the previous list.
  r.fast.push_back({});
  r.escapes[L"x"] = L"y";
  r.version = L"old";
  ReadPipeCheckList(folder.Child(L"absent.lst"), r.fast, r.full, r.version, r.escapes);
  EXPECT_TRUE(r.fast.empty());
  EXPECT_TRUE(r.escapes.empty());
  EXPECT_TRUE(r.version.empty());
}

// --- quoted list ---

const char kQuotedExample[] =
    "[CheckFile]\r\nZipFileExtension=\r\n"
    "[KeyCheck]\r\n"
    "\"data\\ui.dat\" 00112233445566778899AABBCCDDEEFF 1048576 1\r\n"
    "\"bin\\client.exe\" 0F1E2D3C4B5A69788796A5B4C3D2E1F0 2097152 0\r\n"
    "[AutoCheck]\r\n"
    "\"data\\world.pak\" ffeeddccbbaa99887766554433221100 734003200 0\r\n"
    "[AutoCheck_ChunkList]\r\n"
    "\"data\\world.pak\" \"c1\" 00aa 0-99\r\n"
    "[AutoCheck_VFSList]\r\n"
    "\"data\\world.pak\" \"maps\\town.map\" 0123456789abcdef0123456789abcdef 40960\r\n"
    "\"data\\Later.pak\" 11 5 7\r\n";  // inside the sub-list: not a file entry

struct QuotedResult {
  CheckFileList key, autoList;
};

// The white list is optional; tests that leave it null expect no record to be dropped on its
// account.
QuotedResult ReadQuoted(const TempDirectory& folder, const std::string& text, WhiteListInfo* whiteList = nullptr) {
  const std::wstring path = folder.Child(L"quoted.lst");
  EXPECT_TRUE(WriteFileBytes(path, text));
  QuotedResult result;
  ReadQuotedCheckList(path, result.key, result.autoList, whiteList);
  return result;
}

TEST(QuotedCheckList, ReadsBothSectionsInPathOrderAcrossSubLists) {
  TempDirectory folder;
  QuotedResult r = ReadQuoted(folder, kQuotedExample);
  EXPECT_THAT(Rows(r.key), ElementsAre(Row{L"bin\\client.exe", L"0f1e2d3c4b5a69788796a5b4c3d2e1f0", 2097152, 0},
                                       Row{L"data\\ui.dat", L"00112233445566778899aabbccddeeff", 1048576, 1}));
  // The sub-list markers do not end the section, and the section runs to the end.
  EXPECT_THAT(Rows(r.autoList), ElementsAre(Row{L"data\\world.pak", L"ffeeddccbbaa99887766554433221100", 734003200, 0}));
}

TEST(QuotedCheckList, SectionRulesAndLineShapes) {
  TempDirectory folder;
  // The section name matches in any case. "one piece" has no digest and is skipped, and of the two
  // lines for a.txt the later one counts, with its extra words ignored.
  QuotedResult r = ReadQuoted(folder,
                              "[autocheck]\n"  // before [KeyCheck]: still read, each read starts at the top
                              "\"b.txt\" AA 1 0\n"
                              "\"a.txt\" old 1 0\n"
                              "  \"a.txt\"   new   2   0   extra words\n"  // later line wins
                              "\"one piece\"\n"
                              "\"x\" \"y\" \"z\" \"w\"\n"  // too many pieces
                              "\"spaces only\"    \n"   // no digest text: skipped
                              "[KeyCheck]\n"
                              "\"k.txt\" cc 3 0\n"
                              "[Other]\n"
                              "\"after.txt\" dd 4 0\n");
  EXPECT_THAT(Rows(r.autoList), ElementsAre(Row{L"a.txt", L"new", 2, 0}, Row{L"b.txt", L"aa", 1, 0}));
  // The unknown header [Other] ends the section, so after.txt is in neither list. This differs
  // from the sub-list markers, which do not end it.
  EXPECT_THAT(Rows(r.key), ElementsAre(Row{L"k.txt", L"cc", 3, 0}));
}

// The reader's file table: code-unit order (case-sensitive, a shorter path
// before the longer one it begins), and of a path added more than once the
// last entry, whether the paths come sorted or not; copies stand alone.
TEST(QuotedCheckList, FileTableOrderAndRepeatedPaths) {
  // data\b is added first and last, so its entry 6 must replace entry 0. The two abcdefgh paths
  // differ in their last character alone, which an ordering that compared just a leading part
  // would miss.
  const std::vector<std::wstring> paths = {L"data\\b", L"data\\B", L"data\\a\\x", L"data\\a",
                                           L"data\\abcdefgh2", L"data\\abcdefgh1", L"data\\b"};
  CheckListFileTable table;
  // Digest and size both carry the index of the call, so the result shows which of two equal paths
  // survived.
  for (size_t i = 0; i < paths.size(); ++i)
    table.Add(paths[i], L"m" + std::to_wstring(i), static_cast<DWORD>(i), 0);
  table.Sort();
  // The source is cleared after the copy is made. The checks below would fail if the copy still
  // pointed into the text of the source.
  CheckListFileTable copy(table);
  table.clear();
  std::vector<std::pair<std::wstring, std::wstring>> got;
  for (const auto& item : copy) got.emplace_back(std::wstring(item.first), std::wstring(item.second.szMd5));
  EXPECT_THAT(got, ElementsAre(Pair(L"data\\B", L"m1"), Pair(L"data\\a", L"m3"), Pair(L"data\\a\\x", L"m2"),
                               Pair(L"data\\abcdefgh1", L"m5"), Pair(L"data\\abcdefgh2", L"m4"),
                               Pair(L"data\\b", L"m6")));
  EXPECT_EQ(copy[5].second.dwSize, 6u);
  // Replace answers whether the path was found: data\a is entry 1 after sorting, data\c was not
  // added.
  EXPECT_TRUE(copy.Replace(L"data\\a", L"new", 9, 1));
  EXPECT_FALSE(copy.Replace(L"data\\c", L"new", 9, 1));
  // Built from the bare pointer, so the length comes from the terminating NUL and not from the
  // view's own size.
  EXPECT_EQ(std::wstring(copy[1].second.szMd5.data()), L"new") << "the text ends with a NUL";
  EXPECT_EQ(copy[1].second.dwFlag, 1u);

  // Input that is already in order, with a neighbouring duplicate: four calls of Add must still
  // leave three entries.
  CheckListFileTable sorted;
  for (const wchar_t* path : {L"a", L"b", L"b", L"c"}) sorted.Add(path, path, 0, 0);
  sorted.Sort();
  ASSERT_EQ(sorted.size(), 3u);
  EXPECT_EQ(sorted[2].first, L"c");
}

TEST(QuotedCheckList, ZipFileExtensionLeavesBothListsEmpty) {
  TempDirectory folder;
  std::string text = kQuotedExample;
  // 17 is the length of "ZipFileExtension=". The example has the key with no value and is read
  // normally; a value after it is what empties both lists.
  text.replace(text.find("ZipFileExtension="), 17, "ZipFileExtension=.zip");
  QuotedResult r = ReadQuoted(folder, text);
  EXPECT_TRUE(r.key.empty());
  EXPECT_TRUE(r.autoList.empty());
}

TEST(QuotedCheckList, CutLinesAreRefusedNotStored) {
  TempDirectory folder;
  const std::string longLine = "\"" + std::string(600, 'q') + "\" aa 1 0\n";
  QuotedResult r = ReadQuoted(folder, "[KeyCheck]\n" + longLine + "\"fine.txt\" bb 2 0\n");
  // The line with the 600-character path is expected as an empty record behind fine.txt, with no
  // part of the path kept.
  EXPECT_THAT(Rows(r.key), ElementsAre(Row{L"fine.txt", L"bb", 2, 0}, Row{L"", L"", 0, 0}));
}

// The struct starts zeroed, so a copied text is ended by the zeros behind it as long as it is
// shorter than an entry. The count is passed apart from the texts, which lets a case announce
// fewer or more entries than it fills.
WhiteListInfo MakeWhiteList(std::vector<std::string> entries, DWORD count) {
  WhiteListInfo info = {};
  info.dwCount = count;
  for (size_t i = 0; i < entries.size() && i < 5; ++i) memcpy(info.szEntries[i], entries[i].data(), entries[i].size());
  return info;
}

TEST(QuotedCheckList, WhiteListDropsMatchingRecords) {
  TempDirectory folder;
  const std::string text =
      "[KeyCheck]\n\"Data\\Maps\\a.map\" 1 1 0\n\"data\\maps\\B.map\" 2 2 0\n\"data\\mapsx\\c\" 3 3 0\n"
      "\"bin\\x.exe\" 4 4 0\n\"sixth\\y\" 5 5 0\n";
  // In the first case "/Data/Maps/" drops both .map files but not data\mapsx\c, because its
  // closing slash has to match too. With a count of 1 the second entry "bin" is not applied, and a
  // count of 1000 must not lead past the five entries. Kept paths are in code-unit order, upper
  // case before lower case.
  struct Case {
    const char* name;
    WhiteListInfo info;
    std::vector<std::wstring> kept;
  } cases[] = {
      {"fragment with slashes, any case", MakeWhiteList({"/Data/Maps/"}, 1), {L"bin\\x.exe", L"data\\mapsx\\c", L"sixth\\y"}},
      {"empty entry drops all", MakeWhiteList({""}, 1), {}},
      {"count limits the entries", MakeWhiteList({"zzz", "bin"}, 1),
       {L"Data\\Maps\\a.map", L"bin\\x.exe", L"data\\maps\\B.map", L"data\\mapsx\\c", L"sixth\\y"}},
      {"only five entries are read", MakeWhiteList({"q1", "q2", "q3", "q4", "q5"}, 1000),
       {L"Data\\Maps\\a.map", L"bin\\x.exe", L"data\\maps\\B.map", L"data\\mapsx\\c", L"sixth\\y"}},
  };
  // Not const, because ReadQuoted takes a pointer to a white list that may be changed.
  for (Case& c : cases) {
    QuotedResult r = ReadQuoted(folder, text, &c.info);
    std::vector<std::wstring> kept;
    for (const CheckFileInfo& record : r.key) kept.push_back(record.szPath);
    EXPECT_EQ(kept, c.kept) << c.name;
  }
  // The leading separator goes, slashes become backslashes and letters become lower case, while
  // the closing separator stays.
  WhiteListInfo normalised = MakeWhiteList({"\\Data/Maps/"}, 1);
  NormaliseWhiteList(normalised);
  EXPECT_STREQ(normalised.szEntries[0], "data\\maps\\");
}

// A "static" window titled VEXO20_CHECKWND that keeps what it receives. The
// window is found by title across processes, so the tests that make one take
// turns, and readers of parallel test processes may add messages of their own.
class ProgressWindow {
 public:
  // The mutex is created unowned and then waited for, up to a minute. The window is made after
  // that, so that a reader looking for the title finds the one belonging to this test.
  ProgressWindow() : m_turn(CreateMutexW(nullptr, FALSE, L"VexoTest_VEXO20_CHECKWND")) {
    WaitForSingleObject(m_turn.get(), 60000);
    m_window = CreateWindowExW(0, L"static", L"VEXO20_CHECKWND", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  }
  // The window goes before the turn is given up. In the other order the next test could open its
  // window while this one still carries the same title.
  ~ProgressWindow() {
    DestroyWindow(m_window);
    ReleaseMutex(m_turn.get());
  }
  // The texts of the progress messages so far, "<end>" for an end message.
  std::vector<std::wstring> Drain() {
    std::vector<std::wstring> seen;
    MSG msg;
    // Takes messages of one number for one window and leaves the rest queued. It has to run on the
    // thread that created the window, since posted messages go to that thread's queue.
    while (PeekMessageW(&msg, m_window, kCheckListProgressMessage, kCheckListProgressMessage, PM_REMOVE))
      seen.push_back(msg.lParam == 1 ? L"<end>" : CopyCheckListProgressText(msg.wParam));
    return seen;
  }

 private:
  Brisa::ScopedHandle m_turn;
  HWND m_window;
};

// True when `expected` appears in `seen` in order (other messages between).
bool InOrder(const std::vector<std::wstring>& seen, const std::vector<std::wstring>& expected) {
  // Index of the first expected text not met yet. For seen {a, x, b} and expected {a, b} it goes
  // 1, 1, 2 and the answer is true; an empty expectation is met at once.
  size_t next = 0;
  for (const std::wstring& text : seen)
    if (next < expected.size() && text == expected[next]) ++next;
  return next == expected.size();
}

TEST(QuotedCheckList, ProgressEveryTenEntryLinesAndAtTheEnd) {
  TempDirectory folder;
  std::string text = "[KeyCheck]\n";
  for (int i = 0; i < 33; ++i) {
    if (i == 10) text += "broken entry line\n";  // counts as an entry line, usable or not
    text += "\"f" + std::to_string(i) + ".txt\" aa 1 0\n";
  }
  text += "[KeyCheck_VFSList]\n";
  for (int i = 0; i < 12; ++i) text += "\"arc" + std::to_string(i) + "\" \"in\" aa 1\n";
  ASSERT_TRUE(WriteFileBytes(folder.Child(L"p.lst"), text));

  // Made before the reader starts, since messages sent while no such window exists would be lost.
  ProgressWindow window;
  CheckListFileTable table;
  {
    CParseList reader;
    reader.ParseCheckList(folder.path().c_str(), L"p.lst", L"[KeyCheck]", 1);
    reader.GetFileList(table);
  }
  EXPECT_EQ(table.size(), 33u);
  // The text stays readable after the reader is gone.
  const std::vector<std::wstring> seen = window.Drain();
  // Entry lines 0, 20 and 30 (the 10th is the broken one).
  EXPECT_TRUE(InOrder(seen, {L"Reading file information:f0.txt", L"Reading file information:f19.txt",
                             L"Reading file information:f29.txt", L"Reading file information:arc0",
                             L"Reading file information:arc10", L"<end>"}))
      << ::testing::PrintToString(seen);
  EXPECT_EQ(std::count(seen.begin(), seen.end(), L"Reading file information:f1.txt"), 0);
}

TEST(QuotedCheckList, MissingFileStillPostsTheEnd) {
  TempDirectory folder;
  ProgressWindow window;
  CParseList reader;
  reader.ParseCheckList(folder.path().c_str(), L"absent.lst", L"[KeyCheck]", 1);
  CheckListFileTable table;
  reader.GetFileList(table);
  EXPECT_TRUE(table.empty());
  // Whoever waits for the end message gets it even when there was nothing to read.
  EXPECT_TRUE(InOrder(window.Drain(), {L"<end>"}));
}

TEST(SafePath, RefusesPathsThatLeaveTheFolder) {
  // Two dots count as a step up only when they are the whole name: "a..b" and "..a" are ordinary
  // names. A doubled separator is accepted as well.
  for (const wchar_t* path : {L"a.txt", L"bin\\client.exe", L"data/ui pack.dat", L"a..b\\c", L"x\\\\y", L"..a\\b"})
    EXPECT_TRUE(IsSafeRelativePath(path)) << ::testing::PrintToString(std::wstring(path));
  // "a/../x" is refused although it would end inside the folder. Windows drops trailing dots and
  // spaces from names, so ".. " and "..." are refused too. A colon would name a drive or a stream,
  // and device names such as CON are reserved with or without an extension.
  for (const wchar_t* path : {L"", L"..\\x", L"a\\..\\..\\x", L"a/../x", L"..", L"C:\\x", L"C:x", L"\\x", L"/x",
                              L"\\\\server\\share\\x", L"\\\\?\\C:\\x", L"a\\...\\x", L"a\\. \\x", L"a\\.\\x",
                              L"a\\.. \\x", L"file.txt:stream", L"a\\CON", L"nul.txt", L"x\\com1.dat", L"LPT9",
                              L"a\x01z"})
    EXPECT_FALSE(IsSafeRelativePath(path)) << ::testing::PrintToString(std::wstring(path));
}

}  // namespace

// --- hostile lists ---

namespace {

// Strictly less than the limits, which leaves room for a terminating NUL. A failed ASSERT leaves
// this helper alone; the calling test goes on.
void ExpectRecordsFit(const CheckFileList& list) {
  for (const CheckFileInfo& record : list) {
    ASSERT_LT(record.szPath.size(), kCheckPathChars);
    ASSERT_LT(record.szMd5.size(), kCheckMd5Chars);
  }
}

// One generated list per case (seed and format), each case its own process,
// so that the dozen lists are read side by side instead of one after another.
struct HostileCase {
  uint32_t seed;
  bool quoted;
};

void PrintTo(const HostileCase& c, std::ostream* out) { *out << (c.quoted ? "Quoted" : "Pipe") << c.seed; }

class HostileCheckLists : public testing::TestWithParam<HostileCase> {};

TEST_P(HostileCheckLists, BothReadersSurviveAndWriteNothing) {
  const uint32_t seed = GetParam().seed;
  const bool quoted = GetParam().quoted;
  TempDirectory folder;
  const std::wstring list = folder.Child(L"hostile.lst");
  ASSERT_TRUE(WriteFileBytes(list, MakeHostileList(seed, quoted, 1500)));
  PipeResult pipe;
  // Both readers get the same file, so each also meets text in the other one's format.
  ReadPipeCheckList(list, pipe.fast, pipe.full, pipe.version, pipe.escapes);
  ExpectRecordsFit(pipe.fast);
  ExpectRecordsFit(pipe.full);
  for (const auto& escape : pipe.escapes) EXPECT_EQ(escape.first.size(), 1u);
  QuotedResult quotedResult;
  // An entry is set so that the filtering code runs as well.
  WhiteListInfo whiteList = MakeWhiteList({"zz"}, 1);
  ReadQuotedCheckList(list, quotedResult.key, quotedResult.autoList, &whiteList);
  ExpectRecordsFit(quotedResult.key);
  ExpectRecordsFit(quotedResult.autoList);
  // The list itself must be the sole file in the folder, which shows that reading created nothing
  // there.
  EXPECT_EQ(ListTree(folder.path()), L"hostile.lst\n") << "seed " << seed;
  // Guards against a test that passes because everything was refused. It is asked just of the
  // reader whose format was generated.
  if (quoted) EXPECT_FALSE(quotedResult.key.empty() && quotedResult.autoList.empty()) << "seed " << seed;
  else EXPECT_FALSE(pipe.fast.empty() && pipe.full.empty()) << "seed " << seed;
}

// Six seeds in two formats make twelve cases.
std::vector<HostileCase> HostileCases() {
  std::vector<HostileCase> cases;
  for (uint32_t seed = 1; seed <= 6; ++seed)
    for (bool quoted : {false, true}) cases.push_back({seed, quoted});
  return cases;
}

// The suffix has to be unique and made of letters, digits or underscores; it gives names such as
// Pipe1 and Quoted6.
INSTANTIATE_TEST_SUITE_P(Generated, HostileCheckLists, testing::ValuesIn(HostileCases()),
                         [](const testing::TestParamInfo<HostileCase>& info) {
                           return std::string(info.param.quoted ? "Quoted" : "Pipe") +
                                  std::to_string(info.param.seed);
                         });

}  // namespace
