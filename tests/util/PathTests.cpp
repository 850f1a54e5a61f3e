// Path text rules: the fixed-buffer helpers and the wide-string functions.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "util/EmptyClass.h"
#include "util/PathFunctions.h"

namespace {

using Brisa::EmptyClass;

// Checks path handling with tables of inputs and expected results. Helpers that fill or edit a
// caller's buffer take its capacity in characters and answer 1 or 0, so their tables try sizes on
// both sides of the limit and compare the buffer after a refusal. The PathFunctions cases compare
// returned text and concentrate on separators, roots and empty parts. Apart from the program's own
// folder, the paths are only text and need not exist.
TEST(FileOperator, ExeDirIsTheFolderOfTheProgram) {
  const std::wstring directory = EmptyClass::GetExeDir();
  // Fatal, because back() on an empty string is undefined.
  ASSERT_FALSE(directory.empty());
  // Callers add the separator themselves, as the next line does; one already there would be
  // doubled.
  EXPECT_NE(directory.back(), L'\\');
  EXPECT_NE(GetFileAttributesW((directory + L"\\util_tests.exe").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(FileOperator, IsRelativePath) {
  struct Case {
    const wchar_t* path;
    // A leading backslash or a colon after the first letter makes a path not relative. A leading
    // forward slash does not, and null and empty text count as relative.
    BOOL relative;
  } cases[] = {{nullptr, 1}, {L"", 1},       {L"a\\b", 1}, {L"..\\x", 1}, {L"/a", 1},
               {L"\\a", 0},  {L"C:\\a", 0},  {L"a:b", 0},  {L"\\\\server\\share", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path ? c.path : L"(null)");
    EXPECT_EQ(EmptyClass::IsRelativePath(c.path), c.relative);
  }
}

TEST(FileOperator, MakeFullPathAndResolvePath) {
  const std::wstring exeDir = EmptyClass::GetExeDir();
  struct Case {
    // Picks the function under test: ResolvePath for true, which passes an absolute path through
    // unchanged, and MakeFullPath for false.
    bool resolve;
    const wchar_t* path;
    // Null and empty both mean the executable's folder.
    const wchar_t* base;
    // Includes the terminator: "C:\base\f.txt" has 13 characters, so 14 is enough and 13 is
    // refused. The limit also holds for a path that is passed through: "D:\abs\x.ini" has 12
    // characters and does not fit 12.
    size_t capacity;
    BOOL answer;
    std::wstring expected;  // "untouched": the output keeps its old content
  } cases[] = {
      {false, L"f.txt", L"C:\\base", 260, 1, L"C:\\base\\f.txt"},
      {false, L"f.txt", nullptr, 260, 1, exeDir + L"\\f.txt"},
      {false, L"f.txt", L"", 260, 1, exeDir + L"\\f.txt"},
      {false, L"f.txt", L"C:\\base", 14, 1, L"C:\\base\\f.txt"},
      {false, L"f.txt", L"C:\\base", 13, 0, L"untouched"},  // never a cut path
      {false, L"f.txt", L"C:\\base", 1, 0, L"untouched"},
      {false, nullptr, L"C:\\base", 260, 0, L"untouched"},
      {true, L"D:\\abs\\x.ini", L"C:\\base", 260, 1, L"D:\\abs\\x.ini"},
      {true, L"D:\\abs\\x.ini", nullptr, 12, 0, L"untouched"},
      {true, L"config\\prompt.ini", L"C:\\game", 260, 1, L"C:\\game\\config\\prompt.ini"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.path ? c.path : L"(null)") << " base " << (c.base ? c.base : L"(null)")
                                    << " cap " << c.capacity);
    wchar_t output[260];
    wcscpy(output, L"untouched");
    const BOOL answer = c.resolve ? EmptyClass::ResolvePath(c.path, output, c.capacity, c.base)
                                  : EmptyClass::MakeFullPath(c.path, output, c.capacity, c.base);
    EXPECT_EQ(answer, c.answer);
    EXPECT_EQ(std::wstring(output), c.expected);
  }
}

// A program whose own path does not fit 260 characters has no executable
// directory: a relative path is then refused, never taken from the root of
// the current drive ("\config\prompt.ini").
TEST(FileOperator, WithoutAnExeDirARelativePathIsRefused) {
  struct Case {
    const wchar_t* base;
    BOOL answer;
    const wchar_t* expected;
  } cases[] = {{nullptr, 0, L"untouched"}, {L"", 0, L"untouched"}, {L"C:\\game", 1, L"C:\\game\\config\\prompt.ini"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.base ? c.base : L"(null)");
    wchar_t output[260];
    wcscpy(output, L"untouched");
    // The last argument takes the place of the executable's folder. It is empty here, so only the
    // row with a base of its own can succeed.
    EXPECT_EQ(Brisa::detail::MakeFullPathOr(L"config\\prompt.ini", output, 260, c.base, L""), c.answer);
    EXPECT_STREQ(output, c.expected);
  }
}

TEST(FileOperator, GetFileName) {
  struct Case {
    const wchar_t* path;
    // "abcde.txt" has 9 characters and needs 10 with the terminator. Only the name has to fit, not
    // the whole path.
    size_t capacity;
    BOOL answer;
    // A path ending in a backslash has an empty name, and that is a success, not a failure.
    const wchar_t* expected;
  } cases[] = {
      {L"C:\\a\\b.txt", 260, 1, L"b.txt"},
      {L"a/b/c.txt", 260, 1, L"c.txt"},
      {L"C:\\a/b.txt", 260, 1, L"a/b.txt"},  // a backslash is looked for first
      {L"plain.txt", 260, 1, L"plain.txt"},
      {L"dir\\", 260, 1, L""},
      {L"C:\\abcde.txt", 9, 0, L"untouched"},
      {L"C:\\abcde.txt", 10, 1, L"abcde.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.path << " cap " << c.capacity);
    wchar_t output[260];
    wcscpy(output, L"untouched");
    EXPECT_EQ(EmptyClass::GetFileName(c.path, output, c.capacity), c.answer);
    EXPECT_STREQ(output, c.expected);
  }
}

TEST(FileOperator, ConvertSlashes) {
  wchar_t path[300] = L"a/b\\c/";
  EXPECT_EQ(EmptyClass::ConvertSlashes(path, 300), 1);
  EXPECT_STREQ(path, L"a\\b\\c\\");

  // Two characters plus 258 make 260. The buffer claims 300, so the refusal comes from a fixed
  // path limit and not from the capacity, and the forward slash stays unconverted.
  const std::wstring tooLong = L"x/" + std::wstring(258, L'y');  // 260 characters
  wcscpy(path, tooLong.c_str());
  EXPECT_EQ(EmptyClass::ConvertSlashes(path, 300), 0);
  EXPECT_EQ(std::wstring(path), tooLong);
  EXPECT_EQ(EmptyClass::ConvertSlashes(nullptr, 300), 0);
}

TEST(FileOperator, NormalizePath) {
  struct Case {
    const wchar_t* path;
    // The work needs room for one extra backslash and the terminator: "a\B" has 3 characters, so 5
    // is enough and 4 fails.
    size_t capacity;
    // Fails when ".." has nothing left to remove. In "x\..\..\y" the first one removes x and the
    // second finds nothing; in "C:\..\x" the drive cannot be removed. A 1 does not prove that the
    // text was normalised, as the "ABC" row shows.
    BOOL answer;
    const wchar_t* expected;
  } cases[] = {
      {L"C:/Dir/./Sub/../File.TXT", 260, 1, L"c:\\dir\\file.txt"},
      {L"x\\..\\..\\y", 260, 0, L"x\\..\\..\\y"},  // failure leaves the path as it was
      {L"  C:\\A\\B\\  ", 260, 1, L"c:\\a\\b\\"},  // a trailing backslash of its own stays
      {L"C:\\a\\.\\.\\b", 260, 1, L"c:\\a\\b"},
      {L"C:\\a\\b\\..\\..\\c", 260, 1, L"c:\\c"},
      {L"C:\\a\\b\\..", 260, 1, L"c:\\a"},
      {L"C:\\..\\x", 260, 0, L"C:\\..\\x"},
      {L"", 260, 1, L""},
      {L"a\\B", 4, 0, L"a\\B"},  // no room for the working backslash
      {L"a\\B", 5, 1, L"a\\b"},
      {L"ABC", 3, 1, L"ABC"},  // longer than the buffer claims: left alone
      {L"C:\\Games\\\x00C4\x00D6", 260, 1, L"c:\\games\\\x00E4\x00F6"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "[" << c.path << "] cap " << c.capacity);
    wchar_t path[260];
    // The function edits in place, so each row needs a writable copy. The array is always 260
    // long; only the claimed capacity varies.
    wcscpy(path, c.path);
    EXPECT_EQ(EmptyClass::NormalizePath(path, c.capacity), c.answer);
    EXPECT_STREQ(path, c.expected);
  }
  // Null counts as success here, unlike in ConvertSlashes, which answers 0 for it.
  EXPECT_EQ(EmptyClass::NormalizePath(nullptr, 260), 1);
}

TEST(PathFunctions, ParentAndLastPart) {
  struct Case {
    const wchar_t* path;
    // One trailing separator is ignored before splitting, and both kinds of slash split. The
    // parent of "C:\a" is "C:" without a backslash, while a leading backslash is kept as the
    // parent of "\a".
    const wchar_t* parent;
    const wchar_t* last;
  } cases[] = {
      {L"C:\\a\\b\\", L"C:\\a", L"b"},
      {L"C:\\a\\b", L"C:\\a", L"b"},
      {L"a", L"", L"a"},
      {L"a\\", L"", L"a"},
      {L"\\a", L"\\", L"a"},
      {L"C:\\a", L"C:", L"a"},
      {L"a/b.txt", L"a", L"b.txt"},
      {L"http://host/dir/freshui.lst", L"http://host/dir", L"freshui.lst"},
      {L"", L"", L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(Brisa::GetParentPath(c.path), c.parent);
    EXPECT_EQ(Brisa::GetLastPathPart(c.path), c.last);
  }
}

TEST(PathFunctions, TrimPath) {
  struct Case {
    const wchar_t* path;
    // Blanks go from both ends, then a single trailing separator, unless it is the whole text.
    // "C:\" thus becomes "C:", which Windows reads as the current folder of that drive and not as
    // its root.
    const wchar_t* expected;
  } cases[] = {{L" \tC:\\a\\ \t", L"C:\\a"}, {L"\\", L"\\"}, {L"  / ", L"/"},       {L"a\\\\", L"a\\"},
               {L"", L""},                 {L" \t ", L""}, {L"C:\\", L"C:"}, {L"a b", L"a b"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(Brisa::TrimPath(c.path), c.expected);
  }
}

TEST(PathFunctions, JoinPath) {
  struct Case {
    const wchar_t* a;
    const wchar_t* b;
    // Exactly one separator ends up between the parts, whether neither, one or both bring it. An
    // empty part adds none, so the result does not gain a stray separator at either end.
    wchar_t separator;
    const wchar_t* expected;
  } cases[] = {
      {L"C:\\a\\", L"\\b", L'\\', L"C:\\a\\b"},
      {L"C:\\a", L"b", L'\\', L"C:\\a\\b"},
      {L"C:\\a\\", L"b", L'\\', L"C:\\a\\b"},
      {L"C:\\a", L"\\b", L'\\', L"C:\\a\\b"},
      {L"", L"b", L'\\', L"b"},
      {L"a", L"", L'\\', L"a"},
      {L"http://h/list", L"freshui.lst", L'/', L"http://h/list/freshui.lst"},
      {L"C:\\a/", L"b", L'\\', L"C:\\a/\\b"},  // only the given separator counts
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << " + " << c.b);
    EXPECT_EQ(Brisa::JoinPath(c.a, c.b, c.separator), c.expected);
  }
}

TEST(PathFunctions, ReplaceSeparatorsAndRelativePaths) {
  EXPECT_EQ(Brisa::ReplaceSeparators(L"a\\b/c\\", L'/'), L"a/b/c/");
  EXPECT_EQ(Brisa::ReplaceSeparators(L"a\\b/c", L'\\'), L"a\\b\\c");

  struct Case {
    const wchar_t* base;
    const wchar_t* path;
    // Empty both for the base itself and for a path that is not below it, so the caller cannot
    // tell these two apart from the result. A trailing backslash on the base makes no difference.
    const wchar_t* expected;
  } cases[] = {{L"C:\\root", L"C:\\root\\sub\\f.txt", L"sub\\f.txt"},
               {L"C:\\root\\", L"C:\\root\\sub", L"sub"},
               {L"C:\\root", L"C:\\root", L""},
               {L"C:\\root", L"C:\\ro", L""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.base << " / " << c.path);
    EXPECT_EQ(Brisa::MakeRelativePath(c.base, c.path), c.expected);
  }
}

}  // namespace
