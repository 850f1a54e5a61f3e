// The XML configuration service (33554449) of BrisaFact.dll on its own:
// number and path syntax, the lifetime of returned texts, and files it must
// refuse without harm.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "ConfigTestSupport.h"
#include "interfaces/ITXMLConfig.h"
#include "xmlconfig/CfgCipher.h"

using StandInTest::Component;

namespace {

// The length given to Open leaves out the terminating zero: it is 16 here, where sizeof would say
// 17.
constexpr char kKey[] = "service-test-key";

std::string Repeat(const std::string& piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

class XMLConfigServiceTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so no test calls through an empty
  // component.
  void SetUp() override { ASSERT_TRUE(m_service); }

  // Opens m_dir for plain files after writing `xml` as "plain.xml".
  void OpenPlain(const std::string& xml) {
    m_dir.Write(L"plain.xml", xml);
    m_service->Open(m_dir.path().c_str(), nullptr, 0);
  }
  std::wstring String(const wchar_t* path, const wchar_t* fallback = L"<default>") {
    // A null answer becomes the text <null>, because a std::wstring must not be built from a null
    // pointer. Tests can so tell null, empty text and the default apart.
    const wchar_t* value = m_service->GetString(L"plain.xml", path, fallback);
    return value != nullptr ? value : L"<null>";
  }

  Component<Brisa::ITXMLConfig> m_service;
  TempDirectory m_dir;
};

TEST_F(XMLConfigServiceTest, ReadsNumbersInDecimalAndHexadecimal) {
  struct NumberCase {
    const char* text;
    int expected;  // -999: the default
  };
  // The limits are those of 32 bits. Decimal 2147483648 is one past INT_MAX and gives the default,
  // while hexadecimal may fill all 32 bits, so 0xFFFFFFFF reads as -1 and 0x100000000, with its
  // ninth digit, is refused. Spaces around a number are accepted, but not inside it.
  const NumberCase cases[] = {
      {"12", 12},
      {" -7 ", -7},
      {"+3", 3},
      {"0x1F", 31},
      {"0XfF", 255},
      {"2147483647", 2147483647},
      {"-2147483648", INT_MIN},
      {"0xFFFFFFFF", -1},
      {"2147483648", -999},
      {"0x100000000", -999},
      {"12abc", -999},
      {"", -999},
      {"-", -999},
      {"0x", -999},
      {"1 2", -999},
  };
  std::string xml = "<root>";
  // Each case gets an element named by its index, so one document serves the whole table. The
  // lookup loop must build the same names: case 3 is <n3>0x1F</n3>, and path n3 must give 31.
  for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
    xml += "<n" + std::to_string(i) + ">" + cases[i].text + "</n" + std::to_string(i) + ">";
  OpenPlain(xml + "</root>");
  for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
    const std::wstring path = L"n" + std::to_wstring(i);
    EXPECT_EQ(m_service->GetInt(L"plain.xml", path.c_str(), -999), cases[i].expected) << cases[i].text;
  }
}

TEST_F(XMLConfigServiceTest, FollowsPathsWithFiltersAndRefusesMalformedOnes) {
  OpenPlain(R"(<UpdateConfig>
      <ErrorTips ErrorCode="1"><Notice>one</Notice></ErrorTips>
      <ErrorTips errorcode="2"><Notice>two</Notice></ErrorTips>
      <Section><Key>first</Key></Section>
      <Section><Other>second section</Other></Section>
      <Mixed>  text <b/> more  </Mixed>
    </UpdateConfig>)");
  struct PathCase {
    const wchar_t* path;
    const wchar_t* expected;
  };
  // An element that exists without text of its own gives an empty text, not the default, as
  // UpdateConfig shows. Mixed joins the texts on both sides of <b/> and trims just the outer ends,
  // which leaves the two inner spaces in "text  more".
  const PathCase cases[] = {
      {L"UpdateConfig\\ErrorTips[ErrorCode=1]\\Notice", L"one"},
      {L"UpdateConfig\\ErrorTips[ErrorCode=2]\\Notice", L"two"},      // attribute names ignore case
      {L"UpdateConfig\\ErrorTips[ErrorCode=\"2\"]\\Notice", L"two"},  // a quoted value
      {L"UpdateConfig\\ErrorTips[ErrorCode=3]\\Notice", L"<default>"},
      {L"UpdateConfig\\ErrorTips[ErrorCode=01]\\Notice", L"<default>"},  // values compare as written
      {L"ErrorTips[ErrorCode=1]\\Notice", L"one"},                       // beneath the root
      {L"updateconfig\\section\\key", L"first"},
      {L"Section\\Other", L"second section"},  // the second element of a name is searched too
      {L"Mixed", L"text  more"},
      {L"UpdateConfig", L""},
      {L"", L"<default>"},
      {L"UpdateConfig\\\\Section", L"<default>"},
      {L"UpdateConfig\\ErrorTips[ErrorCode=1", L"<default>"},
      {L"UpdateConfig\\ErrorTips[=1]\\Notice", L"<default>"},
      {L"UpdateConfig\\[ErrorCode=1]\\Notice", L"<default>"},
  };
  for (const PathCase& c : cases) EXPECT_EQ(String(c.path), c.expected) << c.path;
  EXPECT_EQ(String(L"nothing", nullptr), L"<null>");  // a null default comes back as null
  // The expected value is a std::wstring so that characters are compared; two plain pointers would
  // be compared by address.
  EXPECT_EQ(m_service->GetString(L"plain.xml", nullptr, L"d"), std::wstring(L"d"));
  EXPECT_EQ(m_service->GetString(nullptr, L"Section\\Key", L"d"), std::wstring(L"d"));
}

