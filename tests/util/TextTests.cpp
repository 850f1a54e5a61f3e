// Text conversions and the fixed-buffer text helpers.
#include <windows.h>

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "util/EmptyClass.h"
#include "util/FixedBuffer.h"
#include "util/TextConvert.h"

namespace {

using Brisa::EmptyClass;

// Each row is checked in both directions, so the two converters are pinned against each other. The
// surrogate row sets four UTF-8 bytes against two wchar_t units, because wchar_t holds UTF-16 on
// Windows; code that sized its result by characters rather than units would fail there.
TEST(TextConvert, Utf8RoundTripsThroughWide) {
  struct Case {
    const char* utf8;
    const wchar_t* wide;
  } cases[] = {
      {"", L""},
      {"plain", L"plain"},
      {"\xE4\xBD\xA0\xE5\xA5\xBD", L"\x4F60\x597D"},     // two CJK characters
      {"\xF0\x9F\x98\x80", L"\xD83D\xDE00"},             // outside the BMP: a surrogate pair
      {"caf\xC3\xA9", L"caf\x00E9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(Brisa::Utf8ToWide(c.utf8), c.wide);
    EXPECT_EQ(Brisa::WideToUtf8(c.wide), c.utf8);
  }
}

// The explicit length 5 counts a, b, the zero, c and d. Built from the bare pointer, the string
// would already end at the zero, and the converters would never meet an embedded one. The string
// comparison includes the length, so a result that kept "cd" behind the zero would not equal "ab".
TEST(TextConvert, ResultEndsAtFirstZero) {
  EXPECT_EQ(Brisa::Utf8ToWide(std::string("ab\0cd", 5)), L"ab");
  EXPECT_EQ(Brisa::WideToUtf8(std::wstring(L"ab\0cd", 5)), "ab");
  EXPECT_EQ(Brisa::AnsiToWide(std::string("ab\0cd", 5)), L"ab");
  EXPECT_EQ(Brisa::WideToAnsi(std::wstring(L"ab\0cd", 5)), "ab");
}

// The ANSI bytes for a character depend on the machine's code page, so the expected values are
// picked at run time instead of standing in a table.
TEST(TextConvert, AnsiUsesTheActiveCodePage) {
  // One character of the active code page in its ANSI, wide and UTF-8 forms.
  std::string ansi, utf8;
  std::wstring wide;
  switch (GetACP()) {
    case 1252:
      // Assignment binds tighter than the comma, so this is three separate assignments in one
      // statement.
      ansi = "\xE9", wide = L"\x00E9", utf8 = "\xC3\xA9";
      break;
    case 936:
      // Here the ANSI form takes two bytes, so this branch also covers a multi-byte code page.
      ansi = "\xC4\xE3", wide = L"\x4F60", utf8 = "\xE4\xBD\xA0";
      break;
    default:
      // GTEST_SKIP returns from the test, so the checks below never run with the three strings
      // unset.
      GTEST_SKIP() << "no sample text for code page " << GetACP();
  }
  // The ASCII letter makes the three forms differ in length: on code page 936 the same text is 3
  // ANSI bytes, 2 wide units and 4 UTF-8 bytes. A converter that reused the input length for its
  // output would be caught.
  EXPECT_EQ(Brisa::AnsiToWide("x" + ansi), L"x" + wide);
  EXPECT_EQ(Brisa::WideToAnsi(L"x" + wide), "x" + ansi);
  EXPECT_EQ(Brisa::AnsiToUtf8("x" + ansi), "x" + utf8);
  EXPECT_EQ(Brisa::Utf8ToAnsi("x" + utf8), "x" + ansi);
}

TEST(StringManipulate, TrimSpaces) {
  struct Case {
    const wchar_t* text;
    // Counted in wchar_t and including the terminating zero, so a text of n characters needs n +
    // 1.
    size_t capacity;
    const wchar_t* expected;
    int length;
  } cases[] = {
      {L"  ab  ", 3, L"ab", 2},
      {L"  ab  ", 2, L"", 0},  // "ab" and its zero need 3
      {L"", 8, L"", 0},
      {L"    ", 8, L"", 0},
      {L"\t\t", 8, L"\t\t", 2},  // only spaces are trimmed
      {L" a b ", 8, L"a b", 3},
      {nullptr, 8, L"", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.text ? c.text : L"(null)") << " / " << c.capacity);
    wchar_t output[16];
    // No row expects "stale", so a call that returned the right length but left the buffer alone
    // would still fail the comparison below.
    wcscpy(output, L"stale");
    EXPECT_EQ(EmptyClass::TrimSpaces(c.text, output, c.capacity), c.length);
    EXPECT_STREQ(output, c.expected);
  }
}

// Source and destination are the same buffer. The text has to move three places to the left, so
// the copy must not overwrite characters that it has yet to read.
TEST(StringManipulate, TrimSpacesInPlace) {
  wchar_t text[16] = L"   in place ";
  EXPECT_EQ(EmptyClass::TrimSpaces(text, text, 16), 8);
  EXPECT_STREQ(text, L"in place");
}

TEST(StringManipulate, BlankAndTrimmedEquality) {
  const std::wstring longA(1500, L'a');
  // Differs from longA only at index 1499, the last one. A comparison that stopped at the end of
  // some shorter work buffer would call the two equal.
  const std::wstring longB = std::wstring(1499, L'a') + L'b';
  const std::wstring manySpaces(2000, L' ');
  struct BlankCase {
    const wchar_t* text;
    // EXPECT_EQ compares integers here, so the function must answer exactly 1 for a blank text,
    // not just something non-zero.
    BOOL blank;
  } blanks[] = {{nullptr, 1}, {L"", 1}, {L"   ", 1}, {L"\t", 0}, {L" x ", 0},
                {longA.c_str(), 0},  // longer than any work buffer: still not blank
                {manySpaces.c_str(), 1}};
  for (const BlankCase& c : blanks) {
    // Only the first 20 characters go into the trace; otherwise a failure on a long row would
    // print up to 2000 characters.
    SCOPED_TRACE(testing::Message() << "[" << (c.text ? std::wstring(c.text).substr(0, 20) : L"(null)") << "]");
    EXPECT_EQ(EmptyClass::IsBlankText(c.text), c.blank);
  }

  struct EqualCase {
    const wchar_t* a;
    const wchar_t* b;
    BOOL equal;
  } equals[] = {{L" Abc", L"aBC ", 1},
                {L"abc", L"abcd", 0},
                {L"", L"   ", 1},
                {L"a\tb", L"A\tB", 1},
                {L"\x00C9", L"\x00E9", 0},  // only A-Z fold
                {L"a b", L"ab", 0},
                {longA.c_str(), longB.c_str(), 0},
                {longA.c_str(), longA.c_str(), 1}};
  for (const EqualCase& c : equals) {
    // Building a std::wstring from a null pointer is undefined, so a null row in this table would
    // first need the guard that the blank cases use.
    SCOPED_TRACE(testing::Message() << "[" << std::wstring(c.a).substr(0, 20) << "] [" << std::wstring(c.b).substr(0, 20)
                                    << "]");
    EXPECT_EQ(EmptyClass::EqualsTrimmedNoCase(c.a, c.b), c.equal);
  }
}

TEST(StringManipulate, ToLowerAsciiFoldsOnlyAToZ) {
  // A writable array rather than a pointer to a literal, because the function changes the text
  // where it stands.
  wchar_t text[] = L"ABC xyz \x00C9 [Z]";
  EXPECT_EQ(EmptyClass::ToLowerAscii(text), 1);
  EXPECT_STREQ(text, L"abc xyz \x00C9 [z]");
  EXPECT_EQ(EmptyClass::ToLowerAscii(nullptr), 0);
}

TEST(StringManipulate, FormatTextUsesMicrosoftWideRules) {
  wchar_t output[96];
  // In Microsoft's wide formatting %s takes a wide string and %S a narrow one. The numbers sit
  // where a wrong width or sign shows: 18446744073709551615 is the largest 64-bit unsigned value,
  // and 4000000000 read as a signed int would print as -294967296. The arguments are variadic, so
  // each type must match its specifier.
  ASSERT_EQ(EmptyClass::FormatText(output, 96, FALSE, L"%s|%S|%llu|%.2f|%%|%d|%u|%c", L"wide\x4F60", "narrow",
                                   18446744073709551615ULL, 3.14159, -7, 4000000000u, L'Z'),
            1);
  EXPECT_STREQ(output, L"wide\x4F60|narrow|18446744073709551615|3.14|%|-7|4000000000|Z");
}

TEST(StringManipulate, FormatTextAtTheCapacity) {
  struct Case {
    // Includes the terminating zero: "abcde" needs 6, and with 5 only four characters can stay.
    size_t capacity;
    BOOL allowCut;
    BOOL answer;
    const wchar_t* expected;
  } cases[] = {
      {6, FALSE, 1, L"abcde"},  // exactly fits with its zero
      {5, TRUE, 1, L"abcd"},    // cut allowed
      {5, FALSE, 0, L""},       // cut not allowed: nothing cut is left behind
      {1, TRUE, 1, L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.capacity << " cut " << c.allowCut);
    wchar_t output[8];
    // The fill contains no zero, so the string comparison works only if the function terminates
    // its output itself, and the marker behind the capacity shows any overrun.
    wmemset(output, L'#', 8);
    EXPECT_EQ(EmptyClass::FormatText(output, c.capacity, c.allowCut, L"%s", L"abcde"), c.answer);
    EXPECT_STREQ(output, c.expected);
    // The largest capacity in the table is 6, so this index stays inside the 8-element buffer. A
    // larger row needs a larger buffer.
    EXPECT_EQ(output[c.capacity], L'#') << "wrote past the capacity";
  }
  wchar_t output[4];
  EXPECT_EQ(EmptyClass::FormatText(nullptr, 4, TRUE, L"x"), 0);
  EXPECT_EQ(EmptyClass::FormatText(output, 4, TRUE, nullptr), 0);
  EXPECT_EQ(EmptyClass::FormatText(output, 0, TRUE, L"x"), 0);
}

TEST(StringManipulate, SplitText) {
  struct Case {
    const wchar_t* text;
    const wchar_t* delimiters;
    BOOL keepEmpty;
    // The most fields that may be stored. Further ones are dropped, not joined to the last:
    // "a,b,c" with room for 2 gives "a" and "b", not "b,c".
    int capacity;
    std::vector<std::wstring> fields;
  } cases[] = {
      {L"a,,b", L",", FALSE, 8, {L"a", L"b"}},
      {L"a,,b", L",", TRUE, 8, {L"a", L"", L"b"}},
      {L"a,b,", L",", TRUE, 8, {L"a", L"b", L""}},
      {L",a", L",", TRUE, 8, {L"", L"a"}},
      {L",,a,,", L",", FALSE, 8, {L"a"}},
      {L"a b;c", L" ;", FALSE, 8, {L"a", L"b", L"c"}},
      {L"a,b,c", L",", FALSE, 2, {L"a", L"b"}},
      {L"a,b,c", L",", TRUE, 2, {L"a", L"b"}},
      {L"", L",", FALSE, 8, {}},
      {L"", L",", TRUE, 8, {L""}},
      {L"abc", L",", FALSE, 8, {L"abc"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "[" << c.text << "] keep " << c.keepEmpty << " cap " << c.capacity);
    wchar_t text[32];
    // SplitText takes a writable string, so each row is copied out of its literal first.
    wcscpy(text, c.text);
    wchar_t* fields[8] = {};
    const int count = EmptyClass::SplitText(text, c.delimiters, fields, c.capacity, c.keepEmpty);
    // ASSERT rather than EXPECT, because the loop below indexes the expected fields with this
    // count and would run past their end if it were too large.
    ASSERT_EQ(count, static_cast<int>(c.fields.size()));
    for (int i = 0; i < count; ++i) EXPECT_EQ(std::wstring(fields[i]), c.fields[i]) << "field " << i;
  }
  wchar_t* fields[2];
  EXPECT_EQ(EmptyClass::SplitText(nullptr, L",", fields, 2, FALSE), 0);
}

// Leading spaces are skipped but a tab is not, so a tab before the 5 gives 0. Reading stops at the
// first character that is no digit, and values out of range are clamped to INT_MAX or INT_MIN
// instead of wrapping. A result of 0 therefore does not tell a real zero from text without a
// number.
TEST(StringManipulate, TrimToInt) {
  struct Case {
    const wchar_t* text;
    int value;
  } cases[] = {{L"  42 ", 42},       {L"-17", -17},           {L"+5", 5},
               {L"12abc", 12},       {L"abc", 0},             {L"", 0},
               {L"   ", 0},          {L"\t5", 0},             {nullptr, 0},
               {L"99999999999", INT_MAX}, {L"-99999999999", INT_MIN}, {L"-2147483648", INT_MIN}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text ? c.text : L"(null)");
    EXPECT_EQ(EmptyClass::TrimToInt(c.text), c.value);
  }
}

TEST(StringManipulate, FindNoCase) {
  // The pair straddles the search limit. Here "needle" fills indexes 1017 to 1022 and is found;
  // one place further it reaches index 1023 and is missed, although the text does contain it.
  const std::wstring at1017 = std::wstring(1017, L'x') + L"needle";  // ends at character 1023
  const std::wstring at1018 = std::wstring(1018, L'x') + L"needle";  // crosses the searched part
  struct Case {
    const wchar_t* text;
    const wchar_t* pattern;
    int position;  // -1: not found
  } cases[] = {
      {L"Hello World", L"WORLD", 6}, {L"a_VFSList", L"_vfslist", 1}, {L"abc", L"", 0},
      {L"abc", L"abcd", -1},         {L"abc", L"x", -1},             {at1017.c_str(), L"NEEDLE", 1017},
      {at1018.c_str(), L"needle", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::wstring(c.text).substr(0, 20) << " / " << c.pattern);
    const wchar_t* found = EmptyClass::FindNoCase(c.text, c.pattern);
    if (c.position < 0) {
      EXPECT_EQ(found, nullptr);
    } else {
      // The answer points into the caller's own text, not into a folded copy, so callers can
      // compute a position from it or go on reading in the original case.
      EXPECT_EQ(found, c.text + c.position);
    }
  }
  EXPECT_EQ(EmptyClass::FindNoCase(nullptr, L"a"), nullptr);
  EXPECT_EQ(EmptyClass::FindNoCase(L"a", nullptr), nullptr);
}

// One replacement case: the answer (length or count) and the output, which
// starts as "untouched".
struct ReplaceCase {
  const wchar_t* text;
  const wchar_t* pattern;
  const wchar_t* replacement;
  size_t capacity;
  // The two functions use this differently. ReplaceFirst returns the length of the new text, 0
  // when the pattern does not occur and -1 when it refuses; ReplaceAll returns how many
  // occurrences it replaced.
  int answer;
  const wchar_t* output;
};

using ReplaceFunction = int (*)(const wchar_t*, const wchar_t*, const wchar_t*, wchar_t*, size_t);

void ExpectReplacements(ReplaceFunction replace, const std::vector<ReplaceCase>& cases) {
  for (const ReplaceCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.text << " / " << c.pattern << " -> " << c.replacement << " cap "
                                    << c.capacity);
    wchar_t output[64];
    // The marker separates a refused call, which leaves the output alone, from one that wrote a
    // result.
    wcscpy(output, L"untouched");
    EXPECT_EQ(replace(c.text, c.pattern, c.replacement, output, c.capacity), c.answer);
    EXPECT_STREQ(output, c.output);
  }
}

