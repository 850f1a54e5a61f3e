// Error tips over real updateconfig.cfg files (sealed by cfgtool and read
// through BrisaFact.dll's XML configuration service), prompt texts over real
// prompt.ini files, and the diagnosis texts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../config/ConfigTestSupport.h"
#include "update/ErrorTips.h"
#include "util/ScopedHandle.h"

using Brisa::CLiveUpdateConfig;
using ConfigTest::WriteSealed;

namespace {

// UTF-8 bytes of the XML; the tips come out in code page 936.
const char kUpdateXml[] = R"(<?xml version="1.0" encoding="utf-8"?>
<UpdateConfig>
  <ProjectOption><projectname>Vexo Online</projectname></ProjectOption>
  <DefaultErrorTip><Notice>${PROJECTNAME} could not update.</Notice></DefaultErrorTip>
  <DefaultErrorCodeTip>
    <Notice>Update failed (${ERRORCODE}) in ${PROJECTNAME} [${PATCHPROJECTNAME}] ${FILENAME}. Get help</Notice>
    <UnderLine>Get help</UnderLine>
    <OpenAddr>https://help.example.com/code</OpenAddr>
  </DefaultErrorCodeTip>
  <ErrorTips ErrorCode="259"><Notice>&#x78C1;&#x76D8;&#x7A7A;&#x95F4;&#x4E0D;&#x8DB3;</Notice><type>2</type></ErrorTips>
  <ErrorTips ErrorCode="280"><Notice>Cannot write ${FILENAME} (${ERRORCODE}).</Notice><type>3</type></ErrorTips>
  <ErrorTips ErrorCode="281">
    <Notice>${FILENAME} is damaged. Repair it here</Notice>
    <UnderLine>Repair it here</UnderLine>
    <OpenAddr>https://help.example.com/1392</OpenAddr>
  </ErrorTips>
  <ErrorTips ErrorCode="-5"><Notice>Negative ${ERRORCODE}</Notice></ErrorTips>
  <ErrorTips ErrorCode="300"><Notice>${FILENAME}|${FILENAME}|${FILENAME}</Notice></ErrorTips>
  <ErrorTips ErrorCode="301"><Notice>NOTICE_301</Notice><UnderLine>absent words</UnderLine></ErrorTips>
  <ErrorTips ErrorCode="302"><Notice>CHINESE_302</Notice><OpenAddr>https://help.example.com/302</OpenAddr></ErrorTips>
</UpdateConfig>
)";

// Only the first occurrence is replaced. If from is absent, find gives npos and replace throws
// std::out_of_range, so a marker lost from the XML fails the test instead of quietly testing the
// unchanged text.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  text.replace(text.find(from), from.size(), to);
  return text;
}

// 511 characters of two bytes each in code page 936 give 1,022 bytes and
// fit; 512 (1,024 bytes and the terminator) do not.
std::string ChineseCharacters(size_t count) {
  // The character is written as a numeric reference, so the XML stays plain ASCII: each one adds
  // eight characters to the file but one character, or two bytes in code page 936, to the finished
  // tip.
  std::string text;
  for (size_t i = 0; i < count; ++i) text += "&#x66F4;";
  return text;
}

// SetUp seals the standard XML before each test, and a test that needs other text calls Load
// again, which replaces the file under the same name. Compose and ComposeWithFile then read
// through the shared m_config.
class ErrorTipsTest : public ::testing::Test {
 protected:
  void SetUp() override { Load(kUpdateXml); }

  // Returns void because the ASSERT macros need it. A fatal failure leaves only this function:
  // during SetUp it keeps the test body from running, but a Load called from a test body returns
  // to that body.
  void Load(const std::string& xml) {
    ASSERT_FALSE(WriteSealed(m_dir, L"updateconfig.cfg", xml).empty());
    // Pointing the configuration at the directory comes after the write, also on a second Load, so
    // that the tips composed next come from the new XML.
    m_config.Retarget(m_dir.path().c_str());
    ASSERT_TRUE(m_config.HasService());
  }

