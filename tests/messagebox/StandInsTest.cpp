// The stand-in process register through BrisaFact.dll, and the markup reader
// of the stand-in rich-text control.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "TestFiles.h"
#include "interfaces/IBrisaComponentFactory.h"
#include "interfaces/IProcessRegister.h"
#include "uilib/Markup.h"

namespace {

using Brisa::IProcessRegister;

// Each test gets two registers made by the one factory of BrisaFact.dll, so that it can write
// through the first and read through the second. The tests work under different key names, which
// keeps what one stores out of another's way.
class ProcessRegisterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The name is joined to the test program's own directory, so the loader does not have to
    // search for the library.
    m_library = LoadLibraryW((TestProgramDirectory() + L"BrisaFact.dll").c_str());
    ASSERT_NE(nullptr, m_library);
    // The step through void* keeps compilers quiet about a cast between unrelated function types.
    auto create = reinterpret_cast<Brisa::CreateComponentExport>(
        reinterpret_cast<void*>(GetProcAddress(m_library, "CreateComponent")));
    ASSERT_NE(nullptr, create);
    m_factory = static_cast<Brisa::IBrisaComponentFactory*>(create(361, 0));
    ASSERT_NE(nullptr, m_factory);
    m_first = New();
    m_second = New();
    ASSERT_NE(nullptr, m_first);
    ASSERT_NE(nullptr, m_second);
  }
  // A failed ASSERT in SetUp skips the test body but not TearDown, so either register may still be
  // null here.
  void TearDown() override {
    if (m_first) m_first->Release(FALSE);
    if (m_second) m_second->Release(FALSE);
  }
  IProcessRegister* New() {
    return static_cast<IProcessRegister*>(m_factory->CreateComponent(IProcessRegister::kComponentId, nullptr));
  }

  HMODULE m_library = nullptr;
  Brisa::IBrisaComponentFactory* m_factory = nullptr;
  IProcessRegister* m_first = nullptr;
  IProcessRegister* m_second = nullptr;
};

// The root under which these tests put their keys. Keys are looked up per root, so kRoot + 1 finds
// none of them.
constexpr DWORD kRoot = 0x3FFFFFF2;

TEST_F(ProcessRegisterTest, KeysAndValuesAreSharedByEveryInstance) {
  DWORD key = 0, disposition = 0;
  ASSERT_TRUE(m_first->CreateKey(kRoot, L"Shared", 1, 3, &key, &disposition, 0));
  EXPECT_EQ(static_cast<DWORD>(Brisa::kRegisterKeyCreated), disposition);
  const DWORD stored = 0x12345678;
  ASSERT_TRUE(m_first->SetValue(key, L"Number", Brisa::kRegisterValueBinary, &stored, sizeof(stored)));

  DWORD again = 0;
  // The key already exists through the first instance, so the same call now reports it as opened
  // instead of created. The disposition variable is reused, which makes the change from the
  // earlier answer visible.
  ASSERT_TRUE(m_second->CreateKey(kRoot, L"shared", 1, 3, &again, &disposition, 0));
  EXPECT_EQ(static_cast<DWORD>(Brisa::kRegisterKeyOpened), disposition) << "names ignore case";
  DWORD opened = 0;
  ASSERT_TRUE(m_second->OpenKey(kRoot, L"SHARED", 1, 3, &opened));
  // Type and size go both ways: size enters as the room in value and comes back as the bytes
  // stored, type enters as 0 and comes back as the stored type.
  DWORD type = 0, value = 0, size = sizeof(value);
  ASSERT_TRUE(m_second->QueryValue(opened, L"number", &type, &value, &size));
  EXPECT_EQ(stored, value);
  EXPECT_EQ(static_cast<DWORD>(Brisa::kRegisterValueBinary), type);
  EXPECT_EQ(4u, size);
  // Another root is another tree.
  EXPECT_FALSE(m_second->OpenKey(kRoot + 1, L"Shared", 1, 3, &opened));
}

