// Benchmark of the game file check: hashing throughput of the stand-in MD5
// component and of the fixer's check thread over a generated game folder,
// and the reading speed of large check lists. bench/fixer/bench.sh drives it
// and sets the figures beside md5sum over the same files.
//
//   fixer_bench generate <folder>   game folder (>= 1 GB, 1 KiB .. 256 MiB files) and check lists
//   fixer_bench hash <folder>       every game file through IMD5Hash (slot 9)
//   fixer_bench check <folder>      a full check through GameFixer in VexoCore.dll
//   fixer_bench lists <folder>      reading the 200,000-line lists of both formats
//   fixer_bench smallfiles <folder> 20,000 files of 4 KiB and their list (<folder>\small)
//   fixer_bench check-small <folder> a full check of those
//   fixer_bench workers-small <folder> that check with the default workers and with one, alternating
//   fixer_bench check-fast <folder> a size-only check of <folder>\fast (made by bench.sh)
//   fixer_bench floor-small|floor-fast <folder>  only opening, reading or sizing and closing those files
//
// Each mode prints "name: value" lines; times are the best of three runs.
#include <windows.h>

#include <cstdio>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <string>
#include <vector>

#include "FixerBench.h"
#include "gamefixer/FileCheckPool.h"
#include "interfaces/IMD5Hash.h"
#include "util/HexText.h"
#include "util/TextConvert.h"

namespace FixerBench {

double Now() {
  static LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER counter;
  QueryPerformanceCounter(&counter);
  return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

std::string Hex(const BYTE* digest) { return Brisa::BytesToHex(digest, 16); }

// The factory of BrisaFact.dll beside this program, as a host reaches it.
Brisa::IBrisaComponentFactory* Factory() {
  static Brisa::IBrisaComponentFactory* factory = []() -> Brisa::IBrisaComponentFactory* {
    HMODULE library = LoadLibraryW(L"BrisaFact.dll");
    auto create = library == nullptr ? nullptr
                                     : reinterpret_cast<Brisa::CreateComponentExport>(
                                           reinterpret_cast<void*>(GetProcAddress(library, "CreateComponent")));
    return create == nullptr ? nullptr
                             : static_cast<Brisa::IBrisaComponentFactory*>(
                                   create(Brisa::IBrisaComponentFactory::kComponentId, 0));
  }();
  return factory;
}

}  // namespace FixerBench

using namespace FixerBench;

namespace {

constexpr DWORD kListLines = 200000;
constexpr int kSmallFiles = 20000;

struct SizeClass {
  DWORD bytes;
  int count;
};
// About 1.06 GB in 426 files, most of the bytes in the large ones.
constexpr SizeClass kSizes[] = {
    {1u << 10, 200}, {16u << 10, 100}, {256u << 10, 50}, {1u << 20, 40},
    {4u << 20, 20},  {16u << 20, 10},  {64u << 20, 4},   {256u << 20, 2},
};

bool WriteWholeFile(const std::wstring& path, const std::string& bytes) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  bool ok = bytes.empty() || (WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                              written == bytes.size());
  CloseHandle(file);
  return ok;
}

// One game file: its path relative to the game folder ("\" separators) and size.
struct GameFile {
  std::wstring relative;
  DWORD size;
};

std::vector<GameFile> GameFiles() {
  std::vector<GameFile> files;
  int index = 0;
  for (const SizeClass& c : kSizes) {
    for (int i = 0; i < c.count; ++i, ++index) {
      wchar_t name[64];
      _snwprintf(name, 63, L"data\\set%02d\\file%04d.bin", index % 16, index);
      name[63] = L'\0';
      files.push_back({name, c.bytes});
    }
  }
  return files;
}

// Fast non-repeating content; the digest work does not depend on it.
void FillPattern(std::string& bytes, unsigned long long seed) {
  unsigned long long state = seed * 0x9E3779B97F4A7C15ull + 1;
  size_t words = bytes.size() / 8;
  for (size_t i = 0; i < words; ++i) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    memcpy(&bytes[i * 8], &state, 8);
  }
  for (size_t i = words * 8; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i);
}

