// cfgtool.exe as the people who deploy the launcher use it: encrypt, decrypt,
// read a value, and the errors for a wrong key, a damaged file or bad XML.
#include <gtest/gtest.h>

#include <string>

#include "ConfigTestSupport.h"

using ConfigTest::Quote;
using ConfigTest::RunTool;

namespace {

// The three bytes E4 B8 AD are one character in UTF-8. They and the CRLF line ends show whether
// the tool carries the text through byte for byte.
const char kXml[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
    "<CommonConfig><notice><SurveyURL>https://example.com/s?\xE4\xB8\xAD</SurveyURL></notice></CommonConfig>\r\n";

// Each test gets its own directory with the plain file written. m_sealed is only a path at first:
// nothing exists there until a test encrypts to it.
class CfgToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_plain = m_dir.Write(L"commonconfig.xml", kXml);
    m_sealed = m_dir.Child(L"commonconfig.cfg");
  }
  ChildResult Run(const std::wstring& arguments) { return RunTool(arguments); }

  TempDirectory m_dir;
  std::wstring m_plain;
  std::wstring m_sealed;
};

TEST_F(CfgToolTest, EncryptsDecryptsAndReadsBack) {
  ASSERT_EQ(Run(L"encrypt " + Quote(m_plain) + L" " + Quote(m_sealed)).exitCode, 0u);
  const std::string sealed = ReadFileBytes(m_sealed);
  // A sealed file starts with a readable four-byte mark, while the element names behind it must no
  // longer be found in the bytes.
  EXPECT_EQ(sealed.compare(0, 4, "VXCF"), 0);
  EXPECT_EQ(sealed.find("SurveyURL"), std::string::npos);

  const ChildResult value = Run(L"get " + Quote(m_sealed) + L" notice\\SurveyURL");
  EXPECT_EQ(value.exitCode, 0u);
  // The value is printed as UTF-8 with a single line feed after it, and this compares the whole
  // output, so extra text would fail too.
  EXPECT_EQ(value.output, "https://example.com/s?\xE4\xB8\xAD\n");

  const std::wstring back = m_dir.Child(L"back.xml");
  ASSERT_EQ(Run(L"decrypt " + Quote(m_sealed) + L" " + Quote(back)).exitCode, 0u);
  // Decrypting restores the original bytes, declaration and line ends included, and not merely an
  // equivalent document.
  EXPECT_EQ(ReadFileBytes(back), kXml);

  // Sealing twice gives different files (fresh salt and nonce) of the same text.
  const std::wstring again = m_dir.Child(L"again.cfg");
  ASSERT_EQ(Run(L"encrypt " + Quote(m_plain) + L" " + Quote(again)).exitCode, 0u);
  EXPECT_NE(ReadFileBytes(again), sealed);
}

// The same key is supplied in two ways, directly and through the registry file, and a file sealed
// by one opens with the other. Leaving both out selects the default key, which gives exit code 4
// here, whereas a plain file read without --plain gives 5.
TEST_F(CfgToolTest, UsesTheKeyGivenOrTheRegistryFilesKey) {
  const std::wstring registry = m_dir.Write(L"Brisa.ini", "[XMLConfig]\r\nKey=site key 7\r\n");
  ASSERT_EQ(Run(L"encrypt " + Quote(m_plain) + L" " + Quote(m_sealed) + L" --registry " + Quote(registry)).exitCode,
            0u);
  EXPECT_EQ(Run(L"get " + Quote(m_sealed) + L" notice\\SurveyURL --key \"site key 7\"").exitCode, 0u);
  EXPECT_EQ(Run(L"get " + Quote(m_sealed) + L" notice\\SurveyURL --registry " + Quote(registry)).exitCode, 0u);
  EXPECT_EQ(Run(L"get " + Quote(m_sealed) + L" notice\\SurveyURL").exitCode, 4u);  // the default key
  // A plain file is read with --plain only.
  EXPECT_EQ(Run(L"get " + Quote(m_plain) + L" notice\\SurveyURL --plain").exitCode, 0u);
  EXPECT_EQ(Run(L"get " + Quote(m_plain) + L" notice\\SurveyURL").exitCode, 5u);
}

