// BackgroundDownloader.exe against the sample version set on a local server:
// it stages the versions after the installed one, verified, into the
// version updater's staging folder, keeps a partial file when it is asked to
// leave, and the next run resumes it.
#include <gtest/gtest.h>

#include <shlobj.h>

#include <string>

#include "HttpServer.h"
#include "InstallJournal.h"
#include "InstalledVersion.h"
#include "MessagePump.h"
#include "Publish.h"
#include "PublishSigning.h"
#include "Staging.h"
#include "TestFiles.h"
#include "UnixLink.h"
#include "VersionManifest.h"
#include "update/BkgDownloaderControl.h"
#include "util/ProcessLaunch.h"

namespace {

// Gives each case its own game folder at version 1.0 and a local server offering the versions
// after it. The cases run the real program as a child process and judge it by its exit code, its
// output, the staged files and the server's request counts.
class BackgroundDownloaderProgram : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_temp.valid());
    m_game = m_temp / L"Game";
    std::wstring error;
    ASSERT_TRUE(VexoManifest::WriteSampleGame(m_game, error)) << ToUtf8(error);
    ASSERT_TRUE(VexoManifest::WriteSampleVersionSet(m_temp / L"server", false, &m_summary, error)) << ToUtf8(error);
    m_server = std::make_unique<VexoHttp::HttpServer>(m_temp / L"server");
    ASSERT_TRUE(m_server->Start());
    // The manifest is read from disk and not through the server, so the request counts still stand
    // at zero when a case starts its first run.
    const std::string manifest = ReadFileBytes(m_temp / L"server\\manifest.xml");
    ASSERT_TRUE(VexoManifest::ParseManifest(std::vector<BYTE>(manifest.begin(), manifest.end()), m_manifest, error));
    ASSERT_TRUE(VexoManifest::VersionsAfter(m_manifest, L"1.0", m_chain));
    ASSERT_EQ(m_chain.size(), 2u);
  }

  std::wstring CommandLine(const std::wstring& options) const {
    return L"\"" + TestProgramDirectory() + Brisa::kBkgDownloaderProgram + L"\" --game \"" + m_game +
           L"\" --server " + m_server->BaseUrl() + L" " + options;
  }

  // Only a case that launched through m_process has something to end here. A wait of 0 ms merely
  // asks whether the process still runs; the second wait lets it finish before the fixture's
  // members, the temporary folder among them, are destroyed.
  void TearDown() override {
    if (!m_process.process.valid()) return;
    if (WaitForSingleObject(m_process.process.get(), 0) == WAIT_TIMEOUT) TerminateProcess(m_process.process.get(), 9);
    WaitForSingleObject(m_process.process.get(), 5000);
  }

  // Runs it to its end; its output goes to a file (a pipe could be held open
  // by helper processes the system starts for it).
  ChildResult Run(const std::wstring& commandLine) const {
    ChildOptions options;
    options.workingDirectory = m_temp.path();
    options.timeoutMs = 30000;
    options.outputFile = m_temp / L"downloader_output.txt";
    ChildResult result = RunChild(commandLine, options);
    // Whatever RunChild put into output is replaced by the file's content, so the cases search and
    // print the program's own text.
    result.output = ReadFileBytes(options.outputFile);
    return result;
  }

  // Counts the entries of all later versions whose staged file passes verification. Equal to
  // m_summary.updateFiles means everything is staged; partial or wrong files do not count.
  size_t VerifiedStagedFiles() const {
    size_t verified = 0;
    for (const VexoManifest::Version* version : m_chain)
      for (const VexoManifest::FileEntry& entry : version->files)
        verified += VexoManifest::IsStagedFileVerified(m_game, version->key, entry) ? 1 : 0;
    return verified;
  }

  // Declared first and so destroyed last, after the server that serves from a folder inside it.
  TempDirectory m_temp;
  std::wstring m_game;
  VexoManifest::SampleSetSummary m_summary;
  std::unique_ptr<VexoHttp::HttpServer> m_server;
  VexoManifest::Manifest m_manifest;
  // Holds pointers to the versions found in m_manifest, so m_manifest must stay unchanged while a
  // case uses them.
  std::vector<const VexoManifest::Version*> m_chain;
  Brisa::LaunchedProcess m_process;  // one left running by a failed case is ended
};