TEST(StringManipulate, ReplaceFirst) {
  ExpectReplacements(&EmptyClass::ReplaceFirst,
                     {
                         {L"aXbX", L"X", L"YY", 10, 5, L"aYYbX"},
                         {L"abc", L"X", L"Y", 10, 0, L"abc"},
                         {L"abc", L"", L"Y", 10, -1, L"untouched"},
                         {L"abc", L"b", L"1234", 6, -1, L"untouched"},  // 6 characters need 7
                         {L"abc", L"b", L"1234", 7, 6, L"a1234c"},
                         {L"abcdef", L"x", L"yyyy", 7, 0, L"abcdef"},  // no occurrence: the text fits as it is
                         {L"abcdef", L"x", L"yyyy", 6, -1, L"untouched"},
                     });
}

// Inserted text is not searched again, or "%" to "%25" would never end. When room runs out, the
// rest is copied unreplaced: with capacity 9, "a1234b.c" needs exactly 9 with its zero, while a
// second replacement would need 12. An answer of 0 covers no occurrence, no room and refused
// arguments alike, so only the output tells them apart.
TEST(StringManipulate, ReplaceAll) {
  ExpectReplacements(&EmptyClass::ReplaceAll,
                     {
                         {L"a.b.c", L".", L"--", 20, 2, L"a--b--c"},
                         {L"%20%", L"%", L"%25", 20, 2, L"%2520%25"},  // the replacement contains the pattern
                         {L"aaa", L"a", L"aa", 20, 3, L"aaaaaa"},
                         {L"x", L"x", L"x", 20, 1, L"x"},
                         {L"abc", L"x", L"y", 20, 0, L"abc"},
                         {L"a.b.c", L".", L"1234", 9, 1, L"a1234b.c"},  // the second would not fit
                         {L"a.b", L".", L"123456789", 5, 0, L""},       // not even the first fits
                         {L"abcdef", L"x", L"y", 6, 0, L""},            // the text itself does not fit
                         {L"Error ${ERRORCODE}: ${ERRORCODE}", L"${ERRORCODE}", L"42", 64, 2, L"Error 42: 42"},
                         {L"line1\nline2\n", L"\n", L"<br>", 64, 2, L"line1<br>line2<br>"},
                         {L"abc", L"", L"x", 8, 0, L"untouched"},
                         {nullptr, L"a", L"x", 8, 0, L"untouched"},
                         {L"abc", L"a", nullptr, 8, 0, L"untouched"},
                     });
}