TEST_F(ProcessRegisterTest, ReadsFailWithoutChangingWhatTheCallerHas) {
  DWORD key = 0;
  ASSERT_TRUE(m_first->CreateKey(kRoot, L"Reads", 1, 3, &key, nullptr, 0));
  const wchar_t text[] = L"eight ch";
  ASSERT_TRUE(m_first->SetValue(key, L"Text", Brisa::kRegisterValueText, text, sizeof(text)));
  // A nonmatching type on entry is a demand the value cannot meet. The size of 64 bytes is ample,
  // so only the type can cause this refusal.
  DWORD type = Brisa::kRegisterValueBinary, size = 64;
  wchar_t buffer[32] = L"old";
  EXPECT_FALSE(m_first->QueryValue(key, L"Text", &type, buffer, &size)) << "of another type";
  // Now the size is what fails: eight characters and the terminator take 18 bytes, and 4 are
  // offered. The call reports 18 but leaves the buffer as it was.
  type = 0;
  size = 4;
  EXPECT_FALSE(m_first->QueryValue(key, L"Text", &type, buffer, &size)) << "too small";
  EXPECT_EQ(sizeof(text), size) << "tells the size needed";
  EXPECT_STREQ(L"old", buffer);
  // Size was overwritten by the refused read, so it must be set again before the next call.
  size = sizeof(buffer);
  EXPECT_FALSE(m_first->QueryValue(key, L"Missing", &type, buffer, &size));
  EXPECT_FALSE(m_first->OpenKey(kRoot, L"Never created", 1, 3, &key));
}

TEST_F(ProcessRegisterTest, AHandleAllowsWhatItWasOpenedFor) {
  DWORD writer = 0, reader = 0;
  ASSERT_TRUE(m_first->CreateKey(kRoot, L"Access", 1, Brisa::kRegisterAccessWrite, &writer, nullptr, 0));
  ASSERT_TRUE(m_first->OpenKey(kRoot, L"Access", 1, Brisa::kRegisterAccessRead, &reader));
  const DWORD one = 1;
  EXPECT_TRUE(m_first->SetValue(writer, L"V", Brisa::kRegisterValueBinary, &one, 4));
  EXPECT_FALSE(m_first->SetValue(reader, L"V", Brisa::kRegisterValueBinary, &one, 4));
  DWORD type = 0, value = 0, size = 4;
  // Write access does not include read access. The same query succeeds through the reader, which
  // shows that the value is there and only the handle was wrong.
  EXPECT_FALSE(m_first->QueryValue(writer, L"V", &type, &value, &size));
  EXPECT_TRUE(m_first->QueryValue(reader, L"V", &type, &value, &size));
  EXPECT_FALSE(m_first->QueryValue(0, L"V", &type, &value, &size));
  EXPECT_FALSE(m_first->QueryValue(9999, L"V", &type, &value, &size));
  DWORD none = 0;
  // Asking for no access at all is refused already at creation.
  EXPECT_FALSE(m_first->CreateKey(kRoot, L"NoAccess", 1, 0, &none, nullptr, 0));
}

using BrisaFactory::Markup;
using BrisaFactory::ParseMarkup;

// Flattens the runs into one string with a bar for a line break, so a test can compare text and
// breaks together. Test texts must not contain a bar of their own, as the two would look alike.
std::wstring Plain(const Markup& markup) {
  std::wstring text;
  for (const auto& run : markup.runs) text += run.lineBreak ? L"|" : run.text;
  return text;
}

TEST(MessageMarkup, BreaksEntitiesAndUnknownTags) {
  EXPECT_EQ(L"one|two|three", Plain(ParseMarkup(L"one<br>two<BR/>three")));
  // Carriage return and line feed together make one break, not two.
  EXPECT_EQ(L"a|b", Plain(ParseMarkup(L"a\r\nb")));
  EXPECT_EQ(L"<tag> & \"q\"", Plain(ParseMarkup(L"&lt;tag&gt; &amp; &quot;q&quot;")));
  // Unknown tags vanish while the text between them stays.
  EXPECT_EQ(L"bold? no", Plain(ParseMarkup(L"<b>bold?</b> <i>no</i>")));
  EXPECT_EQ(L"1 < 2", Plain(ParseMarkup(L"1 < 2"))) << "a lone angle bracket is text";
  EXPECT_EQ(L"&unknown;", Plain(ParseMarkup(L"&unknown;")));
}

