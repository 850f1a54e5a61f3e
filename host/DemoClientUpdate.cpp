// Demo step: the launcher updates its own files through the assistant. An
// installation of its own holds launcher version 1.0 and, in ClientBack, the
// files of version 2.0 (as the version updater leaves them). The launcher is
// run there with command 0x103: it restores the assistant from the backup,
// starts it and exits; the assistant waits for it, swaps the files in, removes
// the backup and starts the new launcher, which is shown running.
#include <windows.h>

#include <cstdio>

#include "Command.h"
#include "DemoGame.h"
#include "DemoSummary.h"
#include "LauncherInstall.h"
#include "LauncherWait.h"

namespace {

constexpr DWORD kRunTimeoutMs = 60000;

int RunDemo(const HostArgs&) {
  const demo::DemoFolder folder(L"vexo_selfupdate_");
  const demo::LauncherInstall install(folder.path() + L"\\Vexo Launcher");
  if (!folder.created() || !install.valid() ||
      !install.WriteCommonConfig("<client><assistant>VexoAssistant.exe</assistant></client>") ||
      !demo::WriteFileBytes(install.Path(L"launcher-version.txt"), "1.0") ||
      !demo::WriteFileBytes(install.Path(L"ClientBack\\launcher-version.txt"), "2.0") ||
      !demo::WriteFileBytes(install.Path(L"ClientBack\\ui\\launcher theme.dat"), std::string(4096, 't'))) {
    fwprintf(stdout, L"demo: cannot set up the launcher installation\n");
    return 1;
  }
  fwprintf(stdout, L"launcher 1.0 installed in %ls; version 2.0 waits in ClientBack (2 files)\n",
           install.folder().c_str());
  fflush(stdout);
  const DWORD launcherExit = install.RunLauncher(L"client-update", kRunTimeoutMs);
  const std::wstring assistant = install.Path(L"VexoAssistant.exe");
  const bool assistantDone = VexoTool::WaitForProcessesByPath(assistant, kRunTimeoutMs) != FALSE;
  // The new launcher the assistant started ends by itself (no command given).
  VexoTool::WaitForProcessesByPath(install.launcher(), kRunTimeoutMs);
  const std::string log = demo::ReadFileBytes(install.Path(L"VexoAssistant.log"));
  const size_t started = log.find("started the launcher again");
  const bool updated = demo::ReadFileBytes(install.Path(L"launcher-version.txt")) == "2.0" &&
                       !demo::ReadFileBytes(install.Path(L"ui\\launcher theme.dat")).empty() &&
                       GetFileAttributesW(install.Path(L"ClientBack").c_str()) == INVALID_FILE_ATTRIBUTES;
  if (launcherExit != 0 || !assistantDone || !updated || started == std::string::npos) {
    fwprintf(stdout, L"demo: the self-update did not complete (launcher exit %lu); assistant log:\n%hs\n",
             launcherExit, log.c_str());
    return 1;
  }
  const std::string output = demo::ReadFileBytes(install.Path(L"launcher-output.txt"));
  const std::string handOver = output.substr(0, output.find('\n'));
  fwprintf(stdout, L"%hs\n", handOver.c_str());
  const std::string line = log.substr(started, log.find('\n', started) - started);
  fwprintf(stdout, L"assistant: %hs\n", line.c_str());
  fwprintf(stdout, L"the launcher now runs version 2.0\n");
  DemoSummary::Add(L"the launcher updated itself 1.0 -> 2.0 through the assistant and started again");
  return 0;
}

const HostCommand g_demoClientUpdate(L"demo-selfupdate",
                                     L"demo-selfupdate\n      the launcher's self-update through the assistant",
                                     &RunDemo);
const HostDemoStep g_demoStep(300, L"launcher self-update through the assistant", &RunDemo);

}  // namespace
