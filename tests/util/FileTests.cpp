// Helpers that touch the file system: each case works in its own temporary folder.
#include <windows.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "util/EmptyClass.h"
#include "util/PathFunctions.h"
#include "util/ScopedHandle.h"
#include "util/WholeFile.h"

namespace {

using Brisa::EmptyClass;

// Exercises file-system helpers on real files: existence checks, forced deletion, INI reading,
// folder creation, whole-file reads and writes, tree copying and handle closing. googletest builds
// a new fixture object for each case, so temp_ is a separate folder each time and Path() turns a
// relative name into one below it. The cases prepare files there with WriteFileBytes or Win32
// calls, call the helper, then check its answer and what is on disk. CopyDirectoryTest extends
// this fixture with a source and a target tree, while the ScopedHandle test needs only events and
// uses no fixture.
class FileTest : public testing::Test {
 protected:
  // A fatal failure in SetUp makes googletest skip the test body, so no case goes on with paths
  // built from an invalid folder.
  void SetUp() override { ASSERT_TRUE(temp_.valid()); }
  std::wstring Path(const std::wstring& relative) const { return temp_.Child(relative); }
  TempDirectory temp_;
};

TEST_F(FileTest, FileExistsTellsFilesFromDirectories) {
  WriteFileBytes(Path(L"f.txt"), "x");
  struct Case {
    std::wstring path;
    // Decides whether a folder counts as existing: the same temp_.path() gives 0 with 0 and 1 with
    // 1, while a plain file gives 1 either way.
    BOOL allowDirectory;
    BOOL exists;
  } cases[] = {
      {Path(L"f.txt"), 0, 1},       {Path(L"f.txt"), 1, 1}, {temp_.path(), 0, 0},
      {temp_.path(), 1, 1},         {Path(L"missing"), 1, 0},
      {L"util_tests.exe", 0, 1},  // relative: taken from the executable's folder
  };
  for (const Case& c : cases) {
    // All rows share one EXPECT line, so the trace is what names the failing row.
    SCOPED_TRACE(testing::Message() << c.path << " dirs " << c.allowDirectory);
    EXPECT_EQ(EmptyClass::FileExists(c.path.c_str(), c.allowDirectory), c.exists);
  }
  // A null path answers 0 even with directories allowed.
  EXPECT_EQ(EmptyClass::FileExists(nullptr, 1), 0);
}

TEST_F(FileTest, DeleteFileForceRemovesReadOnlyFiles) {
  const std::wstring file = Path(L"ro.txt");
  WriteFileBytes(file, "x");
  // Windows refuses to delete a file with this attribute, so a plain delete would leave it in
  // place and the next two checks would fail.
  ASSERT_TRUE(SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_NE(EmptyClass::DeleteFileForce(file.c_str()), 0);
  EXPECT_FALSE(Brisa::PathExists(file));
  // The file is already gone, and a missing file is not counted as deleted.
  EXPECT_EQ(EmptyClass::DeleteFileForce(file.c_str()), 0);
}

TEST_F(FileTest, HasFreeDiskSpaceComparesWithTheCurrentDisk) {
  ULARGE_INTEGER freeForCaller;
  // A null directory means the disk of the current directory, and this figure is what the calling
  // user may use, which a quota can make smaller than the disk's free total.
  ASSERT_TRUE(GetDiskFreeSpaceExW(nullptr, &freeForCaller, nullptr, nullptr));
  EXPECT_EQ(EmptyClass::HasFreeDiskSpace(0), 1);
  // A refusal can only be expected when the disk has less than this left. On a roomier disk the
  // check is skipped, so the result does not depend on the machine.
  if (freeForCaller.QuadPart < 0xFFFFFFFFull) {
    EXPECT_EQ(EmptyClass::HasFreeDiskSpace(0xFFFFFFFF), 0);
  }
}

TEST_F(FileTest, ReadIniString) {
  const std::wstring ini = Path(L"settings.ini");
  // The call creates the file if it is missing. The full path matters: with a bare name Windows
  // would use its own folder instead.
  ASSERT_TRUE(WritePrivateProfileStringW(L"client", L"assistant", L"bin\\assist.exe", ini.c_str()));
  // The key exists but has no text; the table expects the same result as for a missing key, 0 and
  // an empty output.
  ASSERT_TRUE(WritePrivateProfileStringW(L"client", L"empty", L"", ini.c_str()));
  ASSERT_TRUE(WritePrivateProfileStringW(L"client", L"five", L"12345", ini.c_str()));
  struct Case {
    const wchar_t* section;
    const wchar_t* key;
    // Counts characters including the terminator: "12345" needs 6, so 5 is refused rather than
    // shortened.
    size_t capacity;
    BOOL answer;
    // What the buffer holds afterwards. It starts as "stale", so an empty string means the helper
    // cleared it, and "stale" means it returned without writing, as for a null section, a null key
    // or zero capacity.
    const wchar_t* value;
  } cases[] = {
      {L"client", L"assistant", 260, 1, L"bin\\assist.exe"},
      {L"CLIENT", L"Assistant", 260, 1, L"bin\\assist.exe"},
      {L"client", L"missing", 260, 0, L""},
      {L"nosection", L"assistant", 260, 0, L""},
      {L"client", L"empty", 260, 0, L""},
      {L"client", L"five", 6, 1, L"12345"},
      {L"client", L"five", 5, 0, L""},  // would be cut: refused
      {L"client", L"five", 0, 0, L"stale"},
      {nullptr, L"five", 260, 0, L"stale"},
      {L"client", nullptr, 260, 0, L"stale"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.section ? c.section : L"(null)") << "/" << (c.key ? c.key : L"(null)")
                                    << " cap " << c.capacity);
    wchar_t value[260];
    wcscpy(value, L"stale");
    EXPECT_EQ(EmptyClass::ReadIniString(ini.c_str(), c.section, c.key, value, c.capacity), c.answer);
    EXPECT_STREQ(value, c.value);
  }
  wchar_t value[16];
  // A missing INI file gives the same answer as a missing key.
  EXPECT_EQ(EmptyClass::ReadIniString(Path(L"none.ini").c_str(), L"client", L"five", value, 16), 0);
}

// PathExists answers whether something is there and IsDirectoryPath also asks that it be a folder;
// a missing path gives 0 from both.
TEST_F(FileTest, DirectoryKinds) {
  WriteFileBytes(Path(L"f.txt"), "x");
  EXPECT_EQ(Brisa::PathExists(Path(L"f.txt")), 1);
  EXPECT_EQ(Brisa::PathExists(Path(L"missing")), 0);
  EXPECT_EQ(Brisa::IsDirectoryPath(temp_.path()), 1);
  EXPECT_EQ(Brisa::IsDirectoryPath(Path(L"f.txt")), 0);
  EXPECT_EQ(Brisa::IsDirectoryPath(Path(L"missing")), 0);
  // Taking two characters relies on the temporary folder having a drive-letter path.
  EXPECT_EQ(Brisa::IsDirectoryPath(temp_.path().substr(0, 2)), 1);  // the bare drive, e.g. "C:"
}

TEST_F(FileTest, CreateDirectoriesBuildsTheChain) {
  const std::wstring deep = Path(L"a\\b\\c");
  EXPECT_EQ(Brisa::CreateDirectories(deep), 1);
  EXPECT_EQ(Brisa::IsDirectoryPath(deep), 1);
  // So 0 does not mean that the folder is absent. A caller that only needs it to exist has to ask
  // IsDirectoryPath as well.
  EXPECT_EQ(Brisa::CreateDirectories(deep), 0);  // the final creation did not happen
  // Forward slashes work as separators, and the trailing one adds no empty last folder: the result
  // is x\y.
  EXPECT_EQ(Brisa::CreateDirectories(Path(L"x/y/")), 1);
  EXPECT_EQ(Brisa::IsDirectoryPath(Path(L"x\\y")), 1);
}

TEST_F(FileTest, CreatePath) {
  WriteFileBytes(Path(L"file.txt"), "keep");
  ASSERT_TRUE(CreateDirectoryW(Path(L"dir").c_str(), nullptr));
  struct Case {
    std::wstring path;
    // Says which kind of object the caller wants. An existing path of that kind answers 1 and one
    // of the other kind 0; a new path is created as that kind, together with its missing parents.
    BOOL isDirectory;
    BOOL answer;
  } cases[] = {
      {Path(L"dir"), 1, 1},        {Path(L"dir"), 0, 0},
      {Path(L"file.txt"), 0, 1},   {Path(L"file.txt"), 1, 0},
      {Path(L"n1\\n2\\new.txt"), 0, 1}, {Path(L"d1\\d2"), 1, 1},
      {L"nofolder.txt", 0, 0},  // a file without a parent folder
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.path << " dir " << c.isDirectory);
    EXPECT_EQ(Brisa::CreatePath(c.path, c.isDirectory), c.answer);
  }
  // The existing file was accepted with answer 1, and its content shows that it was neither
  // truncated nor recreated.
  EXPECT_EQ(ReadFileBytes(Path(L"file.txt")), "keep");
  EXPECT_TRUE(Brisa::PathExists(Path(L"n1\\n2\\new.txt")));
  EXPECT_EQ(ReadFileBytes(Path(L"n1\\n2\\new.txt")), "");
  EXPECT_EQ(Brisa::IsDirectoryPath(Path(L"d1\\d2")), 1);
}