TEST_F(XMLConfigServiceTest, ReturnedTextsStayValidUntilTheNextOpen) {
  OpenPlain("<r><a>alpha</a><b>beta</b></r>");
  const wchar_t* a = m_service->GetString(L"plain.xml", L"a", L"");
  const wchar_t* b = m_service->GetString(L"plain.xml", L"b", L"");
  // No other.xml was written, so these are a hundred failed lookups between fetching the pointers
  // and reading them. Storage that was reused or moved by a later call would spoil a or b.
  for (int i = 0; i < 100; ++i) m_service->GetString(L"other.xml", L"x", L"");
  EXPECT_EQ(std::wstring(a), L"alpha");
  EXPECT_EQ(std::wstring(b), L"beta");
}

// Every file the service cannot use answers as absent, whatever is wrong with it.
TEST_F(XMLConfigServiceTest, RefusesFilesItCannotUse) {
  const std::string key = kKey;
  // Encrypts whatever bytes it is given with the right key, well-formed or not, so the cases built
  // with it have to be refused after decryption, by what the text holds.
  auto sealed = [&](const std::string& xml) {
    std::vector<BYTE> out;
    BrisaFactory::SealConfig(key, std::vector<BYTE>(xml.begin(), xml.end()), out);
    return std::string(out.begin(), out.end());
  };
  const std::string good = sealed("<c><v>7</v></c>");
  struct FileCase {
    const char* what;
    std::string bytes;
  };
  // The damaged files are copies of good with the end cut off or a single bit flipped, so nothing
  // but that change can explain the refusal.
  const FileCase cases[] = {
      {"encrypted text that is not XML", sealed("<c><v>7</w></c>")},
      {"encrypted text that ends inside a text", sealed("<c><v>7")},
      {"a DTD", sealed("<!DOCTYPE c [<!ENTITY e \"7\">]><c><v>&e;</v></c>")},
      {"truncated", good.substr(0, good.size() - 1)},
      {"only the header", good.substr(0, 40)},
      {"empty", ""},
      {"a changed header",
       [&] {
         std::string b = good;
         b[20] ^= 1;
         return b;
       }()},
      {"a changed tag",
       [&] {
         std::string b = good;
         b.back() ^= 1;
         return b;
       }()},
      {"nested deeper than 64 levels", sealed(Repeat("<a>", 200) + Repeat("</a>", 200))},
  };
  for (const FileCase& c : cases) {
    m_dir.Write(L"config.cfg", c.bytes);
    m_service->Open(m_dir.path().c_str(), kKey, static_cast<DWORD>(key.size()));
    EXPECT_EQ(m_service->GetInt(L"config.cfg", L"v", -1), -1) << c.what;
  }
  m_dir.Write(L"config.cfg", good);
  // The counterpart to the refusals: the same name, folder and key now give 7, so the earlier
  // answers came from the bytes, and a refused file does not stay refused after the next Open.
  m_service->Open(m_dir.path().c_str(), kKey, static_cast<DWORD>(key.size()));
  EXPECT_EQ(m_service->GetInt(L"config.cfg", L"v", -1), 7);
  // The key length counts: a shorter key is another key.
  m_service->Open(m_dir.path().c_str(), kKey, static_cast<DWORD>(key.size() - 1));
  // The intact file stays on disk from here on and just the arguments of Open change. A service
  // that kept its earlier state would still answer 7.
  EXPECT_EQ(m_service->GetInt(L"config.cfg", L"v", -1), -1);
  // An encrypted file opened without a key.
  m_service->Open(m_dir.path().c_str(), nullptr, 0);
  EXPECT_EQ(m_service->GetInt(L"config.cfg", L"v", -1), -1);
  // No folder at all.
  m_service->Open(nullptr, kKey, static_cast<DWORD>(key.size()));
  EXPECT_EQ(m_service->GetInt(L"config.cfg", L"v", -1), -1);
}

}  // namespace