// Lists of `lines` file lines in each format, shaped like real ones: nested
// paths, 32-digit digests, sizes, a size-only flag now and then.
std::string PipeList(DWORD lines) {
  std::string text = "[info]\nver=2.0.0.0\n[PathEscape]\nblank=%20\n[fast_check_files]\n";
  char line[256];
  for (DWORD i = 0; i < lines; ++i) {
    snprintf(line, sizeof(line), "Game\\data\\pack%03lu\\models\\item_%06lu.mdl|%08lx%08lx%08lx%08lx|%lu|%lu\n", i % 500,
             i, i * 2654435761u, i ^ 0x5bd1e995u, ~i, i * 40503u, 1000 + i % 100000, i % 7 == 0 ? 1ul : 0ul);
    text += line;
  }
  return text;
}

std::string QuotedList(DWORD lines) {
  std::string text = "[CheckFile]\nZipFileExtension=\n[AutoCheck]\n";
  char line[256];
  for (DWORD i = 0; i < lines; ++i) {
    snprintf(line, sizeof(line), "\"data\\pack%03lu\\models\\item_%06lu.mdl\" %08lX%08lX%08lX%08lX %lu %lu\n", i % 500,
             i, i * 2654435761u, i ^ 0x5bd1e995u, ~i, i * 40503u, 1000 + i % 100000, i % 7 == 0 ? 1ul : 0ul);
    text += line;
  }
  return text;
}

// The stand-in MD5 component of BrisaFact.dll (released by the caller); null,
// with a message, when there is none.
Brisa::IMD5Hash* CreateMd5() {
  Brisa::IBrisaComponentFactory* factory = Factory();
  auto* md5 = factory == nullptr ? nullptr
                                 : static_cast<Brisa::IMD5Hash*>(factory->CreateComponent(Brisa::IMD5Hash::kComponentId,
                                                                                          nullptr));
  if (md5 == nullptr) fprintf(stderr, "fixer_bench: no IMD5Hash component\n");
  return md5;
}

int Generate(const std::wstring& folder) {
  Brisa::IMD5Hash* md5 = CreateMd5();
  if (md5 == nullptr) return 1;
  const std::wstring game = folder + L"\\game";
  CreateDirectoryW(game.c_str(), nullptr);
  CreateDirectoryW((game + L"\\data").c_str(), nullptr);
  for (int i = 0; i < 16; ++i) {
    wchar_t set[32];
    _snwprintf(set, 31, L"\\data\\set%02d", i);
    set[31] = L'\0';
    CreateDirectoryW((game + set).c_str(), nullptr);
  }
  std::string pipeList = "[info]\nver=1.0.0.1\n[PathEscape]\nblank=%20\n[full_check_files]\n";
  std::string quotedList = "[CheckFile]\nZipFileExtension=\n[AutoCheck]\n";
  std::string bytes;
  unsigned long long total = 0;
  int index = 0;
  for (const GameFile& file : GameFiles()) {
    bytes.resize(file.size);
    FillPattern(bytes, static_cast<unsigned long long>(++index));
    if (!WriteWholeFile(game + L"\\" + file.relative, bytes)) {
      fprintf(stderr, "fixer_bench: cannot write %s\n", Brisa::WideToUtf8(file.relative).c_str());
      return 1;
    }
    BYTE digest[16];
    md5->HashData(bytes.data(), static_cast<DWORD>(bytes.size()), digest);
    const std::string relative = Brisa::WideToUtf8(file.relative);
    const std::string size = std::to_string(file.size);
    pipeList += "Game\\" + relative + "|" + Hex(digest) + "|" + size + "|0\n";
    quotedList += "\"" + relative + "\" " + Hex(digest) + " " + size + " 0\n";
    total += file.size;
  }
  md5->Release(FALSE);
  const std::wstring lists = folder + L"\\lists";
  CreateDirectoryW(lists.c_str(), nullptr);
  if (!WriteWholeFile(lists + L"\\game.lst", pipeList) || !WriteWholeFile(lists + L"\\game_quoted.lst", quotedList) ||
      !WriteWholeFile(lists + L"\\big_pipe.lst", PipeList(kListLines)) ||
      !WriteWholeFile(lists + L"\\big_quoted.lst", QuotedList(kListLines))) {
    fprintf(stderr, "fixer_bench: cannot write the lists\n");
    return 1;
  }
  printf("game-files: %u\ngame-bytes: %llu\n", static_cast<unsigned>(GameFiles().size()), total);
  return 0;
}

