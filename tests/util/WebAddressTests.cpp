// The safe forms of opening a web address taken from outside text, in process.
#include <gtest/gtest.h>

#include <cwchar>
#include <string>

#include "util/WebAddress.h"

namespace Brisa {
namespace {

// The scheme is matched without regard to case, and an accepted address comes back unchanged:
// "%41" is not encoded a second time. A leading blank, a single slash after "http:" and a null
// pointer are all refused.
TEST(MakeSafeWebAddress, AcceptsOnlyHttpAndHttps) {
  std::wstring address;
  EXPECT_TRUE(MakeSafeWebAddress(L"http://example.com/a?b=c&d=%41#top", &address));
  EXPECT_EQ(L"http://example.com/a?b=c&d=%41#top", address);
  EXPECT_TRUE(MakeSafeWebAddress(L"HTTPS://example.com/", &address));
  // The cast gives the null the same type as the literals; a plain nullptr would keep the list's
  // element type from being deduced.
  for (const wchar_t* target : {L"file:///C:/windows/notepad.exe", L"C:\\windows\\notepad.exe", L"notepad.exe",
                                L"javascript:alert(1)", L"mailto:a@b.c", L"ftp://example.com/", L"http:/x",
                                L" http://leading-blank/", L"", static_cast<const wchar_t*>(nullptr)})
    EXPECT_FALSE(MakeSafeWebAddress(target, &address)) << (target ? target : L"(null)");
}

TEST(MakeSafeWebAddress, EncodesWhatCouldEndOrSplitAnArgument) {
  std::wstring address;
  // A blank would split the argument, a quote would end it, and a backslash before the closing
  // quote could escape that quote. Each becomes its hex code, such as 22 for the quote, as do
  // control characters.
  ASSERT_TRUE(MakeSafeWebAddress(L"http://h/a b\t\"c\\\x7F\x01", &address));
  EXPECT_EQ(L"http://h/a%20b%09%22c%5C%7F%01", address);
  ASSERT_TRUE(MakeSafeWebAddress(L"http://h/\u00E9t\u00E9", &address));
  EXPECT_EQ(L"http://h/\u00E9t\u00E9", address) << "other characters stay as they are";
}

TEST(BuildBrowserCommandLine, ReplacesOrAppendsThePlaceholder) {
  // The command is cut at the placeholder, together with a quote before it, and whatever followed
  // is dropped, such as --trailing. A blank and the quoted address are then appended, so two
  // blanks appear where the command already had one before the placeholder.
  struct {
    const wchar_t* command;
    const wchar_t* expected;
  } cases[] = {
      {L"\"C:\\Browser\\b.exe\" -osint -url \"%1\"", L"\"C:\\Browser\\b.exe\" -osint -url  \"http://h/\""},
      {L"\"C:\\Browser\\b.exe\" \"%1\" --trailing", L"\"C:\\Browser\\b.exe\"  \"http://h/\""},
      {L"C:\\b.exe %1", L"C:\\b.exe  \"http://h/\""},
      {L"C:\\b.exe", L"C:\\b.exe \"http://h/\""},
      {L"", L" \"http://h/\""},
  };
  for (const auto& c : cases) {
    wchar_t commandLine[kBrowserCommandChars] = {};
    ASSERT_TRUE(BuildBrowserCommandLine(c.command, L"http://h/", commandLine)) << c.command;
    EXPECT_STREQ(c.expected, commandLine);
  }
}

TEST(BuildBrowserCommandLine, RefusesALineThatDoesNotFit) {
  const std::wstring command = L"C:\\b.exe";  // + blank + 2 quotes = 11 characters around the address
  wchar_t commandLine[kBrowserCommandChars] = L"untouched";
  // One place is for the terminator and 11 for the text around the address, so the line fills the
  // buffer exactly. One more "x" must be refused, with the buffer left as it was.
  const std::wstring fits(kBrowserCommandChars - 1 - 11, L'x');
  EXPECT_TRUE(BuildBrowserCommandLine(command.c_str(), fits, commandLine));
  EXPECT_EQ(kBrowserCommandChars - 1, wcslen(commandLine));
  wchar_t refused[kBrowserCommandChars] = L"untouched";
  EXPECT_FALSE(BuildBrowserCommandLine(command.c_str(), fits + L"x", refused));
  EXPECT_STREQ(L"untouched", refused);
}

TEST(CommandLineProgram, IsTheQuotedOrTheFirstToken) {
  // A quoted program runs to its closing quote, an unquoted one to the first blank, even inside a
  // path such as "C:\Program Files". Leading blanks are skipped, and a quote that never closes
  // yields nothing.
  EXPECT_EQ(L"C:\\Program Files\\B\\b.exe", CommandLineProgram(L"\"C:\\Program Files\\B\\b.exe\" -url \"x\""));
  EXPECT_EQ(L"C:\\Program", CommandLineProgram(L"C:\\Program Files\\B\\b.exe \"x\""));
  EXPECT_EQ(L"b.exe", CommandLineProgram(L"  b.exe"));
  EXPECT_EQ(L"", CommandLineProgram(L"\"C:\\never closed"));
  EXPECT_EQ(L"", CommandLineProgram(L""));
}

// Builds two keys under HKEY_CURRENT_USER, "value" with a default value and "empty" without one.
// The process id in the path keeps test processes running side by side apart.
class ReadRegDefaultValueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_subKey = L"Software\\VexoMessageBoxTest\\" + std::to_wstring(GetCurrentProcessId());
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, (m_subKey + L"\\value").c_str(), 0, nullptr, 0,
                                             KEY_ALL_ACCESS, nullptr, &m_key, nullptr));
    const std::wstring value = L"VexoPage";
    // A null name means the key's default value. The size is in bytes and includes the terminator:
    // (8 + 1) * 2 = 18.
    RegSetValueExW(m_key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    HKEY empty = nullptr;
    RegCreateKeyExW(HKEY_CURRENT_USER, (m_subKey + L"\\empty").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                    &empty, nullptr);
    RegCloseKey(empty);
  }
  void TearDown() override {
    RegCloseKey(m_key);
    // Removes the process's key with both subkeys; the shared parent key stays.
    RegDeleteTreeW(HKEY_CURRENT_USER, m_subKey.c_str());
  }
  std::wstring m_subKey;
  HKEY m_key = nullptr;
};

