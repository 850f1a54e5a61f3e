// launcher-host update as a user lives a run, in its own process against a
// version server on 127.0.0.1: a speed limit that holds, Ctrl+C that stops the
// run cleanly (mid-download and mid-install) with the next run resuming, a
// display that ends at 100% on the newest version, failures in words, and no
// empty folders of the update's own left in the game folder.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "DemoGame.h"
#include "HostTestSupport.h"
#include "HttpServer.h"
#include "InstalledVersion.h"
#include "Publish.h"
#include "Staging.h"
#include "util/ScopedHandle.h"

namespace {

using FileList = std::vector<std::pair<std::wstring, std::string>>;  // relative path, content

constexpr DWORD kPollMs = 10;
constexpr DWORD kWaitMs = 30000;

// Bytes that differ from file to file (so each has a digest of its own).
std::string Noise(size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  for (char& byte : bytes) {
    seed = seed * 1103515245u + 12345u;
    byte = static_cast<char>(seed >> 16);
  }
  return bytes;
}

ULONGLONG SizeOf(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data = {};
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return 0;
  return (static_cast<ULONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// Calls visit(path, isFolder) for everything below folder.
void Walk(const std::wstring& folder, const std::function<void(const std::wstring&, bool)>& visit) {
  WIN32_FIND_DATAW found = {};
  const Brisa::ScopedFindHandle search(FindFirstFileW((folder + L"\\*").c_str(), &found));
  if (!search) return;
  do {
    const std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    const bool isFolder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    visit(folder + L"\\" + name, isFolder);
    if (isFolder) Walk(folder + L"\\" + name, visit);
  } while (FindNextFileW(search.get(), &found));
}

std::vector<std::wstring> EmptyFolders(const std::wstring& root) {
  std::vector<std::wstring> empty;
  Walk(root, [&](const std::wstring& path, bool isFolder) {
    bool hasEntry = false;
    if (isFolder) Walk(path, [&](const std::wstring&, bool) { hasEntry = true; });
    if (isFolder && !hasEntry) empty.push_back(path);
  });
  return empty;
}

// Waits until done() holds; false when it did not in time.
bool PollUntil(const std::function<bool()>& done, DWORD timeoutMs = kWaitMs) {
  const ULONGLONG deadline = GetTickCount64() + timeoutMs;
  while (!done()) {
    if (GetTickCount64() >= deadline) return false;
    Sleep(kPollMs);
  }
  return true;
}

class HostUpdateRun : public testing::Test {
 protected:
  void SetUp() override {
    std::wstring error;
    ASSERT_TRUE(VexoManifest::WriteSampleGame(game, error)) << ToUtf8(error);
    ASSERT_TRUE(demo::WriteSampleConfig(game, &error)) << ToUtf8(error);
    ASSERT_TRUE(server.Start());
  }

  // The server lists 1.0 (the installed version) and then `versions`.
  void Publish(const std::vector<std::pair<std::wstring, FileList>>& versions) {
    VexoManifest::Manifest manifest;
    manifest.product = L"Sample Game";
    manifest.versions.push_back({L"1.0", L"Version 1.0"});
    std::wstring error;
    for (const auto& published : versions) {
      VexoManifest::Version version{published.first, L"Version " + published.first};
      for (const auto& file : published.second)
        ASSERT_TRUE(VexoManifest::WriteFileAt(versions_ + L"\\" + version.key, file.first, file.second, error));
      ASSERT_TRUE(VexoManifest::ScanVersionFolder(versions_, version, error)) << ToUtf8(error);
      manifest.versions.push_back(version);
    }
    ASSERT_TRUE(VexoManifest::WriteManifestFile(versions_, manifest, error)) << ToUtf8(error);
  }

  ChildResult Update(const std::wstring& extra, ChildOptions options = ChildOptions()) {
    options.timeoutMs = 90000;
    return RunHost(L"update --game \"" + game + L"\" --server " + server.BaseUrl() + L" --timeout 60" + extra,
                   options);
  }

  std::wstring Installed() const {
    std::wstring version, error;
    return VexoManifest::ReadInstalledVersion(game, version, error) ? version : L"(unreadable)";
  }
  std::wstring PartOf(const std::wstring& key, const std::wstring& path) const {
    return VexoManifest::PartFilePath(VexoManifest::StagedFilePath(game, key, path));
  }
  // Bytes of every file in the staging folder (staged files and part files).
  ULONGLONG HeldInStaging() const {
    ULONGLONG held = 0;
    Walk(VexoManifest::StagingRoot(game), [&](const std::wstring& path, bool isFolder) {
      if (!isFolder) held += SizeOf(path);
    });
    return held;
  }

  TempDirectory folder;
  const std::wstring game = folder.Child(L"game");
  const std::wstring versions_ = folder.Child(L"versions");
  VexoHttp::HttpServer server{versions_};
};

TEST_F(HostUpdateRun, TheSpeedLimitHoldsForTheDownload) {
  constexpr ULONGLONG kLimitKiB = 512;
  const std::string big = Noise(2 * 1024 * 1024, 7);
  ASSERT_NO_FATAL_FAILURE(Publish({{L"1.1", {{L"data\\big.pak", big}}}}));
  const std::wstring part = PartOf(L"1.1", L"data\\big.pak");
  ULONGLONG startTick = 0, startBytes = 0, endTick = 0;
  ChildOptions options;
  options.whileRunning = [&](DWORD) {
    // From the first bytes of the body to the part file's rename.
    PollUntil([&] { return (startBytes = SizeOf(part)) > 0; });
    startTick = GetTickCount64();
    PollUntil([&] { return !FileExistsAt(part); });
    endTick = GetTickCount64();
  };
  const ChildResult run = Update(L" --speed-limit " + std::to_wstring(kLimitKiB), options);
  ASSERT_EQ(0u, run.exitCode) << run.output;
  EXPECT_EQ(std::string::npos, run.output.find("refused the speed limit")) << run.output;
  ASSERT_GT(endTick, startTick);
  const double kibPerSecond = (big.size() - startBytes) / 1024.0 / ((endTick - startTick) / 1000.0);
  // The limit is a ceiling, kept within a tenth or so; far below it the
  // download would not be limited but starved.
  EXPECT_LE(kibPerSecond, kLimitKiB * 1.15) << run.output;
  EXPECT_GE(kibPerSecond, kLimitKiB * 0.5) << run.output;
}

TEST_F(HostUpdateRun, CtrlCMidDownloadStopsKeepsThePartAndTheNextRunResumes) {
  const std::string big = Noise(4 * 1024 * 1024, 11);
  ASSERT_NO_FATAL_FAILURE(Publish({{L"1.1", {{L"data\\big.pak", big}, {L"data\\items.txt", "items 1.1"}}}}));
  const std::string itemsBefore = ReadFileBytes(game + L"\\data\\items.txt");
  const std::wstring part = PartOf(L"1.1", L"data\\big.pak");
  bool sent = false;
  ChildOptions options;
  options.creationFlags = CREATE_NO_WINDOW;  // a console of its own, to press Ctrl+C in
  options.whileRunning = [&](DWORD processId) {
    if (PollUntil([&] { return SizeOf(part) >= 64 * 1024; })) sent = SendCtrlC(processId);
  };
  const ChildResult stopped = Update(L" --speed-limit 256", options);
  ASSERT_TRUE(sent) << stopped.output;
  EXPECT_EQ(130u, stopped.exitCode) << stopped.output;
  EXPECT_NE(std::string::npos, stopped.output.find("update: stopped; the game stays at version 1.0")) << stopped.output;
  EXPECT_EQ(L"1.0", Installed());
  EXPECT_EQ(itemsBefore, ReadFileBytes(game + L"\\data\\items.txt"));
  EXPECT_FALSE(FileExistsAt(game + L"\\data\\big.pak"));
  const ULONGLONG kept = SizeOf(part);
  EXPECT_GT(kept, 0u) << "the part file stays for the next run";

  const ULONGLONG held = HeldInStaging();
  const ChildResult resumed = Update(L" --stats");
  ASSERT_EQ(0u, resumed.exitCode) << resumed.output;
  EXPECT_NE(std::string::npos, resumed.output.find("update: updated 1.0 -> 1.1")) << resumed.output;
  EXPECT_EQ(big, ReadFileBytes(game + L"\\data\\big.pak"));
  // Only what was missing came over the network in the second run.
  const ULONGLONG total = big.size() + std::string("items 1.1").size();
  EXPECT_NE(std::string::npos, resumed.output.find("number 14 = " + std::to_string(total - held) + " "))
      << "held " << held << " of " << total << "\n" << resumed.output;
}

TEST_F(HostUpdateRun, CtrlCMidInstallLeavesTheGameAtTheVersionLastInstalled) {
  // 1.2 has many files, all staged before the run: it installs long enough
  // for the break to arrive in the middle of it.
  FileList many;
  for (int i = 0; i < 1500; ++i) many.push_back({L"data\\many\\file" + std::to_wstring(i) + L".dat", Noise(64, i)});
  ASSERT_NO_FATAL_FAILURE(Publish({{L"1.1", {{L"data\\items.txt", "items 1.1"}}}, {L"1.2", many}}));
  std::wstring error;
  for (const auto& file : many)
    ASSERT_TRUE(VexoManifest::WriteFileAt(VexoManifest::StagedVersionFolder(game, L"1.2"), file.first, file.second,
                                          error));
  bool sent = false;
  ChildOptions options;
  options.creationFlags = CREATE_NO_WINDOW;
  options.whileRunning = [&](DWORD processId) {
    if (PollUntil([&] { return Installed() == L"1.1"; })) sent = SendCtrlC(processId);
  };
  const ChildResult stopped = Update(std::wstring(), options);
  ASSERT_TRUE(sent) << stopped.output;
  EXPECT_EQ(130u, stopped.exitCode) << stopped.output;
  EXPECT_NE(std::string::npos, stopped.output.find("update: stopped; the game stays at version 1.1")) << stopped.output;
  EXPECT_EQ(L"1.1", Installed());
  EXPECT_FALSE(FileExistsAt(game + L"\\data\\many")) << "1.2 is taken back whole";
  EXPECT_TRUE(EmptyFolders(game).empty());

  const ChildResult resumed = Update(std::wstring());
  EXPECT_EQ(0u, resumed.exitCode) << resumed.output;
  EXPECT_NE(std::string::npos, resumed.output.find("update: updated 1.1 -> 1.2")) << resumed.output;
  EXPECT_EQ(many.back().second, ReadFileBytes(game + L"\\" + many.back().first));
}

TEST_F(HostUpdateRun, ASuccessEndsAtHundredPercentOnTheNewestVersionAndLeavesNoEmptyFolder) {
  ASSERT_NO_FATAL_FAILURE(Publish({{L"1.1", {{L"data\\items.txt", "items 1.1"}, {L"data\\maps\\new.map", "map"}}},
                                   {L"1.2", {{L"data\\items.txt", "items 1.2"}}}}));
  const ChildResult run = Update(std::wstring());
  ASSERT_EQ(0u, run.exitCode) << run.output;
  const size_t result = run.output.find("update: updated 1.0 -> 1.2");
  ASSERT_NE(std::string::npos, result) << run.output;
  // The progress line is redrawn in place ('\r'): its last drawing is the
  // text between the last '\r' and the result.
  const size_t lastDrawing = run.output.rfind('\r', result);
  ASSERT_NE(std::string::npos, lastDrawing) << run.output;
  const std::string last = run.output.substr(lastDrawing, result - lastDrawing);
  EXPECT_NE(std::string::npos, last.find("] 100%")) << run.output;
  EXPECT_NE(std::string::npos, last.find("version 1.2")) << run.output;
  const std::vector<std::wstring> empty = EmptyFolders(game);
  EXPECT_TRUE(empty.empty()) << ToUtf8(empty.empty() ? L"" : empty.front());
}

// Every failure says what happened in words beside its code, shows the
// component's diagnosis, keeps the installed version and leaves no empty
// folder of the update's own behind.
TEST_F(HostUpdateRun, FailuresAreGivenInWordsAndLeaveNoEmptyFolder) {
  const std::wstring world = game + L"\\data\\world.pak";
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::string words;
  };
  // In this order: the last one stops the server.
  const Case cases[] = {
      {"a file that never verifies",
       [this] {
         std::wstring error;
         VexoManifest::SampleSetSummary summary;
         ASSERT_TRUE(VexoManifest::WriteSampleVersionSet(versions_, true, &summary, error));
       },
       "failed with error 738198003 (a downloaded file does not match its size and MD5: " + ToUtf8(world) + ")"},
      {"no server", [this] { server.Stop(); },
       "failed with error 264 (the version list cannot be downloaded: cannot reach the server"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(c.arrange());
    const ChildResult run = Update(std::wstring());
    EXPECT_EQ(1u, run.exitCode) << run.output;
    EXPECT_NE(std::string::npos, run.output.find(c.words)) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("  diagnosis: G:")) << run.output;
    EXPECT_NE(std::string::npos, run.output.find("  the game stays at version 1.0")) << run.output;
    EXPECT_EQ(L"1.0", Installed());
    const std::vector<std::wstring> empty = EmptyFolders(game);
    EXPECT_TRUE(empty.empty()) << ToUtf8(empty.empty() ? L"" : empty.front());
  }
}

TEST_F(HostUpdateRun, AFileThatCannotBeReplacedNamesItselfAndItsSystemError) {
  ASSERT_NO_FATAL_FAILURE(Publish({{L"1.1", {{L"data\\items.txt", "items 1.1"}}}}));
  const std::wstring items = game + L"\\data\\items.txt";
  // Held open without sharing its deletion: it cannot be moved aside.
  const Brisa::ScopedHandle held(CreateFileW(items.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                             FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(held.valid());
  const ChildResult run = Update(std::wstring());
  EXPECT_EQ(1u, run.exitCode) << run.output;
  EXPECT_NE(std::string::npos,
            run.output.find("failed with error 280 (an installed file cannot be replaced: " + ToUtf8(items) +
                            " (system error "))
      << run.output;
  EXPECT_EQ(L"1.0", Installed());
  EXPECT_TRUE(EmptyFolders(game).empty());
}

}  // namespace