  struct Tip {
    std::string text;
    std::string link;
  };
  // Both fields are zeroed first, so one that is left alone reads as empty. The strnlen bound
  // keeps the helper inside the array even if a field came back without a terminator; it would
  // then show as 1,024 characters.
  Tip Compose(int code, const wchar_t* patchProject = L"Patch A") {
    char tip[1024], link[1024];
    memset(tip, 0, sizeof(tip));
    memset(link, 0, sizeof(link));
    Brisa::ComposeErrorTip(m_config, code, patchProject, tip, link);
    return {std::string(tip, strnlen(tip, 1024)), std::string(link, strnlen(link, 1024))};
  }
  // The counterpart of Compose for failures that name a file. It passes no patch project, which is
  // why ${PATCHPROJECTNAME} can survive in the expected texts.
  Tip ComposeWithFile(int code, const wchar_t* file) {
    char tip[1024], link[1024];
    memset(tip, 0, sizeof(tip));
    memset(link, 0, sizeof(link));
    Brisa::ComposeErrorTipWithFile(m_config, code, file, tip, link);
    return {std::string(tip, strnlen(tip, 1024)), std::string(link, strnlen(link, 1024))};
  }

  // Declared before m_config and therefore destroyed after it: the configuration is gone before
  // the directory its file lives in.
  TempDirectory m_dir;
  CLiveUpdateConfig::CAssist m_config;
};