TEST(MessageMarkup, FontsStyleTheirRunsAndNest) {
  // Gives three runs: "red ", "bold" and " plain". The inner font sets only the weight and takes
  // its color from the outer one; closing both restores the defaults.
  const Markup markup = ParseMarkup(L"<font color=\"#FF0000\">red <font bold=\"1\">bold</font></font> plain");
  ASSERT_EQ(3u, markup.runs.size());
  EXPECT_TRUE(markup.runs[0].hasColor);
  EXPECT_EQ(RGB(0xFF, 0, 0), markup.runs[0].color);
  EXPECT_FALSE(markup.runs[0].bold);
  EXPECT_TRUE(markup.runs[1].bold);
  EXPECT_TRUE(markup.runs[1].hasColor) << "inherits the outer color";
  EXPECT_FALSE(markup.runs[2].hasColor);
  EXPECT_FALSE(ParseMarkup(L"<font color=\"red\">x</font>").runs[0].hasColor) << "only #RRGGBB";
}

TEST(MessageMarkup, LinksAreNumberedInTextOrder) {
  // One address stands in double quotes and the other in single quotes; both forms are read.
  const Markup markup = ParseMarkup(L"see <a href=\"http://one/\">one</a> and <a href='http://two/'>two</a>.");
  ASSERT_EQ(2u, markup.links.size());
  EXPECT_EQ(L"http://one/", markup.links[0]);
  EXPECT_EQ(L"http://two/", markup.links[1]);
  // A run's link is an index into markup.links, or negative outside a link. Lengths are summed
  // because a link's text may be spread over several runs.
  int seen[2] = {};
  for (const auto& run : markup.runs)
    if (run.link >= 0) seen[run.link] += static_cast<int>(run.text.size());
  EXPECT_EQ(3, seen[0]);
  EXPECT_EQ(3, seen[1]);
  EXPECT_EQ(L"see one and two.", Plain(markup));
}

TEST(MessageMarkup, ALongTextIsCutAtACharacterBoundaryWithAnEllipsis) {
  using BrisaFactory::kMaxShownCharacters;
  using BrisaFactory::LimitShownText;
  // A surrogate pair straddling the bound is dropped whole, never halved.
  std::wstring text(kMaxShownCharacters - 1, L'a');
  // The emoji takes two UTF-16 units, so its first half would be the last unit allowed and its
  // second half one too many. Both go, which leaves kMaxShownCharacters - 1 letters before the
  // ellipsis.
  text += L"\U0001F600tail";
  // The break and the text after it lie beyond the cut, so they must disappear as well.
  Markup markup = ParseMarkup(L"<font bold=\"1\">" + text + L"</font><br>after");
  EXPECT_TRUE(LimitShownText(&markup));
  EXPECT_EQ(std::wstring(kMaxShownCharacters - 1, L'a') + L"\u2026", Plain(markup));

  // The trailing break does not count as a character, or this text would be one over the bound.
  Markup exact = ParseMarkup(std::wstring(kMaxShownCharacters, L'b') + L"<br>");
  EXPECT_FALSE(LimitShownText(&exact)) << "a text of exactly the bound stays whole";
  EXPECT_EQ(std::wstring(kMaxShownCharacters, L'b') + L"|", Plain(exact));
}

TEST(MessageMarkup, UnclosedBracketsStayText) {
  // No closing bracket ever comes, so all 5000 must come back as plain characters, none dropped.
  EXPECT_EQ(std::wstring(5000, L'<'), Plain(ParseMarkup(std::wstring(5000, L'<'))));
}

}  // namespace