TEST(StringManipulate, ReplaceAllInPlace) {
  wchar_t text[32] = L"C:\\Games\\Launcher";
  // Text and output are the same buffer, so the result must not be built over characters still to
  // be read.
  EXPECT_EQ(EmptyClass::ReplaceAll(text, L"\\", L"$", text, 32), 2);
  EXPECT_STREQ(text, L"C:$Games$Launcher");

}

TEST(StringManipulate, AppendIfFits) {
  wchar_t buffer[6] = L"abc";
  EXPECT_EQ(EmptyClass::AppendIfFits(buffer, 6, L"def"), 0);  // 6 characters need 7
  EXPECT_STREQ(buffer, L"abc");
  // Three characters, two more and the zero fill the buffer exactly. The refused append above must
  // have left "abc" intact for this to work.
  EXPECT_EQ(EmptyClass::AppendIfFits(buffer, 6, L"de"), 1);
  EXPECT_STREQ(buffer, L"abcde");
  EXPECT_EQ(EmptyClass::AppendIfFits(buffer, 6, nullptr), 0);
  EXPECT_EQ(EmptyClass::AppendIfFits(nullptr, 6, L"x"), 0);
}

// A 0x prefix wins over digits in front of it, so "12 0x3" gives 3. Characters that are not hex
// digits are skipped, not treated as the end: "0x1G2" reads as 0x12, which is 18. Beyond eight
// digits only the low 32 bits remain, so 0x100000001 gives 1.
TEST(StringManipulate, ParseHexNumber) {
  struct Case {
    const wchar_t* text;
    DWORD value;
  } cases[] = {{L"0x1A", 26},          {L"1a", 26},      {L"ver 0x1G2", 18}, {L"0XfF", 255},
               {L"", 0},               {nullptr, 0},     {L"zz", 0},         {L"0x", 0},
               {L"0x100000001", 1},    {L"12 0x3", 3},   {L"FFFFFFFF", 0xFFFFFFFFu}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text ? c.text : L"(null)");
    EXPECT_EQ(EmptyClass::ParseHexNumber(c.text), c.value);
  }
}