// Reads the GUID from the user's application data, which lies outside the temporary folder and
// therefore outlives a case. A missing file or key gives an empty string through the default
// value.
std::wstring QosGuid() {
  wchar_t appData[MAX_PATH] = {};
  if (!SHGetSpecialFolderPathW(nullptr, appData, CSIDL_APPDATA, FALSE)) return std::wstring();
  wchar_t guid[128] = {};
  GetPrivateProfileStringW(L"QOS", L"GUID", L"", guid, 128,
                           (std::wstring(appData) + L"\\Corvane\\BrisaDL\\Common.ini").c_str());
  return guid;
}

TEST_F(BackgroundDownloaderProgram, StagesEveryLaterVersionVerifiedAndWritesTheQosGuid) {
  const ChildResult run = Run(CommandLine(L"--exit-when-done"));
  EXPECT_EQ(run.exitCode, 0u) << run.output;
  EXPECT_EQ(VerifiedStagedFiles(), m_summary.updateFiles) << run.output;
  EXPECT_EQ(m_server->RequestCount("/manifest.xml"), 1);
  EXPECT_FALSE(FileExistsAt(m_game + L"\\VexoUpdate\\1.0")) << "the installed version is not staged";
  const std::wstring guid = QosGuid();
  // A GUID in registry form has 38 characters: 32 hex digits, 4 hyphens and 2 braces.
  ASSERT_EQ(guid.size(), 38u) << ToUtf8(guid);
  EXPECT_EQ(guid.front(), L'{');

  // A second run finds everything staged and downloads nothing again.
  const int before = m_server->TotalRequests();
  const ChildResult again = Run(CommandLine(L"--exit-when-done"));
  EXPECT_EQ(again.exitCode, 0u) << again.output;
  // The manifest has to be fetched again to learn what is current; one more request than before
  // means that no file was.
  EXPECT_EQ(m_server->TotalRequests(), before + 1) << "only the manifest";
  EXPECT_EQ(QosGuid(), guid) << "the GUID is written once";
}

// With trusted keys the downloader takes the list only as the updater does:
// signed by a trusted key; a list signed by another key stages nothing.
TEST_F(BackgroundDownloaderProgram, StagesASignedListAndNothingOfAListAnotherKeySigned) {
  std::wstring error;
  ASSERT_TRUE(VexoManifest::SignSampleSet(m_temp / L"server", m_game, m_temp / L"keys", error)) << ToUtf8(error);
  // The empty game folder is what differs from the call above, besides the keys: the list on the
  // server gets another signature while the game keeps the trust set up before.
  ASSERT_TRUE(VexoManifest::SignSampleSet(m_temp / L"server", std::wstring(), m_temp / L"other-keys", error));
  ChildResult run = Run(CommandLine(L"--exit-when-done"));
  EXPECT_EQ(run.exitCode, 5u) << run.output;
  EXPECT_EQ(VerifiedStagedFiles(), 0u) << run.output;
  // The count of verified files would miss an unverified or partial one, so the version folder
  // itself must be absent too.
  EXPECT_FALSE(FileExistsAt(m_game + L"\\VexoUpdate\\1.1")) << run.output;

  // Signing with the first key folder again lets the same game accept the list, which ties the
  // refusal above to the signature.
  ASSERT_TRUE(VexoManifest::SignSampleSet(m_temp / L"server", m_game, m_temp / L"keys", error)) << ToUtf8(error);
  run = Run(CommandLine(L"--exit-when-done"));
  EXPECT_EQ(run.exitCode, 0u) << run.output;
  EXPECT_EQ(VerifiedStagedFiles(), m_summary.updateFiles) << run.output;
}