TEST_F(ReadRegDefaultValueTest, ReadsTheDefaultValueWithinTheGivenSize) {
  wchar_t output[16] = L"old";
  EXPECT_EQ(ERROR_SUCCESS, ReadRegDefaultValue(HKEY_CURRENT_USER, (m_subKey + L"\\value").c_str(), output, 16));
  EXPECT_STREQ(L"VexoPage", output);
  // The size counts characters with the terminator, so 5 leaves room for "Vexo". The cut text
  // still counts as success.
  EXPECT_EQ(ERROR_SUCCESS, ReadRegDefaultValue(HKEY_CURRENT_USER, (m_subKey + L"\\value").c_str(), output, 5));
  EXPECT_STREQ(L"Vexo", output);
}

TEST_F(ReadRegDefaultValueTest, AKeyWithoutValueGivesAnEmptyTextAndAMissingKeyItsStatus) {
  wchar_t output[16] = L"old";
  EXPECT_EQ(ERROR_SUCCESS, ReadRegDefaultValue(HKEY_CURRENT_USER, (m_subKey + L"\\empty").c_str(), output, 16));
  EXPECT_STREQ(L"", output);
  // Put back because the call above emptied the buffer; the missing key must then leave it
  // untouched.
  wcscpy(output, L"old");
  EXPECT_EQ(ERROR_FILE_NOT_FOUND,
            ReadRegDefaultValue(HKEY_CURRENT_USER, (m_subKey + L"\\missing").c_str(), output, 16));
  EXPECT_STREQ(L"old", output);
}

}  // namespace
}  // namespace Brisa
