// The minimal host of examples/, built from the public headers alone, as a
// launcher developer runs it: its own process beside the module, updating
// the sample game from a version server on 127.0.0.1.
#include <gtest/gtest.h>

#include "DemoGame.h"
#include "HttpServer.h"
#include "Publish.h"
#include "TestFiles.h"

namespace {

// Runs minimal-host.exe as a child process and judges it by its exit code and captured output.
// SetUp writes the sample game and its configuration into a temporary folder; Serve writes a
// version set and starts the server over it. Update passes the game folder and the server's port,
// so Serve has to run first. The folder member comes first because the other paths are built from
// it, and so it is also destroyed last, after the server.
class MinimalHost : public ::testing::Test {
 protected:
  void SetUp() override {
    std::wstring error;
    ASSERT_TRUE(VexoManifest::WriteSampleGame(game, error)) << ToUtf8(error);
    ASSERT_TRUE(demo::WriteSampleConfig(game, &error)) << ToUtf8(error);
  }
  void Serve(bool failingVersion) {
    std::wstring error;
    VexoManifest::SampleSetSummary summary;
    ASSERT_TRUE(VexoManifest::WriteSampleVersionSet(versions, failingVersion, &summary, error)) << ToUtf8(error);
    ASSERT_TRUE(server.Start());
  }
  ChildResult Run(const std::wstring& arguments) {
    ChildOptions options;
    options.inheritInput = false;
    options.timeoutMs = 60000;
    options.outputFile = folder.Child(L"output.txt");
    // The file name is appended directly, so the directory must end with a separator. The program
    // path is quoted here; callers quote their own arguments, as Update does for the game folder.
    return RunChild(L"\"" + TestProgramDirectory() + L"minimal-host.exe\" " + arguments, options);
  }
  ChildResult Update() {
    return Run(L"\"" + game + L"\" 127.0.0.1 " + std::to_wstring(server.Port()));
  }
  std::string InstalledVersionFile() { return ReadFileBytes(game + L"\\mmog_data.xml"); }

  TempDirectory folder;
  const std::wstring game = folder.Child(L"game");
  const std::wstring versions = folder.Child(L"versions");
  VexoHttp::HttpServer server{versions};
};

TEST_F(MinimalHost, UpdatesTheSampleGameAndPrintsItsProgress) {
  Serve(false);
  const ChildResult run = Update();
  ASSERT_EQ(0u, run.exitCode) << run.output;
  EXPECT_NE(std::string::npos, run.output.find("%  ")) << run.output;
  EXPECT_NE(std::string::npos, run.output.find("minimal-host: the game is up to date")) << run.output;
  EXPECT_NE(std::string::npos, InstalledVersionFile().find("<Version>1.2</Version>"));
}

TEST_F(MinimalHost, AFailedUpdateExitsOneWithItsCodeAndTip) {
  Serve(true);
  const ChildResult run = Update();
  EXPECT_EQ(1u, run.exitCode) << run.output;
  // Both forms are the same number: 0x2C000000 is 738197504, and 0x1F3 adds 499.
  EXPECT_NE(std::string::npos, run.output.find("the update failed with error 738198003 (0x2C0001F3)")) << run.output;
  // The sample's tip for that code, in code page 936 in the record, printed as UTF-8.
  EXPECT_NE(std::string::npos, run.output.find("tip: \xE6\x96\x87\xE4\xBB\xB6\xE6\xA0\xA1\xE9\xAA\x8C\xE5\xA4\xB1\xE8\xB4\xA5"))
      << run.output;
}

TEST_F(MinimalHost, RefusesArgumentsItCannotUse) {
  // In turn: no arguments, no port, port 0, and a port above 65535. Exit code 2 keeps these apart
  // from a failed update, which exits with 1.
  for (const wchar_t* arguments : {L"", L"game 127.0.0.1", L"game 127.0.0.1 0", L"game 127.0.0.1 70000"}) {
    const ChildResult run = Run(arguments);
    EXPECT_EQ(2u, run.exitCode) << ToUtf8(arguments);
    EXPECT_NE(std::string::npos, run.output.find("usage: minimal-host.exe")) << ToUtf8(arguments);
  }
}

}  // namespace