// The three copy contracts side by side, over texts that fit exactly, miss by
// one, are empty or null, and a buffer too small for anything.
TEST(FixedBuffer, EachCopyKeepsItsOwnContract) {
  struct Case {
    const wchar_t* text;
    size_t capacity;
    bool fits;
    // What CopyCut must leave behind. For rows that fit it is the whole text, so the other two
    // copies are checked against it as well.
    const wchar_t* cut;
  } cases[] = {
      {L"abc", 4, true, L"abc"},  {L"abcd", 4, false, L"abc"}, {L"", 4, true, L""},
      {nullptr, 4, true, L""},    {L"a", 1, false, L""},       {L"longer text", 5, false, L"long"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "[" << (c.text ? c.text : L"(null)") << "] capacity " << c.capacity);
    wchar_t untouched[8] = L"old";
    EXPECT_EQ(Brisa::CopyIfFitsElseUntouched(untouched, c.capacity, c.text), c.fits);
    EXPECT_STREQ(untouched, c.fits ? c.cut : L"old");
    wchar_t emptied[8] = L"old";
    EXPECT_EQ(Brisa::CopyIfFitsElseEmpty(emptied, c.capacity, c.text), c.fits);
    EXPECT_STREQ(emptied, c.fits ? c.cut : L"");
    wchar_t cut[8] = L"old";
    Brisa::CopyCut(cut, c.capacity, c.text);
    EXPECT_STREQ(cut, c.cut);
  }
  // A capacity of 0 is never written.
  wchar_t none[4] = L"old";
  // Even a text without characters needs room for its zero, so nothing fits a capacity of 0.
  EXPECT_FALSE(Brisa::CopyIfFitsElseEmpty(none, 0, L""));
  Brisa::CopyCut(none, 0, L"x");
  EXPECT_STREQ(none, L"old");
  // Arrays bring their own capacity; std::wstring texts are taken whole.
  wchar_t field[4] = L"old";
  // The capacity 4 comes from the array type; "abcd" would need 5.
  EXPECT_FALSE(Brisa::CopyIfFitsElseUntouched(field, std::wstring(L"abcd")));
  EXPECT_STREQ(field, L"old");
  Brisa::CopyCut(field, std::wstring(L"abcd"));
  EXPECT_STREQ(field, L"abc");
}

// Two notions of blank exist side by side: a lone tab is blank to IsEmptyOrSpacesAndTabs but not
// to IsBlankText. Swapping one for the other changes behaviour for text that contains tabs.
TEST(StringManipulate, SpacesAndTabsAreTrimmedButOnlySpacesAreBlank) {
  EXPECT_TRUE(Brisa::IsEmptyOrSpacesAndTabs(L" \t "));
  EXPECT_TRUE(Brisa::IsEmptyOrSpacesAndTabs(nullptr));
  EXPECT_FALSE(Brisa::IsEmptyOrSpacesAndTabs(L" x\t"));
  EXPECT_EQ(Brisa::TrimSpacesAndTabs(L" \tC:\\Program Files\\a.dll \t"), L"C:\\Program Files\\a.dll");
  EXPECT_EQ(Brisa::TrimSpacesAndTabs(L"\t \t"), L"");
  EXPECT_FALSE(Brisa::EmptyClass::IsBlankText(L"\t"));
  EXPECT_TRUE(Brisa::EmptyClass::IsBlankText(L"   "));
}

}  // namespace