TEST_F(FileTest, ClearReadOnlyKeepsOtherAttributes) {
  const std::wstring file = Path(L"f.txt");
  // Nothing has been written yet, so this is the missing-file answer.
  EXPECT_EQ(Brisa::ClearReadOnly(file), 0);
  WriteFileBytes(file, "x");
  // The file was not read-only, so 1 does not tell the caller that an attribute was changed.
  EXPECT_EQ(Brisa::ClearReadOnly(file), 1);
  // Both attributes are set so that a helper which simply resets the file to normal is caught: it
  // would drop the hidden flag too.
  ASSERT_TRUE(SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
  EXPECT_NE(Brisa::ClearReadOnly(file), 0);
  const DWORD attributes = GetFileAttributesW(file.c_str());
  EXPECT_EQ(attributes & FILE_ATTRIBUTE_READONLY, 0u);
  EXPECT_NE(attributes & FILE_ATTRIBUTE_HIDDEN, 0u);
}

TEST_F(FileTest, WholeFileWritesWithParentsAndReadsFilesHeldOpenForWriting) {
  const std::wstring path = temp_.Child(L"a\\b\\c.bin");
  // The explicit length 12 is 5 + 1 + 6 and keeps the zero byte; without it the string would end
  // after "first". With the tail the file has 200012 bytes, which catches a read that stops at a
  // zero or after one small block.
  const std::string bytes = std::string("first\0second", 12) + std::string(200000, 'x');
  ASSERT_TRUE(Brisa::WriteWholeFile(path, bytes));
  // Held open for writing (as a log is) while it is read.
  Brisa::ScopedHandle writer(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                         OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(writer.valid());
  std::string read;
  // Windows checks sharing in both directions: the reader must itself allow other writers, or its
  // open fails while writer holds write access.
  EXPECT_TRUE(Brisa::ReadWholeFile(path, &read));
  EXPECT_EQ(read, bytes);
  // The writer shares reading and writing but not deletion, so it is closed before the file is
  // replaced.
  writer.reset();
  ASSERT_TRUE(Brisa::WriteWholeFile(path, "short"));  // replaced whole
  EXPECT_EQ(Brisa::ReadWholeFile(path), "short");
  ASSERT_TRUE(Brisa::WriteWholeFile(path, ""));
  // An empty file is a successful read, not a failure. read still holds the 200012 bytes from
  // above, so the next check also shows that they are dropped.
  EXPECT_TRUE(Brisa::ReadWholeFile(path, &read));
  EXPECT_EQ(read, "");
}

TEST_F(FileTest, WholeFileFailuresLeaveNothingBehind) {
  std::string read = "stale";
  EXPECT_FALSE(Brisa::ReadWholeFile(temp_.Child(L"missing.bin"), &read));
  // A failed read clears the output, so a caller that ignores the answer does not go on with old
  // content.
  EXPECT_EQ(read, "");
  EXPECT_FALSE(Brisa::ReadWholeFile(temp_.path(), &read));  // a folder
  // A parent that is a file cannot become a folder.
  ASSERT_TRUE(Brisa::WriteWholeFile(temp_.Child(L"plain"), "x"));
  EXPECT_FALSE(Brisa::WriteWholeFile(temp_.Child(L"plain\\inner.bin"), "y"));
  // The failed attempt to use the file as a parent folder left its content as it was.
  EXPECT_EQ(Brisa::ReadWholeFile(temp_.Child(L"plain")), "x");
}

// A close function that clobbers the last error, as some do on success.
struct ClobberingTraits {
  using Handle = HANDLE;
  // CreateEventW reports failure with null, not INVALID_HANDLE_VALUE, so null is the value to test
  // for.
  static bool IsValid(HANDLE handle) { return handle != nullptr; }
  static void Close(HANDLE handle) {
    CloseHandle(handle);
    // Runs after every close, so the expectations below hold only if UniqueHandle saves the error
    // before Close and puts it back afterwards.
    SetLastError(0xDEAD);
  }
};

// Closing a handle must not hide why the call before it failed.
TEST(ScopedHandle, ClosingKeepsTheThreadsLastError) {
  {
    Brisa::UniqueHandle<ClobberingTraits> clobbering(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    ASSERT_TRUE(clobbering.valid());
    // Set after the event is created, because CreateEventW changes the last error too.
    SetLastError(ERROR_INVALID_NAME);
    clobbering.reset();
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_NAME));
    // A fresh event is needed for the destructor path, since the reset above left the object
    // empty.
    clobbering.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    SetLastError(ERROR_BAD_PATHNAME);
  }
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_PATHNAME)) << "closed by the destructor";
  Brisa::ScopedHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  ASSERT_TRUE(event.valid());
  SetLastError(ERROR_FILE_NOT_FOUND);
  event.reset();
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  {
    Brisa::ScopedHandle scoped(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    ASSERT_TRUE(scoped.valid());
    SetLastError(ERROR_ACCESS_DENIED);
  }
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  Brisa::ScopedHandle first(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  Brisa::ScopedHandle second(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  SetLastError(ERROR_SHARING_VIOLATION);
  first = std::move(second);  // closes the first event
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_TRUE(first.valid());
  // The move empties its source; otherwise both objects would close the same event.
  EXPECT_FALSE(second.valid());
}

// Adds a source tree of five files on three levels and a target that already holds a read-only
// a.txt with other content. The cases run CopyDirectory over it as a copy, as a move, with a
// locked target and with a missing source.
class CopyDirectoryTest : public FileTest {
 protected:
  void SetUp() override {
    FileTest::SetUp();
    ASSERT_EQ(Brisa::CreateDirectories(Path(L"src\\sub\\deep")), 1);
    WriteFileBytes(Path(L"src\\a.txt"), "new a");
    WriteFileBytes(Path(L"src\\skip.txt"), "skip");
    WriteFileBytes(Path(L"src\\sub\\b.txt"), "new b");
    WriteFileBytes(Path(L"src\\sub\\Skip2.txt"), "skip");
    WriteFileBytes(Path(L"src\\sub\\deep\\c.txt"), "new c");
    ASSERT_TRUE(CreateDirectoryW(Path(L"dst").c_str(), nullptr));
    WriteFileBytes(Path(L"dst\\a.txt"), "old a");
    // Windows does not copy over a read-only file, so the copy can succeed only if the attribute
    // is dealt with first.
    ASSERT_TRUE(SetFileAttributesW(Path(L"dst\\a.txt").c_str(), FILE_ATTRIBUTE_READONLY));
  }
  // Entries are relative to src and match without regard to case: the second one stands for
  // sub\Skip2.txt.
  const std::set<std::wstring> skip_{L"skip.txt", L"SUB\\skip2.txt"};
};

TEST_F(CopyDirectoryTest, CopiesTheTreeReplacingReadOnlyTargets) {
  std::vector<std::wstring> failures;
  EXPECT_EQ(Brisa::CopyDirectory(Path(L"src"), Path(L"dst"), Path(L"src"), FALSE, &skip_, &failures), 1);
  // Files left out through the skip set are not reported as failures.
  EXPECT_TRUE(failures.empty());
  EXPECT_EQ(ReadFileBytes(Path(L"dst\\a.txt")), "new a");
  EXPECT_EQ(ReadFileBytes(Path(L"dst\\sub\\b.txt")), "new b");
  EXPECT_EQ(ReadFileBytes(Path(L"dst\\sub\\deep\\c.txt")), "new c");
  EXPECT_FALSE(Brisa::PathExists(Path(L"dst\\skip.txt")));
  EXPECT_FALSE(Brisa::PathExists(Path(L"dst\\sub\\Skip2.txt")));
  EXPECT_EQ(ReadFileBytes(Path(L"src\\sub\\deep\\c.txt")), "new c");  // a copy leaves the source
}

TEST_F(CopyDirectoryTest, MovesIntoANewTarget) {
  // Neither "new" nor "target" exists yet, so both have to be created. The null skip set leaves
  // nothing out, which is why skip.txt arrives too, and the null failure list is allowed.
  EXPECT_EQ(Brisa::CopyDirectory(Path(L"src"), Path(L"new\\target"), Path(L"src"), TRUE, nullptr, nullptr), 1);
  EXPECT_EQ(ReadFileBytes(Path(L"new\\target\\sub\\deep\\c.txt")), "new c");
  EXPECT_EQ(ReadFileBytes(Path(L"new\\target\\skip.txt")), "skip");
  EXPECT_FALSE(Brisa::PathExists(Path(L"src\\sub\\deep\\c.txt")));
  EXPECT_FALSE(Brisa::PathExists(Path(L"src\\a.txt")));
}

TEST_F(CopyDirectoryTest, ReportsTheTargetThatCannotBeWritten) {
  // Held open without sharing: the copy over it must fail.
  Brisa::ScopedHandle locked(CreateFileW(Path(L"dst\\a.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                         FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(locked.valid());
  std::vector<std::wstring> failures;
  EXPECT_EQ(Brisa::CopyDirectory(Path(L"src"), Path(L"dst"), Path(L"src"), FALSE, nullptr, &failures), 0);
  // None of the other four files is reported, and the entry is the target path, not the source.
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0], Path(L"dst\\a.txt"));
  // The handle shares nothing, so the file cannot be opened for reading until it is closed.
  locked.reset();
  EXPECT_EQ(ReadFileBytes(Path(L"dst\\a.txt")), "old a");
}

TEST_F(CopyDirectoryTest, MissingSourceFails) {
  EXPECT_EQ(Brisa::CopyDirectory(Path(L"nosuch"), Path(L"dst2"), Path(L"nosuch"), FALSE, nullptr, nullptr), 0);
}

}  // namespace