// 20,000 files of 4 KiB in 100 folders, with a pipe list that checks each
// by its digest: the per-file cost of a check, where hashing is cheap.
int GenerateSmallFiles(const std::wstring& folder) {
  Brisa::IMD5Hash* md5 = CreateMd5();
  if (md5 == nullptr) return 1;
  const std::wstring root = folder + L"\\small";
  const std::wstring game = root + L"\\game";
  CreateDirectoryW(root.c_str(), nullptr);
  CreateDirectoryW(game.c_str(), nullptr);
  CreateDirectoryW((root + L"\\lists").c_str(), nullptr);
  std::string list = "[info]\nver=1.0.0.1\n[full_check_files]\n";
  std::string bytes(4096, '\0');
  for (int i = 0; i < kSmallFiles; ++i) {
    wchar_t relative[64];
    _snwprintf(relative, 63, L"d%02d\\f%05d.bin", i % 100, i);
    relative[63] = L'\0';
    if (i < 100) CreateDirectoryW((game + L"\\" + std::wstring(relative, 3)).c_str(), nullptr);
    FillPattern(bytes, static_cast<unsigned long long>(i) + 7);
    if (!WriteWholeFile(game + L"\\" + relative, bytes)) {
      fprintf(stderr, "fixer_bench: cannot write %s\n", Brisa::WideToUtf8(relative).c_str());
      return 1;
    }
    BYTE digest[16];
    md5->HashData(bytes.data(), static_cast<DWORD>(bytes.size()), digest);
    list += "Game\\" + Brisa::WideToUtf8(relative) + "|" + Hex(digest) + "|4096|0\n";
  }
  md5->Release(FALSE);
  if (!WriteWholeFile(root + L"\\lists\\small.lst", list)) {
    fprintf(stderr, "fixer_bench: cannot write the list\n");
    return 1;
  }
  printf("small-files: %d\n", kSmallFiles);
  return 0;
}

void CollectFiles(const std::wstring& folder, std::vector<std::wstring>& files) {
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    if (wcscmp(data.cFileName, L".") == 0 || wcscmp(data.cFileName, L"..") == 0) continue;
    const std::wstring path = folder + L"\\" + data.cFileName;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
      CollectFiles(path, files);
    else
      files.push_back(path);
  } while (FindNextFileW(find, &data));
  FindClose(find);
}

