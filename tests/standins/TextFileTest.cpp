// The text-file stand-in (183) through BrisaFact.dll: encodings, line ends,
// long lines and the open/read/close contract the check-list reader uses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "StandInFixture.h"
#include "interfaces/ITextFile.h"

using StandInTest::Component;

namespace {

// A failed open comes back as one marker line, not an empty list, so it cannot pass for the
// empty-file or bom-only case. Lines over capacity - 1 characters would arrive cut.
std::vector<std::wstring> ReadAllLines(Brisa::ITextFile* file, const std::wstring& path, DWORD capacity = 520) {
  std::vector<std::wstring> lines;
  if (!file->Open(path.c_str())) return {L"<open failed>"};
  std::vector<wchar_t> buffer(capacity);
  DWORD scratch = 0;
  while (file->ReadLine(buffer.data(), capacity, &scratch)) lines.emplace_back(buffer.data());
  file->Close();
  return lines;
}

std::string AnsiBytes(const std::wstring& text) {
  int length = WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, &bytes[0], length, nullptr, nullptr);
  // The -1 length makes both conversions count the terminator: "abc" gives 4, and this cuts the
  // string back to 3.
  bytes.resize(static_cast<size_t>(length - 1));
  return bytes;
}

std::string Utf16LeBytes(const std::wstring& text) {
  std::string bytes = "\xFF\xFE";
  // The low byte goes first, so U+6E38 becomes 38 6E after the FF FE mark.
  for (wchar_t c : text) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  return bytes;
}

struct EncodingCase {
  const char* name;
  std::string bytes;
  std::vector<std::wstring> lines;
};

// GoogleTest builds a new fixture for each test, so no open file or folder content carries over.
// The component is null when the factory cannot be had, hence the assertion that opens each test.
class TextFileTest : public ::testing::Test {
 protected:
  Component<Brisa::ITextFile> m_file;
  TempDirectory m_folder;
};

TEST_F(TextFileTest, DecodesEveryEncodingAndLineEnd) {
  ASSERT_TRUE(m_file);
  const std::wstring mixed = L"\"d\u00e9j\u00e0\\vu.dat\" 00aa 12 0";
  const std::wstring chinese = L"\"\u6e38\u620f\\\u5730\u56fe.pak\" ff 3 1";
  // A final line end adds no empty line, and text after the last one still counts:
  // "a\rb\n\nc\r\nd" gives five lines, with \r\n ending one line, not two.
  const std::vector<EncodingCase> cases = {
      {"utf8-no-bom", ToUtf8(mixed + L"\r\n" + chinese + L"\n"), {mixed, chinese}},
      {"utf8-bom", "\xEF\xBB\xBF" + ToUtf8(chinese + L"\r\n" + mixed), {chinese, mixed}},
      {"utf16le-bom", Utf16LeBytes(mixed + L"\r\n\r\n" + chinese + L"\r\n"), {mixed, L"", chinese}},
      {"ansi", AnsiBytes(L"[KeyCheck]\r\n\"caf\u00e9.txt\" 1 2 3\r\n"), {L"[KeyCheck]", L"\"caf\u00e9.txt\" 1 2 3"}},
      {"lone-cr-and-mixed-ends", "a\rb\n\nc\r\nd", {L"a", L"b", L"", L"c", L"d"}},
      {"blank-lines-kept", "\n\nx\n", {L"", L"", L"x"}},
      {"empty-file", "", {}},
      {"bom-only", "\xEF\xBB\xBF", {}},
  };
  // One component reads all the cases in turn, so state left from one file would show in the next.
  for (const EncodingCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::wstring path = m_folder.Write(std::wstring(c.name, c.name + strlen(c.name)) + L".lst", c.bytes);
    EXPECT_EQ(ReadAllLines(m_file.get(), path), c.lines);
  }
}

TEST_F(TextFileTest, CutsLongLinesToTheBufferAndKeepsTheNextLine) {
  ASSERT_TRUE(m_file);
  const std::string longLine(1000, 'x');
  const std::wstring path = m_folder.Write(L"long.lst", longLine + "\r\nnext\r\n");
  ASSERT_TRUE(m_file->Open(path.c_str()));
  wchar_t buffer[520];
  DWORD length = 0;
  ASSERT_TRUE(m_file->ReadLine(buffer, 520, &length));
  // 519 characters and the terminator fill the 520 buffer, while length reports the whole line,
  // 1000.
  EXPECT_EQ(std::wstring(buffer), std::wstring(519, L'x'));
  EXPECT_EQ(length, 1000u);
  ASSERT_TRUE(m_file->ReadLine(buffer, 520, nullptr));
  // The 481 characters that did not fit are dropped, not returned as a line of their own. The null
  // length pointer must be accepted too.
  EXPECT_STREQ(buffer, L"next");
  EXPECT_FALSE(m_file->ReadLine(buffer, 520, &length));
  m_file->Close();
}

TEST_F(TextFileTest, MissingFileFailsToOpenAndReadsNothing) {
  ASSERT_TRUE(m_file);
  wchar_t buffer[16] = L"untouched";
  DWORD scratch = 0;
  EXPECT_FALSE(m_file->Open(m_folder.Child(L"missing.lst").c_str()));
  EXPECT_FALSE(m_file->ReadLine(buffer, 16, &scratch));
  EXPECT_STREQ(buffer, L"untouched");
  m_file->Close();
  // Close must tolerate having no open file, and being called twice.
  m_file->Close();
}

TEST_F(TextFileTest, ReopeningStartsAtTheTopOfTheNewFile) {
  ASSERT_TRUE(m_file);
  const std::wstring first = m_folder.Write(L"first.lst", "1\n2\n");
  const std::wstring second = m_folder.Write(L"second.lst", "A\nB\n");
  wchar_t buffer[16];
  ASSERT_TRUE(m_file->Open(first.c_str()));
  ASSERT_TRUE(m_file->ReadLine(buffer, 16, nullptr));
  // There is no Close before this second Open. A reader still on the first file would give "2",
  // and one that kept its line position would give "B".
  ASSERT_TRUE(m_file->Open(second.c_str()));
  ASSERT_TRUE(m_file->ReadLine(buffer, 16, nullptr));
  EXPECT_STREQ(buffer, L"A");
  m_file->Close();
}

}  // namespace
