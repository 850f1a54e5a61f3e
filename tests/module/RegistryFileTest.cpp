// Where the module looks for the component registry file and the factory
// library, on real INI files in a temporary folder.
#include <gtest/gtest.h>

#include <string>

#include "TestFiles.h"
#include "util/RegistryFile.h"
#include "util/StringManipulate.h"

namespace {

using namespace Brisa;

std::string Ini(const std::string& text) { return text; }

// An empty hint is turned into a null pointer, so L"" in these tests means that the host gave no
// hint.
std::wstring Located(const std::wstring& hint) {
  wchar_t out[260] = {};
  LocateRegistryFile(hint.empty() ? nullptr : hint.c_str(), out);
  return out;
}

std::wstring Library(const std::wstring& registryFile) {
  wchar_t out[260] = {};
  ResolveFactoryLibraryPath(registryFile.c_str(), out);
  return out;
}

// With no hint the file is Brisa.ini beside the executable, and a relative hint is joined to that
// same folder. An absolute hint is taken as it is.
TEST(RegistryFileLocation, HintDecidesTheStartingFile) {
  const std::wstring exeDir = ExecutableDirectory();
  EXPECT_EQ(Located(L""), exeDir + L"\\Brisa.ini");
  EXPECT_EQ(Located(L"conf\\my.ini"), exeDir + L"\\conf\\my.ini");
  EXPECT_EQ(Located(L"C:\\nowhere\\abs.ini"), L"C:\\nowhere\\abs.ini") << "missing file: no redirect to follow";
}

// An empty first argument stands for an unknown executable directory. Joining to it would turn
// Brisa.ini into \Brisa.ini, so the forms that need the directory fail and clear the buffer. An
// absolute hint does not need it and still works.
TEST(RegistryFileLocation, UnknownExecutableDirectoryGivesNoFileForRelativeForms) {
  wchar_t out[260] = L"untouched";
  EXPECT_FALSE(LocateRegistryFileFrom(L"", nullptr, out));
  EXPECT_STREQ(out, L"") << "never the root of the current drive";
  EXPECT_FALSE(LocateRegistryFileFrom(L"", L"conf\\my.ini", out));
  EXPECT_STREQ(out, L"");
  EXPECT_TRUE(LocateRegistryFileFrom(L"", L"C:\\nowhere\\abs.ini", out));
  EXPECT_STREQ(out, L"C:\\nowhere\\abs.ini");
}

TEST(RegistryFileLocation, AbsoluteRedirectsChainUntilABlankOne) {
  TempDirectory dir;
  // The files are written last to first, because each one has to name the path of the next. This
  // one's redirect holds only blanks and a tab, which counts as no redirect, so the search ends
  // here.
  const std::wstring third = dir.Write(L"c\\third.ini", Ini("[Redirect]\nPath=  \t \n"));
  const std::wstring second =
      dir.Write(L"b\\second.ini", "[Redirect]\nPath=" + std::string(third.begin(), third.end()) + "\n");
  const std::wstring first =
      dir.Write(L"first.ini", "[Redirect]\nPath=" + std::string(second.begin(), second.end()) + "\n");
  EXPECT_EQ(Located(first), third);
}

TEST(RegistryFileLocation, RelativeRedirectEndsTheChain) {
  TempDirectory dir;
  // This redirect is bait: if the search opened the file reached by a relative path, the result
  // would be C:\never\read.ini.
  dir.Write(L"sub\\other.ini", "[Redirect]\nPath=C:\\never\\read.ini\n");
  const std::wstring first = dir.Write(L"Brisa.ini", "[Redirect]\nPath=sub\\other.ini\n");
  // The relative path is joined to the folder of the file that holds the redirect, not to the
  // executable's folder.
  EXPECT_EQ(Located(first), dir.path() + L"\\sub\\other.ini");
}

TEST(RegistryFileLocation, RedirectLoopIsCut) {
  TempDirectory dir;
  const std::wstring a = dir.Child(L"a.ini");
  const std::wstring b = dir.Child(L"b.ini");
  dir.Write(L"a.ini", "[Redirect]\nPath=" + std::string(b.begin(), b.end()) + "\n");
  dir.Write(L"b.ini", "[Redirect]\nPath=" + std::string(a.begin(), a.end()) + "\n");
  const std::wstring located = Located(a);
  // Which of the two files the search stops at is left open. The test asks only that it ends and
  // answers with a file from the loop.
  EXPECT_TRUE(located == a || located == b) << std::string(located.begin(), located.end());
}

struct LibraryCase {
  // Also becomes the suffix of the generated test's name, so it must be unique and use only
  // letters, digits and underscores.
  const char* name;
  std::string ini;
  // Expected library path; "<dir>" stands for the registry file's folder.
  std::wstring expected;
};

// Shown as its name, not as a dump of its bytes.
void PrintTo(const LibraryCase& c, std::ostream* out) { *out << c.name; }

class FactoryLibraryPath : public ::testing::TestWithParam<LibraryCase> {};

TEST_P(FactoryLibraryPath, FollowsTheRegistryRules) {
  TempDirectory dir;
  const std::wstring file = dir.Write(L"Brisa.ini", GetParam().ini);
  std::wstring expected = GetParam().expected;
  // The temporary folder is not known until the test runs, so the five characters of the marker
  // are replaced here. Cases with a fixed absolute path have no marker and are compared unchanged.
  const size_t at = expected.find(L"<dir>");
  if (at != std::wstring::npos) expected.replace(at, 5, dir.path());
  EXPECT_EQ(Library(file), expected);
}

// A bare DLL name is looked up in DllPath when that is set, otherwise beside the registry file.
// NotUseDefaultDllPath switches DllPath off when its trimmed value starts with 1, while 0 leaves
// it in force. With no DLL entry an empty name is joined to the folder, which leaves the folder
// and its backslash.
INSTANTIATE_TEST_SUITE_P(
    Cases, FactoryLibraryPath,
    ::testing::Values(
        LibraryCase{"Absolute", "[361]\nDLL=D:\\fact\\BrisaFact.dll\n", L"D:\\fact\\BrisaFact.dll"},
        LibraryCase{"OuterBlanksGoInnerStays", "[361]\nDLL= \t C:\\Program Files\\f.dll \t \n",
                    L"C:\\Program Files\\f.dll"},
        LibraryCase{"BareNameBesideTheFile", "[361]\nDLL=BrisaFact.dll\n", L"<dir>\\BrisaFact.dll"},
        LibraryCase{"BareNameInTheDefaultDirectory", "[361]\nDLL=BrisaFact.dll\n[DefaultValue]\nDllPath=D:\\lib\n",
                    L"D:\\lib\\BrisaFact.dll"},
        LibraryCase{"RelativeDefaultDirectoryIsJoinedToTheFile",
                    "[361]\nDLL=f.dll\n[DefaultValue]\nDllPath=libs\n", L"<dir>\\libs\\f.dll"},
        LibraryCase{"NotUseDefaultSkipsTheDefaultSection",
                    "[361]\nDLL=f.dll\nNotUseDefaultDllPath= 1 \n[DefaultValue]\nDllPath=D:\\lib\n", L"<dir>\\f.dll"},
        LibraryCase{"NotUseDefaultOnlyLooksAtTheFirstCharacter",
                    "[361]\nDLL=f.dll\nNotUseDefaultDllPath=0\n[DefaultValue]\nDllPath=D:\\lib\n",
                    L"D:\\lib\\f.dll"},
        LibraryCase{"NoEntryGivesTheFolderItself", "[Other]\nx=1\n", L"<dir>\\"}),
    [](const ::testing::TestParamInfo<LibraryCase>& info) { return std::string(info.param.name); });

TEST(RegistryPathRules, RelativeBlankTrimAndJoin) {
  struct {
    const wchar_t* path;
    bool relative;
  } relativity[] = {{nullptr, true}, {L"", true}, {L"a\\b", true}, {L"C:x", false}, {L"\\\\srv\\s", false},
                    {L"\\root", false}, {L"a/b", true}};
  // Null and empty count as relative. A drive letter with a colon makes a path non-relative even
  // without a backslash, as in C:x, and so does a leading backslash. The message prints 1 or 0
  // because the path itself may be null.
  for (const auto& c : relativity) EXPECT_EQ(IsRelativeRegistryPath(c.path), c.relative) << (c.path ? 1 : 0);

  EXPECT_TRUE(IsEmptyOrSpacesAndTabs(L" \t "));
  EXPECT_TRUE(IsEmptyOrSpacesAndTabs(L""));
  EXPECT_FALSE(IsEmptyOrSpacesAndTabs(L" x "));

  // Room for three characters and the terminator: "abc" just fits once its blanks are gone, while
  // "abcd" needs five elements.
  wchar_t small[4];
  TrimInto(L"  abc  ", small, 4);
  EXPECT_STREQ(small, L"abc");
  TrimInto(L" abcd ", small, 4);
  EXPECT_STREQ(small, L"") << "a value that does not fit is left empty";

  wchar_t joined[260];
  // Everything up to the last separator is kept, and both kinds of slash count. A file name
  // without a separator is treated as a folder itself, which gives Brisa.ini\x.ini.
  JoinToFileDirectory(L"C:\\app\\Brisa.ini", L"sub\\x.ini", joined);
  EXPECT_STREQ(joined, L"C:\\app\\sub\\x.ini");
  JoinToFileDirectory(L"C:/app/Brisa.ini", L"x.ini", joined);
  EXPECT_STREQ(joined, L"C:/app/x.ini");
  JoinToFileDirectory(L"Brisa.ini", L"x.ini", joined);
  EXPECT_STREQ(joined, L"Brisa.ini\\x.ini");
  // 300 characters cannot fit in the 260 of the buffer, so only the folder part remains, with its
  // backslash.
  const std::wstring longName(300, L'n');
  JoinToFileDirectory(L"C:\\app\\Brisa.ini", longName.c_str(), joined);
  EXPECT_STREQ(joined, L"C:\\app\\") << "a piece that does not fit is left out";
}

}  // namespace