// An install cut short before the downloader starts: it rolls the install
// back before it stages anything, and says so.
TEST_F(BackgroundDownloaderProgram, AnInstallCutShortIsRolledBackBeforeAnythingIsStaged) {
  const VexoManifest::Version& first = *m_chain.front();
  const VexoManifest::FileEntry& entry = first.files.front();
  const std::wstring target = m_game + L"\\" + entry.path;
  // Empty when the entry has no installed file yet; the steps below then skip the backup, and the
  // rollback has to leave the target absent or empty again.
  const std::string installed = ReadFileBytes(target);
  const std::wstring staged = VexoManifest::StagedFilePath(m_game, first.key, entry.path);
  const std::wstring backup = VexoManifest::BackupFilePath(m_game, first.key, entry.path);
  ASSERT_TRUE(WriteFileBytes(staged, "the new file"));
  {
    // Repeats by hand the steps of an install: note the step in the journal, move the installed
    // file to the backup, move the staged file into place. The block closes the journal before the
    // downloader starts, with nothing having marked the install as finished.
    VexoManifest::InstallJournal journal;
    std::wstring error;
    ASSERT_TRUE(journal.Open(m_game, first.key, error)) << ToUtf8(error);
    ASSERT_TRUE(journal.Step(target, staged, installed.empty() ? std::wstring() : backup));
    if (!installed.empty()) {
      ASSERT_TRUE(VexoManifest::CreateParentFolders(backup));
      ASSERT_TRUE(MoveFileW(target.c_str(), backup.c_str()));
    }
    ASSERT_TRUE(VexoManifest::CreateParentFolders(target));
    ASSERT_TRUE(MoveFileW(staged.c_str(), target.c_str()));
  }  // the install ended here
  const ChildResult run = Run(CommandLine(L"--exit-when-done"));
  EXPECT_EQ(run.exitCode, 0u) << run.output;
  EXPECT_NE(run.output.find("was cut short; rolled back"), std::string::npos) << run.output;
  // Comparing the two positions proves the order: the rollback is reported before the staging
  // begins.
  EXPECT_LT(run.output.find("rolled back"), run.output.find("version(s) to stage")) << run.output;
  EXPECT_EQ(ReadFileBytes(target), installed);
  // A journal left behind would make a later run take the install for unfinished again.
  EXPECT_FALSE(FileExistsAt(VexoManifest::InstallJournalPath(m_game)));
  EXPECT_EQ(VerifiedStagedFiles(), m_summary.updateFiles) << run.output;
}

TEST_F(BackgroundDownloaderProgram, MirrorsAfterACommaServeWhatTheServerCannotAndAreNamed) {
  // Serves the same folder as the main server, so the two differ only in the faults set below.
  VexoHttp::HttpServer mirror(m_temp / L"server");
  ASSERT_TRUE(mirror.Start());
  VexoHttp::Fault busy;
  busy.status = 503;
  m_server->SetFault("/1.1/data/world.pak", busy);
  // The mirror, serving from then on, sends a later file wrong: the server has it right.
  VexoHttp::Fault corrupt;
  corrupt.corrupt = true;
  mirror.SetFault("/1.2/game.exe", corrupt);
  // Built here because CommandLine passes a single server address; the mirror follows it after a
  // comma.
  const std::wstring line = L"\"" + TestProgramDirectory() + Brisa::kBkgDownloaderProgram + L"\" --game \"" + m_game +
                            L"\" --server " + m_server->BaseUrl() + L"," + mirror.BaseUrl() + L" --exit-when-done";
  const ChildResult run = Run(line);
  EXPECT_EQ(run.exitCode, 0u) << run.output;
  EXPECT_EQ(VerifiedStagedFiles(), m_summary.updateFiles) << run.output;
  EXPECT_NE(std::string::npos, run.output.find("world.pak (")) << run.output;
  EXPECT_NE(std::string::npos, run.output.find("from the mirror " + ToUtf8(mirror.BaseUrl()))) << run.output;
  // The three counts trace the switching. The server answers 503 for world.pak, so the mirror is
  // asked once and delivers it. The mirror stays in use and is asked first for game.exe, but its
  // corrupt copy fails verification, so the server is asked once for that file.
  EXPECT_EQ(1, mirror.RequestCount("/1.1/data/world.pak"));
  EXPECT_EQ(1, mirror.RequestCount("/1.2/game.exe"));
  EXPECT_EQ(1, m_server->RequestCount("/1.2/game.exe"));
}

