// A host in a folder of its own, run as a child process: with only Brisa.ini
// beside it the stand-in factory serves its own and the module's components;
// with no factory at all, logging and intervals fail quietly.
#include <gtest/gtest.h>

#include <string>

#include "CoreModule.h"
#include "TempFolder.h"

namespace {

struct ChildResult {
  DWORD exitCode = 0xFFFFFFFF;
  DWORD processId = 0;
  std::string output;
};

// Runs "<folder>\runtime-probe.exe <mode>" there and collects its output.
ChildResult RunProbe(const TempFolder& folder, const wchar_t* mode) {
  ChildResult result;
  SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return result;
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup = {sizeof(startup)};
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = writeEnd;
  startup.hStdError = writeEnd;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  const std::wstring program = folder / L"runtime-probe.exe";
  std::wstring commandLine = L"\"" + program + L"\" " + mode;
  PROCESS_INFORMATION process = {};
  const BOOL started = CreateProcessW(program.c_str(), &commandLine[0], nullptr, nullptr, TRUE, 0, nullptr,
                                      folder.path().c_str(), &startup, &process);
  CloseHandle(writeEnd);
  if (started) {
    result.processId = process.dwProcessId;
    char buffer[512];
    DWORD read = 0;
    while (ReadFile(readEnd, buffer, sizeof(buffer), &read, nullptr) && read > 0) result.output.append(buffer, read);
    WaitForSingleObject(process.hProcess, 60000);
    GetExitCodeProcess(process.hProcess, &result.exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  CloseHandle(readEnd);
  return result;
}

bool CopyBeside(const TempFolder& folder, const wchar_t* name) {
  return CopyFileW((HostDirectory() + name).c_str(), (folder / name).c_str(), FALSE) != FALSE;
}

TEST(HostProbe, OnlyBrisaIniBesideTheHostIsEnough) {
  TempFolder folder;
  for (const wchar_t* name : {L"runtime-probe.exe", L"BrisaFact.dll", L"VexoCore.dll", L"Brisa.ini"})
    ASSERT_TRUE(CopyBeside(folder, name)) << "copy";
  const ChildResult result = RunProbe(folder, L"host");
  EXPECT_EQ(result.exitCode, 0u) << result.output;

  unsigned long threadId = 0;
  const size_t at = result.output.find("thread ");
  ASSERT_NE(at, std::string::npos) << result.output;
  sscanf(result.output.c_str() + at, "thread %lu", &threadId);
  const std::string log =
      ReadTextFile(folder / (L"log\\runtime-probe_" + std::to_wstring(result.processId) + L".log"));
  EXPECT_NE(log.find("TRACE [probe] written by the host"), std::string::npos) << log;
  const std::string stamped = "TRACE [P" + std::to_string(result.processId) + "][T" + std::to_string(threadId) +
                              "][T][probe] through the log helper 100%";
  EXPECT_NE(log.find(stamped), std::string::npos) << log;
}

TEST(HostProbe, WithoutAFactoryLogAndIntervalFailQuietly) {
  TempFolder folder;
  ASSERT_TRUE(CopyBeside(folder, L"runtime-probe.exe"));
  const ChildResult result = RunProbe(folder, L"alone");
  EXPECT_EQ(result.exitCode, 0u) << result.output;
  EXPECT_FALSE(FileExists(folder / L"log")) << "nothing may be written";
}

}  // namespace