TEST_F(CfgToolTest, ExplainsEveryFailure) {
  ASSERT_EQ(Run(L"encrypt " + Quote(m_plain) + L" " + Quote(m_sealed)).exitCode, 0u);
  std::string damaged = ReadFileBytes(m_sealed);
  // Flips a single bit 20 bytes before the end. The key still matches, so the tool must report
  // damage (5) and not a wrong key (4).
  damaged[damaged.size() - 20] ^= 0x01;
  const std::wstring damagedPath = m_dir.Write(L"damaged.cfg", damaged);
  const std::wstring badXml = m_dir.Write(L"bad.xml", "<CommonConfig><notice></CommonConfig>");
  // "\xE9" is Latin-1, not UTF-8: the reader would show another character.
  const std::wstring latin1Utf8 =
      m_dir.Write(L"latin1.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><CommonConfig><a>caf\xE9</a></CommonConfig>");
  // Without a declaration XML is read as UTF-8, so the lone E9 byte is refused here just as it is
  // with the declaration.
  const std::wstring latin1Default = m_dir.Write(L"latin1-default.xml", "<CommonConfig><a>caf\xE9</a></CommonConfig>");
  // C0 AF is an overlong form of the slash. It has the shape of a two-byte sequence, but UTF-8
  // forbids it, so a check of the bit patterns alone would let it through.
  const std::wstring overlong = m_dir.Write(L"overlong.xml", "<CommonConfig><a>\xC0\xAF</a></CommonConfig>");
  // 65 open elements are one more than the 64 levels allowed. SealsSixtyFourLevelsOfNesting covers
  // the other side of the limit.
  std::string nested;
  for (int i = 0; i < 65; ++i) nested += "<a>";
  for (int i = 0; i < 65; ++i) nested += "</a>";
  const std::wstring deep = m_dir.Write(L"deep.xml", nested);

  struct FailureCase {
    std::wstring arguments;
    DWORD exitCode;
    const char* message;
  };
  // The exit codes group the failures: 1 for a command that cannot be carried out as given, 2 for
  // a missing file, 3 for a missing value, 4 for the wrong key, 5 for a damaged or unencrypted
  // file and 6 for unacceptable XML.
  const FailureCase cases[] = {
      {L"get " + Quote(m_sealed) + L" notice\\Missing", 3, "no value at notice\\Missing"},
      {L"get " + Quote(m_sealed) + L" notice\\SurveyURL --key wrong", 4, "the key does not match this file"},
      {L"decrypt " + Quote(m_sealed) + L" " + Quote(m_dir.Child(L"x.xml")) + L" --key wrong", 4,
       "the key does not match this file"},
      {L"get " + Quote(damagedPath) + L" notice\\SurveyURL", 5, "the file is damaged"},
      {L"get " + Quote(m_dir.Child(L"none.cfg")) + L" a", 2, "no such file"},
      {L"encrypt " + Quote(badXml) + L" " + Quote(m_dir.Child(L"bad.cfg")), 6, "not well-formed XML"},
      {L"encrypt " + Quote(m_sealed) + L" " + Quote(m_dir.Child(L"twice.cfg")), 1, "is already encrypted"},
      {L"get " + Quote(m_sealed), 1, "usage:"},
      {L"get " + Quote(m_sealed) + L" a --key", 1, "--key needs a value"},
      {L"get " + Quote(m_sealed) + L" a --plain --key k", 1, "--plain takes no key"},
      {L"rewrite a b", 1, "usage:"},
      {L"encrypt " + Quote(latin1Utf8) + L" " + Quote(m_dir.Child(L"latin.cfg")), 6,
       "byte 58 is not UTF-8, but the file is read as UTF-8"},
      {L"encrypt " + Quote(latin1Default) + L" " + Quote(m_dir.Child(L"latin.cfg")), 6, "is not UTF-8"},
      {L"encrypt " + Quote(overlong) + L" " + Quote(m_dir.Child(L"latin.cfg")), 6, "is not UTF-8"},
      {L"encrypt " + Quote(deep) + L" " + Quote(m_dir.Child(L"deep.cfg")), 6, "nested deeper than 64 levels"},
  };
  for (const FailureCase& c : cases) {
    const ChildResult result = Run(c.arguments);
    EXPECT_EQ(result.exitCode, c.exitCode) << result.output;
    // The message only has to occur somewhere in the output. The 58 expected for latin1.xml is an
    // offset from zero: 38 bytes of declaration, 14 of the root tag, 3 of the a tag and 3 for
    // "caf" come before the E9 byte.
    EXPECT_NE(result.output.find(c.message), std::string::npos) << result.output;
  }
  // A refused input must not leave an output file behind. Three cases share latin.cfg, so one
  // check covers them all.
  EXPECT_FALSE(FileExistsAt(m_dir.Child(L"bad.cfg")));
  EXPECT_FALSE(FileExistsAt(m_dir.Child(L"latin.cfg")));
  EXPECT_FALSE(FileExistsAt(m_dir.Child(L"x.xml")));
}

// Exactly 64 levels are accepted; the text sits in the innermost element.
TEST_F(CfgToolTest, SealsSixtyFourLevelsOfNesting) {
  std::string nested;
  for (int i = 0; i < 64; ++i) nested += "<a>";
  nested += "x";
  for (int i = 0; i < 64; ++i) nested += "</a>";
  const std::wstring deepest = m_dir.Write(L"deepest.xml", nested);
  EXPECT_EQ(Run(L"encrypt " + Quote(deepest) + L" " + Quote(m_dir.Child(L"deepest.cfg"))).exitCode, 0u);
}

// The target already holds a good file when the encryption fails, so the input has to be checked
// before the target is touched.
TEST_F(CfgToolTest, AFailedEncryptionLeavesTheExistingFileAsItWas) {
  ASSERT_EQ(Run(L"encrypt " + Quote(m_plain) + L" " + Quote(m_sealed)).exitCode, 0u);
  const std::string before = ReadFileBytes(m_sealed);
  const std::wstring badXml = m_dir.Write(L"bad.xml", "<CommonConfig>");
  EXPECT_EQ(Run(L"encrypt " + Quote(badXml) + L" " + Quote(m_sealed)).exitCode, 6u);
  EXPECT_EQ(ReadFileBytes(m_sealed), before);
  // Listing the whole directory also catches a temporary file left next to the target.
  EXPECT_EQ(m_dir.ListNames(), L"bad.xml commonconfig.cfg commonconfig.xml");
}

}  // namespace