TEST_F(BackgroundDownloaderProgram, AskedToLeaveItKeepsThePartialFileAndTheNextRunResumesIt) {
  const VexoManifest::Version& first = *m_chain.front();
  const VexoManifest::FileEntry& slowFile = first.files.front();
  std::string servedPath = "/" + ToUtf8(first.key) + "/" + ToUtf8(slowFile.path);
  // Manifest paths use backslashes and request paths slashes: "data\world.pak" of version 1.1 is
  // served as "/1.1/data/world.pak".
  for (char& c : servedPath)
    if (c == '\\') c = '/';
  VexoHttp::Fault slow;  // about 1.5 s for the file
  // 256 bytes every 100 ms make the transfer slow enough to interrupt. The 4 chunks awaited below
  // take about 0.4 s, which leaves roughly a second of the file still to come.
  slow.chunkDelayMs = 100;
  slow.chunkSize = 256;
  m_server->SetFault(servedPath, slow);

  // Launching into the fixture's member lets TearDown end the process if an assertion leaves the
  // case early.
  Brisa::LaunchedProcess& process = m_process;
  const std::wstring commandLine = CommandLine(L"--log \"" + (m_temp / L"downloader.log") + L"\"");
  const std::wstring program = TestProgramDirectory() + Brisa::kBkgDownloaderProgram;
  ASSERT_TRUE(Brisa::LaunchProcess(program.c_str(), commandLine.c_str(), Brisa::ProcessLaunchOptions(), &process));
  // The downloader's partial file carries ".bkg" after the staged name, before the ending that
  // PartFilePath adds.
  const std::wstring part =
      VexoManifest::PartFilePath(VexoManifest::StagedFilePath(m_game, first.key, slowFile.path) + L".bkg");
  // Asked to leave once a few of its chunks have arrived.
  ASSERT_TRUE(PumpUntil(
      [&] {
        // All three must hold: the request has been made, the partial file exists, and at least
        // 1024 bytes of the body have been sent. Asking earlier could find nothing worth keeping.
        return m_server->RequestCount(servedPath) == 1 && FileExistsAt(part) &&
               m_server->BodyBytesSent(servedPath) >= 4 * static_cast<long long>(slow.chunkSize);
      },
      10000));

  wchar_t name[520] = {};
  wchar_t folder[MAX_PATH] = {};
  wcscpy(folder, TestProgramDirectory().c_str());
  // Drops the trailing backslash of the program directory, because the window name is made from
  // the folder without it.
  folder[wcslen(folder) - 1] = L'\0';
  ASSERT_TRUE(Brisa::detail::MakeBkgWindowName(folder, name, 520));
  HWND window = FindWindowW(L"static", name);
  ASSERT_NE(window, nullptr);
  const ULONGLONG asked = GetTickCount64();
  // Posting returns at once, so the time measured is what the downloader needs to notice the
  // message and leave.
  PostMessageW(window, Brisa::kBkgDownloaderExitMessage, 0, 0);
  ASSERT_EQ(WaitForSingleObject(process.process.get(), 5000), WAIT_OBJECT_0);
  EXPECT_LT(GetTickCount64() - asked, 1000u) << "leaves within a second";
  // Starts as 1 so that a failed query cannot pass for a clean exit.
  DWORD exitCode = 1;
  GetExitCodeProcess(process.process.get(), &exitCode);
  EXPECT_EQ(exitCode, 0u);
  EXPECT_TRUE(FileExistsAt(part)) << "what it had is kept: " << ReadFileBytes(m_temp / L"downloader.log");
  m_server->ClearFault(servedPath);
  // A partial file alone must not count as staged.
  EXPECT_EQ(VerifiedStagedFiles(), 0u);

  const ChildResult resumed = Run(CommandLine(L"--exit-when-done"));
  EXPECT_EQ(resumed.exitCode, 0u) << resumed.output;
  EXPECT_EQ(VerifiedStagedFiles(), m_summary.updateFiles);
  EXPECT_FALSE(FileExistsAt(part));
}