// The platform's floor for a check of many files: a plain program that only
// opens each file, reads it (or takes its size) and closes it, on as many
// threads as the check hashes with. Whatever the check costs beyond this is
// the check's own.
int OpenFloor(const std::wstring& game, bool read, const char* prefix) {
  std::vector<std::wstring> files;
  CollectFiles(game, files);
  if (files.empty()) {
    fprintf(stderr, "fixer_bench: no files below %s\n", Brisa::WideToUtf8(game).c_str());
    return 1;
  }
  SYSTEM_INFO system = {};
  GetSystemInfo(&system);
  const unsigned threads = system.dwNumberOfProcessors < 4 ? system.dwNumberOfProcessors : 4;
  double best = 1e30;
  for (int run = 0; run < kRuns; ++run) {
    std::atomic<size_t> next{0};
    auto work = [&] {
      std::vector<char> block(1 << 20);
      for (size_t i; (i = next++) < files.size();) {
        HANDLE file = CreateFileW(files[i].c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
        if (file == INVALID_HANDLE_VALUE) continue;
        LARGE_INTEGER size;
        GetFileSizeEx(file, &size);
        DWORD got = 0;
        if (read) ReadFile(file, block.data(), static_cast<DWORD>(block.size()), &got, nullptr);
        CloseHandle(file);
      }
    };
    const double start = Now();
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; ++t) pool.emplace_back(work);
    work();
    for (std::thread& thread : pool) thread.join();
    best = std::min(best, Now() - start);
  }
  printf("%s-platform-floor-seconds: %.3f\n", prefix, best);
  return 0;
}

int Hash(const std::wstring& folder) {
  Brisa::IBrisaComponentFactory* factory = Factory();
  if (factory == nullptr) {
    fprintf(stderr, "fixer_bench: BrisaFact.dll not loaded\n");
    return 1;
  }
  const std::vector<GameFile> files = GameFiles();
  unsigned long long total = 0;
  for (const GameFile& file : files) total += file.size;
  double best = 1e30;
  for (int run = 0; run < kRuns; ++run) {
    const double start = Now();
    for (const GameFile& file : files) {
      // One component per file, as the check thread does.
      auto* md5 = static_cast<Brisa::IMD5Hash*>(factory->CreateComponent(Brisa::IMD5Hash::kComponentId, nullptr));
      BYTE digest[16];
      const DWORD result = md5 == nullptr ? 1 : md5->HashFile(digest, (folder + L"\\game\\" + file.relative).c_str());
      if (md5 != nullptr) md5->Release(FALSE);
      if (result != 0) {
        fprintf(stderr, "fixer_bench: hashing %s failed (%lu)\n", Brisa::WideToUtf8(file.relative).c_str(), result);
        return 1;
      }
    }
    best = std::min(best, Now() - start);
  }
  printf("md5hash-seconds: %.3f\nmd5hash-mb-per-s: %.0f\n", best, total / best / 1e6);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: fixer_bench generate|hash|check|lists|smallfiles|check-small|workers-small|check-fast|floor-small|floor-fast <folder>\n");
    return 2;
  }
  const std::wstring mode = argv[1];
  const std::wstring folder = argv[2];
  if (mode == L"generate") return Generate(folder);
  if (mode == L"hash") return Hash(folder);
  if (mode == L"check") {
    // The workers the check uses by default, for the peer beside it.
    size_t large = 0;
    for (const GameFile& file : GameFiles()) large += file.size >= Brisa::FileCheckPool::kWorkerBytes ? 1 : 0;
    printf("check-workers: %u\n", Brisa::FileCheckPool::DefaultWorkers(large));
    return RunCheck(folder);
  }
  if (mode == L"lists") return RunLists(folder);
  if (mode == L"smallfiles") return GenerateSmallFiles(folder);
  if (mode == L"floor-small") return OpenFloor(folder + L"\\small\\game", true, "small-files");
  if (mode == L"floor-fast") return OpenFloor(folder + L"\\fast\\game", false, "fast-check-200k");
  if (mode == L"check-small")
    return RunCheckOf(folder + L"\\small\\game", folder + L"\\small\\lists", L"small.lst", true, "small-files-check");
  if (mode == L"workers-small")
    return RunWorkerPairs(folder + L"\\small\\game", folder + L"\\small\\lists", L"small.lst", kSmallFiles, "check");
  // The game and its size-only list are written by bench.sh (many files are
  // faster to make from the host side).
  if (mode == L"check-fast")
    return RunCheckOf(folder + L"\\fast\\game", folder + L"\\fast\\lists", L"fast.lst", false, "fast-check-200k");
  fprintf(stderr, "fixer_bench: unknown mode\n");
  return 2;
}