// Three sources are told apart: an entry for the code, the default code tip for a code without an
// entry, and the default tip for code 0. Codes are signed, so -5 finds its entry and -7 falls back
// like a positive code.
TEST_F(ErrorTipsTest, TipsOfCodesAndTheirDefaults) {
  struct Case {
    int code;
    const char* tip;
    const char* link;
  } cases[] = {
      {259, "\xb4\xc5\xc5\xcc\xbf\xd5\xbc\xe4\xb2\xbb\xd7\xe3", ""},  // code page 936
      // The configured entry keeps its placeholders: only defaults get them replaced.
      {280, "Cannot write ${FILENAME} (${ERRORCODE}).", ""},
      {-5, "Negative ${ERRORCODE}", ""},
      // No entry: the default code tip with the code, the project and the
      // patch project, cut where its link text begins.
      {738198007, "Update failed (738198007) in Vexo Online [Patch A] ${FILENAME}. ", "https://help.example.com/code"},
      {-7, "Update failed (-7) in Vexo Online [Patch A] ${FILENAME}. ", "https://help.example.com/code"},
      {0, "Vexo Online could not update.", ""},
      // An underline that does not occur leaves the notice whole.
      {301, "NOTICE_301", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const Tip tip = Compose(c.code);
    EXPECT_EQ(tip.text, c.tip);
    EXPECT_EQ(tip.link, c.link);
  }
  // The type comes from the entry alone. 738198007 has no entry, so its type is 0 although its tip
  // text is filled from the default.
  EXPECT_EQ(Brisa::ReadErrorTipType(m_config, 259), 2u);
  EXPECT_EQ(Brisa::ReadErrorTipType(m_config, 280), 3u);
  EXPECT_EQ(Brisa::ReadErrorTipType(m_config, 738198007), 0u);
}

// Unlike the variant without a file, this one fills ${FILENAME} in configured entries too.
// ${ERRORCODE} and ${PATCHPROJECTNAME} stay as written even in the default code tip, while that
// tip still receives its project name, as code 282 shows.
TEST_F(ErrorTipsTest, TipsWithAFileReplaceOnlyTheFileName) {
  // For 281 the notice first reads "C:\Game\data.pak is damaged. Repair it here"; the underlined
  // words are then missing from the tip, and the space before them stays.
  struct Case {
    int code;
    const wchar_t* file;
    const char* tip;
    const char* link;
  } cases[] = {
      {281, L"C:\\Game\\data.pak", "C:\\Game\\data.pak is damaged. ", "https://help.example.com/1392"},
      {280, L"C:\\Game\\x.dll", "Cannot write C:\\Game\\x.dll (${ERRORCODE}).", ""},
      {282, L"C:\\Game\\y.dll", "Update failed (${ERRORCODE}) in Vexo Online [${PATCHPROJECTNAME}] C:\\Game\\y.dll. ",
       "https://help.example.com/code"},
      {0, L"C:\\z", "Vexo Online could not update.", ""},
      {300, L"abc", "abc|abc|abc", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const Tip tip = ComposeWithFile(c.code, c.file);
    EXPECT_EQ(tip.text, c.tip);
    EXPECT_EQ(tip.link, c.link);
  }
}

TEST_F(ErrorTipsTest, AReplacementThatWouldReachTheBoundIsNotMade) {
  // Three names of 400 characters: two fit in 1,024, the third would not.
  const std::wstring file400(400, L'f');
  // The notice starts with 35 characters, and each replacement swaps 11 for 400: 424 after the
  // first, 813 after the second. A third would give 1,202, so the last placeholder stays and the
  // 813 characters are kept.
  const Tip tip = ComposeWithFile(300, file400.c_str());
  EXPECT_EQ(tip.text, std::string(400, 'f') + "|" + std::string(400, 'f') + "|${FILENAME}");

  // Not even the first fits: the notice becomes empty; the link still goes.
  Load(Replace(kUpdateXml, "Get help</Notice>", std::string(600, 'p') + " Get help</Notice>"));
  // This code has no entry, so the padded default applies. With the project name filled in it has
  // 688 characters; putting 500 in place of the 11 of ${FILENAME} would give 1,177. Here the whole
  // text is dropped, not just the replacement.
  const std::wstring file500(500, L'g');
  const Tip empty = ComposeWithFile(738197505, file500.c_str());
  EXPECT_EQ(empty.text, "");
  EXPECT_EQ(empty.link, "https://help.example.com/code");
}

// The limit counts bytes after conversion to code page 936, not characters. Entry 302 has an
// address but no underline, so nothing is cut from its notice, and the link arrives even when the
// tip is too long.
TEST_F(ErrorTipsTest, ATipThatDoesNotFitItsFieldIsSentEmpty) {
  Load(Replace(kUpdateXml, "CHINESE_302", ChineseCharacters(512)));
  Tip tip = Compose(302);
  EXPECT_EQ(tip.text, "");
  EXPECT_EQ(tip.link, "https://help.example.com/302");
  Load(Replace(kUpdateXml, "CHINESE_302", ChineseCharacters(511)));
  tip = Compose(302);
  // 511 characters of two bytes each: the longest such text arrives whole, with nothing cut from
  // its end.
  EXPECT_EQ(tip.text.size(), 1022u);
}

// Code 259 has an entry in the fixture's XML, so an empty tip and type 0 show that only the
// configuration passed in is consulted. With no file there are no default tips to fall back on
// either.
TEST_F(ErrorTipsTest, WithoutAServiceTheTipsAreEmpty) {
  CLiveUpdateConfig::CAssist missing;
  missing.Retarget(m_dir.Child(L"nowhere").c_str());  // the service opens, the file is absent
  char tip[1024] = {}, link[1024] = {};
  Brisa::ComposeErrorTip(missing, 259, L"", tip, link);
  EXPECT_EQ(tip[0], '\0');
  EXPECT_EQ(link[0], '\0');
  EXPECT_EQ(Brisa::ReadErrorTipType(missing, 259), 0u);
}

// prompt.ini in a base directory, written as UTF-16 so non-ASCII survives.
class PromptTextTest : public ::testing::Test {
 protected:
  // The byte order mark goes first to identify the text as UTF-16. The length is doubled because
  // Write takes bytes and wchar_t has two of them on Windows.
  void WriteIni(const std::wstring& content) {
    const std::wstring text = L"\xfeff" + content;
    m_dir.Write(L"config\\prompt.ini", std::string(reinterpret_cast<const char*>(text.data()), text.size() * 2));
  }
  std::wstring Prompt(int code, const std::wstring& base) {
    wchar_t result[Brisa::kPromptTextChars];
    // Old content in the buffer makes a path that returns without writing visible: the result
    // would be "stale" instead of the prompt or the fallback text.
    wcscpy(result, L"stale");
    Brisa::ComposePromptText(code, base.c_str(), result);
    return result;
  }
  TempDirectory m_dir;
};

TEST_F(PromptTextTest, ReadsTheSectionOfTheCodeOrFallsBack) {
  WriteIni(L"[5]\r\ntext=\x9700\x8981\x4fee\x590d\r\n[-3]\r\ntext=negative\r\n[6]\r\nother=x\r\n");
  // The digit after \xff1a sits in a literal of its own because a hex escape takes in every hex
  // digit that follows; written together, the 6 would become part of the character.
  struct Case {
    int code;
    std::wstring base;
    std::wstring expected;
  } cases[] = {
      {5, m_dir.path(), L"\x9700\x8981\x4fee\x590d"},
      {-3, m_dir.path(), L"negative"},
      {6, m_dir.path(), L"Login error\xff1a" L"6"},   // section without the key
      {7, m_dir.path(), L"Login error\xff1a" L"7"},   // no such section
      {5, m_dir.path() + L"\\sub\\..", L"\x9700\x8981\x4fee\x590d"},  // normalised
      {5, m_dir.Child(L"elsewhere"), L"Login error\xff1a" L"5"},      // no file
      {5, L"x\\..\\..\\y", L"Login error\xff1a" L"5"},                // leaves its root
      {5, std::wstring(300, L'a'), L"Login error\xff1a" L"5"},        // does not fit a path
  };
  for (const Case& c : cases) {
    // The base is shortened for the trace because one case is 300 characters long.
    SCOPED_TRACE(testing::Message() << c.code << " " << c.base.substr(0, 60));
    EXPECT_EQ(Prompt(c.code, c.base), c.expected);
  }
}

// The split is made at the last capital E when a colon and some text follow it.
// "C:\Game\data.pakE:1392" gives the 16 characters before that E and "1392" after the colon. An
// empty file part is still a split, but an empty error part is not.
TEST(FailureTexts, SplitsTheSystemErrorOfAFileText) {
  struct Case {
    const wchar_t* text;
    BOOL split;
    const wchar_t* file;
    const wchar_t* error;
  } cases[] = {
      {L"C:\\Game\\data.pakE:1392", 1, L"C:\\Game\\data.pak", L"1392"},
      {L"C:\\EXE\\fileE:5", 1, L"C:\\EXE\\file", L"5"},  // the last E counts
      {L"E:2", 1, L"", L"2"},
      {L"C:\\fileE:", 0, L"", L""},  // nothing after it
      {L"C:\\fileE", 0, L"", L""},
      {L"c:\\no capital", 0, L"", L""},
      {nullptr, 0, L"", L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text ? c.text : L"(null)");
    // New strings in each pass, so a refused split must leave both empty and cannot pass or fail
    // on values from the case before.
    std::wstring file, error;
    EXPECT_EQ(Brisa::SplitSystemErrorText(c.text, &file, &error), c.split);
    EXPECT_EQ(file, c.file);
    EXPECT_EQ(error, c.error);
  }
}

// Units are divided down without rounding and stop at M: 1,048,575 bytes are one short of a
// mebibyte and give 1023K, and 5,000 GiB is still written as 5120000M.
TEST(FailureTexts, FreeDiskSpaceInItsLargestWholeUnit) {
  struct Case {
    ULONGLONG bytes;
    const wchar_t* text;
  } cases[] = {
      {500 * 1024, L"Free Disk Space:500K"},
      {700, L"Free Disk Space:700B"},
      {0, L"Free Disk Space:0B"},
      {1023, L"Free Disk Space:1023B"},
      {1048575, L"Free Disk Space:1023K"},
      {3 * 1048576ull + 5, L"Free Disk Space:3M"},
      {5000ull * 1048576 * 1024, L"Free Disk Space:5120000M"},  // beyond 32 bits of bytes
  };
  for (const Case& c : cases) {
    wchar_t text[260];
    Brisa::FormatFreeDiskSpace(c.bytes, text, 260);
    EXPECT_STREQ(text, c.text);
  }
}

TEST(FailureTexts, DiagnosisOfTheUpdatersFailureDetail) {
  // The vector value-initialises its element, and the first checks rely on that: empty texts and
  // zero numbers must still give every label.
  std::vector<Brisa::UpdateFailureDetail> holder(1);
  Brisa::UpdateFailureDetail& detail = holder.front();
  wchar_t text[260];
  // An updater that told nothing.
  Brisa::FormatDownloadDiagnosis(detail, L"", 12345, text, 260);
  EXPECT_STREQ(L"G:{no Guid}F:T:tD:12345", text);
  Brisa::FormatHostDiagnosis(detail, text, 260);
  EXPECT_STREQ(L"H:W:L:0E:0", text);

  // The same labels with filled parts: a flag of 2 turns the letter after T: from t into x, and
  // the negative L part keeps its sign.
  wcscpy(detail.szDownloadPart, L"timeout (12002)");
  wcscpy(detail.szHostPart, L"127.0.0.1:8080");
  wcscpy(detail.szWherePart, L"data\\a.pak");
  detail.nLPart = -7;
  detail.nEPart = 4;
  detail.dwTFlag = 2;
  Brisa::FormatDownloadDiagnosis(detail, L"{A-B}", 9, text, 260);
  EXPECT_STREQ(L"G:{A-B}F:timeout (12002)T:xD:9", text);
  Brisa::FormatHostDiagnosis(detail, text, 260);
  EXPECT_STREQ(L"H:127.0.0.1:8080W:data\\a.pakL:-7E:4", text);
  // Parts that fill their fields are read only to their ends; the text is cut at 259.
  for (wchar_t& c : detail.szHostPart) c = L'h';
  for (wchar_t& c : detail.szWherePart) c = L'w';
  Brisa::FormatHostDiagnosis(detail, text, 260);
  EXPECT_EQ(259u, wcslen(text));
  // "H:" and 257 letters make 259 characters, which with the terminator fill the 260 of text. The
  // host part uses up the room, so no later label appears.
  EXPECT_EQ(std::wstring(L"H:") + std::wstring(257, L'h'), std::wstring(text));
}

// The first field takes up to 126 characters, the second the next 259, and the remainder is
// dropped: of 4,095 characters 385 are kept.
TEST(FailureTexts, ALongFailingAddressIsSplitOverTwoFields) {
  struct Case {
    size_t length;
    size_t start;
    size_t rest;
  } cases[] = {{0, 0, 0}, {126, 126, 0}, {127, 126, 1}, {385, 126, 259}, {4095, 126, 259}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    std::wstring address;
    // The letters change from place to place, so a second part that began one character early or
    // late would not match. Position 126, where it must begin, holds a w.
    for (size_t i = 0; i < c.length; ++i) address += static_cast<wchar_t>(L'a' + i % 26);
    std::wstring start, rest;
    Brisa::SplitFailingAddress(address, &start, &rest);
    EXPECT_EQ(address.substr(0, c.start), start);
    EXPECT_EQ(c.rest, rest.size());
    EXPECT_EQ(address.substr(start.size(), rest.size()), rest);
  }
}

// The text is the path followed by the size, a note that the file is missing, or the system error
// of the failed open.
TEST(FailureTexts, DescribesTheFileOfAFailure) {
  TempDirectory dir;
  const std::wstring file = dir.Write(L"data.pak", "0123456789");
  const std::wstring missing = dir.Child(L"missing.pak");
  wchar_t text[520];

  Brisa::DescribeFileAccess(file.c_str(), text, 520);
  EXPECT_EQ(std::wstring(text), file + L";size:10B");
  Brisa::DescribeFileAccess(missing.c_str(), text, 520);
  EXPECT_EQ(std::wstring(text), missing + L";file not exist");
  Brisa::DescribeFileAccess(dir.path().c_str(), text, 520);  // a folder does not open as a file
  EXPECT_EQ(std::wstring(text), dir.path() + L";Open File Error:5");
  {
    // Held open by someone else without sharing: the system's reason.
    Brisa::ScopedHandle holder(
        CreateFileW(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(holder.valid());
    Brisa::DescribeFileAccess(file.c_str(), text, 520);
    EXPECT_EQ(std::wstring(text), file + L";Open File Error:32");
  }
  // The text is cut at 519 characters.
  const std::wstring longName = dir.Child(std::wstring(600, L'n'));
  // The path alone is longer than 519 characters, so what follows it is lost entirely and only the
  // length is checked.
  Brisa::DescribeFileAccess(longName.c_str(), text, 520);
  EXPECT_EQ(wcslen(text), 519u);
}

}  // namespace
