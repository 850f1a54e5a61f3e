// The compact record store of the check lists, the pool that hashes several
// files at once, and lists too large to hold: in-process.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "gamefixer/CheckList.h"
#include "gamefixer/FileCheckPool.h"
#include "gamefixer/PipeCheckList.h"
#include "gamefixer/QuotedCheckList.h"
#include "util/ScopedHandle.h"

using namespace Brisa;

namespace {

// Tests the store that holds check-list records, the pool that tests files on several threads, and
// the readers on very long lists. The store tests push records and compare what comes back after
// indexing, filtering and copying. The pool tests hand over one callback that tests a file and one
// that tells its cost, then call Take in index order; the cost decides whether a worker or the
// calling thread does the test. The last tests write large files and expect the readers to finish,
// or to throw CheckListTooLarge.
TEST(CheckFileList, RecordsComeBackExactly) {
  // A path one character too long is stored empty, since a shortened path would name a different
  // file, while a digest is cut to 127 characters. The literal with unpaired surrogates is split
  // after D800 because the following b would be read as another hex digit.
  struct Case {
    const char* name;
    std::wstring path;
    std::wstring md5;
    std::wstring storedPath;
    std::wstring storedMd5;
  } cases[] = {
      {"plain", L"Game\\data\\a.bin", L"0123456789abcdef0123456789ABCDEF", L"Game\\data\\a.bin",
       L"0123456789abcdef0123456789ABCDEF"},
      {"longest path", std::wstring(519, L'p'), L"x", std::wstring(519, L'p'), L"x"},
      {"path one too long: refused", std::wstring(520, L'p'), L"x", L"", L"x"},
      {"longest digest", L"a", std::wstring(127, L'd'), L"a", std::wstring(127, L'd')},
      {"digest one too long: cut", L"a", std::wstring(128, L'd'), L"a", std::wstring(127, L'd')},
      {"non-ASCII and a surrogate pair", L"游戏\\数据\\\U0001F600 é.pak", L"Ω", L"游戏\\数据\\\U0001F600 é.pak", L"Ω"},
      {"unpaired surrogates", std::wstring(L"a\xD800" L"b\xDC00"), L"", std::wstring(L"a\xD800" L"b\xDC00"), L""},
      {"empty", L"", L"", L"", L""},
  };
  CheckFileList list;
  for (const Case& c : cases) list.push_back({c.path, c.md5, 7, 1});
  ASSERT_EQ(list.size(), sizeof(cases) / sizeof(cases[0]));
  for (size_t i = 0; i < list.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    const CheckFileInfo record = list[i];
    EXPECT_EQ(record.szPath, cases[i].storedPath);
    EXPECT_EQ(record.szMd5, cases[i].storedMd5);
    EXPECT_EQ(record.dwSize, 7u);
    EXPECT_EQ(record.dwSizeOnly, 1u);
    EXPECT_EQ(list.PathOf(i), cases[i].storedPath);
  }
}

TEST(CheckFileList, FiltersInPlaceCopiesAndSpansBlocks) {
  CheckFileList list;
  // Enough text for several 1 MiB blocks.
  for (int i = 0; i < 30000; ++i)
    list.push_back({L"data\\pack\\" + std::wstring(40, L'a' + i % 26) + std::to_wstring(i), std::to_wstring(i),
                    static_cast<DWORD>(i), static_cast<DWORD>(i % 2)});
  // More than 2 MiB in use shows that the text does not fit in one block.
  EXPECT_GT(list.MemoryBytes(), 2u << 20);
  // Filter keeps the records for which the function answers true. Of the sizes 0 to 29999, 10000
  // are multiples of 3, so 20000 go, and the record at index i then has size 3 * i.
  const size_t removed = list.Filter([](const CheckFileInfo& record) { return record.dwSize % 3 == 0; });
  EXPECT_EQ(removed, 20000u);
  ASSERT_EQ(list.size(), 10000u);
  for (size_t i = 0; i < list.size(); ++i) ASSERT_EQ(list[i].dwSize, 3 * i) << "order kept";
  EXPECT_EQ(list[9999].szPath, L"data\\pack\\" + std::wstring(40, L'a' + 29997 % 26) + L"29997");

  // Copy and picked record are both taken before the source is cleared, so they must hold text of
  // their own. Index 5 was record 15, hence the digest "15" and the flag 15 % 2 = 1.
  CheckFileList copy = list;
  CheckFileList picked;
  picked.AddFrom(copy, 5);
  list.clear();
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(copy[5].szMd5, L"15");
  EXPECT_EQ(picked[0].szPath, copy[5].szPath);
  EXPECT_EQ(picked[0].dwSizeOnly, 1u);
}

TEST(FileCheckPool, ResultsAreTakenInListOrderWhileLaterFilesFinishFirst) {
  // File 0 cannot finish before file 1 has: only a second worker can test
  // file 1, and the results must still come out as 0, 1, 2, ...
  ScopedHandle secondDone(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  std::atomic<bool> firstSawSecond{false};
  const size_t count = 200;
  // Declared after the event and the flag, so it is destroyed before them; the callback uses both
  // by reference.
  FileCheckPool pool(
      count, 4,
      [&](size_t index) {
        // The ten-second limit keeps a pool with a single thread from hanging here: the wait gives
        // up and the flag stays false.
        if (index == 0) firstSawSecond = WaitForSingleObject(secondDone.get(), 10000) == WAIT_OBJECT_0;
        if (index == 1) SetEvent(secondDone.get());
        return index % 3 != 0;
      },
      [](size_t) { return FileCheckPool::kWorkerBytes; });
  ASSERT_GE(pool.WorkerCount(), 2u);
  std::vector<bool> results;
  for (size_t i = 0; i < count; ++i) results.push_back(pool.Take(i));
  EXPECT_TRUE(firstSawSecond) << "file 1 was tested while file 0 was still busy";
  for (size_t i = 0; i < count; ++i) EXPECT_EQ(results[i], i % 3 != 0) << i;
}

// The cost one byte below kWorkerBytes fixes the limit as inclusive: a file of exactly that cost
// is large.
TEST(FileCheckPool, OneWorkerOrNoLargeFilesTestOnTheCallingThread) {
  const struct {
    const char* name;
    unsigned workers;
    ULONGLONG cost;
  } cases[] = {
      {"one worker", 1, FileCheckPool::kWorkerBytes},
      {"small files", 4, FileCheckPool::kWorkerBytes - 1},
      {"size-only files", 0, 0},
  };
  for (const auto& c : cases) {
    const DWORD caller = GetCurrentThreadId();
    std::vector<DWORD> threads;
    FileCheckPool pool(
        3, c.workers,
        [&](size_t) {
          // An unlocked push_back is allowed just because these tests are expected to run on the
          // calling thread.
          threads.push_back(GetCurrentThreadId());
          return true;
        },
        [&](size_t) { return c.cost; });
    EXPECT_EQ(pool.WorkerCount(), 0u) << c.name;
    for (size_t i = 0; i < 3; ++i) EXPECT_TRUE(pool.Take(i)) << c.name;
    EXPECT_EQ(threads, std::vector<DWORD>(3, caller)) << c.name;
  }
}

TEST(FileCheckPool, SmallFilesOnTheCallingThreadLargeOnesOnTheWorkers) {
  const ULONGLONG large = FileCheckPool::kWorkerBytes;
  const std::vector<ULONGLONG> costs = {10, large, 4096, 4 * large, 0, 2 * large, 100, large};
  const DWORD caller = GetCurrentThreadId();
  std::vector<std::atomic<DWORD>> testedOn(costs.size());
  // A worker count of 0 leaves the number to the pool, which has four large files here, at the odd
  // indexes.
  FileCheckPool pool(
      costs.size(), 0,
      [&](size_t index) {
        testedOn[index] = GetCurrentThreadId();
        return index % 2 == 0;
      },
      [&](size_t index) { return costs[index]; });
  EXPECT_GE(pool.WorkerCount(), 2u);
  // The expected answer follows the index, so a result handed out for the wrong file would show.
  for (size_t i = 0; i < costs.size(); ++i) EXPECT_EQ(pool.Take(i), i % 2 == 0) << i;
  for (size_t i = 0; i < costs.size(); ++i) {
    if (costs[i] >= large)
      EXPECT_NE(testedOn[i].load(), caller) << i;
    else
      EXPECT_EQ(testedOn[i].load(), caller) << i;
  }
}

// One worker per large file at first, then a number from 2 to 8 however many files there are.
TEST(FileCheckPool, DefaultWorkersFollowTheLargeFiles) {
  EXPECT_EQ(FileCheckPool::DefaultWorkers(0), 0u);
  EXPECT_EQ(FileCheckPool::DefaultWorkers(1), 1u);
  EXPECT_LE(FileCheckPool::DefaultWorkers(1000), 8u);
  EXPECT_GE(FileCheckPool::DefaultWorkers(1000), 2u);
}

// Lists that once ended the process with an escaped exception: each is read
// to its end (or refused as too large) and nothing escapes.
TEST(LargeCheckLists, AreReadOrRefusedWithoutAnEscapedException) {
  TempDirectory folder;
  const std::wstring pipe = folder.Child(L"big.lst");
  std::string text = "[fast_check_files]\n";
  // A line holding just a path is a complete record; the missing fields read as empty or 0.
  for (int i = 0; i < 400000; ++i) text += "a\n";
  ASSERT_TRUE(WriteFileBytes(pipe, text));
  CheckFileList fast, full;
  std::wstring version;
  PathEscapeTable escapes;
  ReadPipeCheckList(pipe, fast, full, version, escapes);
  EXPECT_EQ(fast.size(), 400000u);

  text = "[full_check_files]\n" + std::string(450000, '\n');
  ASSERT_TRUE(WriteFileBytes(pipe, text));
  ReadPipeCheckList(pipe, fast, full, version, escapes);
  EXPECT_TRUE(full.empty()) << "blank lines are no records";

  std::string tooMany = "[fast_check_files]\n";
  tooMany.reserve(kMaxCheckListRecords * 2 + 64);
  // The loop runs up to and including the limit, so the list has one record too many. Each takes
  // two bytes, which is what the reserve above counts on.
  for (size_t i = 0; i <= kMaxCheckListRecords; ++i) tooMany += "a\n";
  ASSERT_TRUE(WriteFileBytes(pipe, tooMany));
  EXPECT_THROW(ReadPipeCheckList(pipe, fast, full, version, escapes), CheckListTooLarge);
}

TEST(LargeCheckLists, AQuotedListOfAMillionEntriesIsRead) {
  TempDirectory folder;
  std::string text = "[AutoCheck]\n";
  // The longest line, for entry 999999, has 16 characters, so 24 per line avoids any regrowth.
  text.reserve(1000000 * 24);
  for (int i = 0; i < 1000000; ++i) text += "\"f" + std::to_string(i) + "\" 0 1 0\n";
  ASSERT_TRUE(WriteFileBytes(folder.Child(L"quoted.lst"), text));
  CheckFileList list;
  ReadQuotedSection(folder.Child(L"quoted.lst"), list, L"[AutoCheck]", 1, nullptr);
  EXPECT_EQ(list.size(), 1000000u);
}

}  // namespace