TEST_F(BackgroundDownloaderProgram, SecondInstanceAndBadArgumentsAreRefused) {
  const ChildResult usage = Run(L"\"" + TestProgramDirectory() + Brisa::kBkgDownloaderProgram + L"\" --game");
  EXPECT_EQ(usage.exitCode, 1u);
  // A speed limit is a whole number of bytes: nothing else is read as one.
  for (const wchar_t* value : {L"-1", L"99999999999999999999", L"1e9", L"", L" 5", L"0x10", L"+5", L"5k"}) {
    SCOPED_TRACE(ToUtf8(value));
    // The quotes let the empty value and the one with a leading blank arrive as arguments of their
    // own.
    const ChildResult bad = Run(CommandLine(L"--exit-when-done --max-bytes-per-second \"" + std::wstring(value) + L"\""));
    EXPECT_EQ(bad.exitCode, 1u) << bad.output;
    EXPECT_NE(bad.output.find("--max-bytes-per-second takes a whole number"), std::string::npos) << bad.output;
  }
  // The test holds the mutex in place of a first instance. It has to stay open for the whole run,
  // since the name vanishes with its last handle.
  HANDLE mutex = CreateMutexW(nullptr, FALSE, Brisa::kBkgDownloaderMutex);
  ASSERT_NE(mutex, nullptr);
  const ChildResult second = Run(CommandLine(L"--exit-when-done"));
  CloseHandle(mutex);
  EXPECT_EQ(second.exitCode, 2u);
  // Covers every run of this case: each refusal came before the first request, even for the
  // manifest.
  EXPECT_EQ(m_server->TotalRequests(), 0);
}

// Links in the staging folder: a part file that is a link is removed as a
// link and the file staged; a linked folder on the way refuses its entries
// (exit 4). Nothing outside the game folder changes.
TEST_F(BackgroundDownloaderProgram, StagesThroughNoLink) {
  const VexoManifest::Version& first = *m_chain.front();
  const VexoManifest::FileEntry* nested = nullptr;
  // Takes the first entry that lies in a subfolder, since the subfolder case needs a folder
  // between the version folder and the file.
  for (const VexoManifest::FileEntry& entry : first.files)
    if (nested == nullptr && entry.path.find(L'\\') != std::wstring::npos) nested = &entry;
  ASSERT_NE(nested, nullptr);
  const std::wstring versionFolder = L"VexoUpdate\\" + first.key;
  // For "data\world.pak" in version 1.1 this is "VexoUpdate\1.1\data".
  const std::wstring subfolder = versionFolder + L"\\" + nested->path.substr(0, nested->path.find(L'\\'));
  // The cases go from the outermost folder inwards. The part file comes last because its run
  // succeeds and stages the files for real.
  struct Case {
    const char* name;
    std::wstring link;   // below the game folder
    bool toCanary;       // else to a folder outside
    DWORD exitCode;
  } cases[] = {
      {"staging folder", L"VexoUpdate", false, 4},
      {"version folder", versionFolder, false, 4},
      {"subfolder", subfolder, false, 4},
      {"part file", versionFolder + L"\\" + nested->path + L".bkg.vexopart", true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDirectory outside;
    const std::wstring canary = outside.Write(L"canary.txt", "canary");
    const std::wstring folder = outside / L"folder";
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    // Creates real folders above the link, so that the link under test is the only one on the
    // path.
    ASSERT_TRUE(VexoManifest::CreateParentFolders(m_game + L"\\" + c.link));
    const std::string before = FolderSnapshot(outside.path());
    {
      // The link lasts only for this block; the next case needs a real folder where this one had a
      // link.
      UnixLink link(c.toCanary ? canary : folder, m_game + L"\\" + c.link);
      ASSERT_TRUE(link.valid());
      const ChildResult run = Run(CommandLine(L"--exit-when-done"));
      EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
      if (c.exitCode != 0) EXPECT_NE(run.output.find("is a link"), std::string::npos) << run.output;
    }
    // Compares the outside folder with its state before the link was made, so a write, a deletion
    // or a new file reached through the link would show.
    EXPECT_EQ(FolderSnapshot(outside.path()), before);
    // Removing the linked part file is not enough: the entry must end up staged as a verified
    // file.
    if (c.exitCode == 0) EXPECT_TRUE(VexoManifest::IsStagedFileVerified(m_game, first.key, *nested));
  }
}

}  // namespace
