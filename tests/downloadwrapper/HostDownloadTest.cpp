// launcher-host.exe download, run as its own process against the local test
// server: its exit code, its output and the file it leaves.
#include <gtest/gtest.h>

#include <string>

#include "CoreModule.h"
#include "HttpServer.h"
#include "StandInFixture.h"

using StandInTest::PatternBytes;
using StandInTest::ReadBytes;
using StandInTest::TempFolder;
using VexoHttp::Fault;
using VexoHttp::HttpServer;

namespace {

class OwnedHandle {
 public:
  explicit OwnedHandle(HANDLE handle = nullptr) : m_handle(handle) {}
  ~OwnedHandle() { reset(); }
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;
  HANDLE get() const { return m_handle; }
  HANDLE* out() { return &m_handle; }
  void reset() {
    if (m_handle != nullptr && m_handle != INVALID_HANDLE_VALUE) CloseHandle(m_handle);
    m_handle = nullptr;
  }

 private:
  HANDLE m_handle;
};

struct HostRun {
  DWORD exitCode = 0xFFFFFFFF;
  std::string output;  // stdout and stderr together
};

// Runs launcher-host.exe with `arguments` in `directory`, collecting output.
HostRun RunHost(const std::wstring& arguments, const std::wstring& directory) {
  HostRun run;
  SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
  OwnedHandle readEnd, writeEnd;
  if (!CreatePipe(readEnd.out(), writeEnd.out(), &inherit, 0)) return run;
  SetHandleInformation(readEnd.get(), HANDLE_FLAG_INHERIT, 0);

  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nullptr;
  startup.hStdOutput = writeEnd.get();
  startup.hStdError = writeEnd.get();
  const std::wstring program = HostDirectory() + L"launcher-host.exe";
  std::wstring commandLine = L"\"" + program + L"\" " + arguments;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(program.c_str(), &commandLine[0], nullptr, nullptr, TRUE, 0, nullptr, directory.c_str(),
                      &startup, &process))
    return run;
  OwnedHandle processHandle(process.hProcess), threadHandle(process.hThread);
  writeEnd.reset();  // the child holds the only write end now: EOF when it exits

  char block[4096];
  DWORD read = 0;
  while (ReadFile(readEnd.get(), block, sizeof(block), &read, nullptr) && read > 0) run.output.append(block, read);
  WaitForSingleObject(processHandle.get(), 60000);
  GetExitCodeProcess(processHandle.get(), &run.exitCode);
  return run;
}

class HostDownload : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server.Start()); }
  HostRun Download(const std::string& path, const std::wstring& file) {
    return RunHost(L"download " + server.Url(path) + L" " + file, folder.path());
  }
  HttpServer server;
  TempFolder folder;
};

TEST_F(HostDownload, FetchesTheFileWithAProgressBar) {
  const std::string body = PatternBytes(500000, 11);
  server.AddRoute("/files/game.pak", body);
  const HostRun run = Download("/files/game.pak", L"game.pak");
  EXPECT_EQ(run.exitCode, 0u) << run.output;
  EXPECT_NE(run.output.find("100% 500000/500000 bytes"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("download: saved"), std::string::npos) << run.output;
  EXPECT_TRUE(ReadBytes(folder.Child(L"game.pak")) == body);
}

TEST_F(HostDownload, FailuresExitNonZero) {
  server.AddRoute("/files/broken.pak", PatternBytes(200000, 12));
  Fault drop;
  drop.dropAfterBytes = 30000;
  server.SetFault("/files/broken.pak", drop);

  HostRun run = Download("/files/missing.pak", L"missing.pak");
  EXPECT_EQ(run.exitCode, 1u) << run.output;
  EXPECT_NE(run.output.find("failed with code 404"), std::string::npos) << run.output;

  run = Download("/files/broken.pak", L"broken.pak");
  EXPECT_EQ(run.exitCode, 1u) << run.output;

  run = Download("/files/x.pak", L"..\\x.pak");
  EXPECT_EQ(run.exitCode, 1u) << run.output;
  EXPECT_NE(run.output.find("could not be started"), std::string::npos) << run.output;

  EXPECT_EQ(folder.ListNames(), L"");
  EXPECT_EQ(RunHost(L"download only-one-argument", folder.path()).exitCode, 2u);
}

}  // namespace
