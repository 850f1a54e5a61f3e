// Demo step: the launcher updates its own files through the assistant. An
// installation of its own is at version 1.0; the version server on
// 127.0.0.1 offers 2.0, whose files are the launcher's own. The launcher runs
// the update: the version updater leaves the new files in ClientBack and asks
// for the self-update, the update component starts the assistant and ends the
// launcher's message loop; the assistant waits for the launcher to end, swaps
// the files in, removes ClientBack and starts the new launcher.
#include <windows.h>

#include <cstdio>

#include "Command.h"
#include "DemoGame.h"
#include "DemoSummary.h"
#include "HttpServer.h"
#include "InstalledVersion.h"
#include "LauncherInstall.h"
#include "LauncherSample.h"
#include "LauncherWait.h"
#include "ToolLog.h"

namespace {

constexpr DWORD kRunTimeoutMs = 60000;

int RunDemo(const HostArgs&) {
  const demo::DemoFolder folder(L"vexo_selfupdate_");
  const std::wstring serverRoot = folder.path() + L"\\www";
  const demo::LauncherInstall install(folder.path() + L"\\Vexo Launcher");
  std::wstring error;
  if (!folder.created() || !install.valid() ||
      !install.WriteCommonConfig("<client><assistant>VexoAssistant.exe</assistant></client>") ||
      !demo::WriteFileBytes(install.Path(L"launcher-version.txt"), "1.0") ||
      !VexoManifest::WriteInstalledVersion(install.folder(), L"1.0", error) ||
      !demo::PublishLauncherSelfUpdate(serverRoot, &error)) {
    fwprintf(stdout, L"demo: cannot set up the launcher installation %ls\n", error.c_str());
    return 1;
  }
  VexoHttp::HttpServer server(serverRoot);
  if (!server.Start()) {
    fwprintf(stdout, L"demo: cannot start the local HTTP server\n");
    return 1;
  }
  fwprintf(stdout, L"launcher 1.0 installed in %ls; version 2.0 (2 launcher files) served from %ls\n",
           install.folder().c_str(), server.BaseUrl().c_str());
  fflush(stdout);
  const DWORD launcherExit =
      install.RunLauncher(L"update --game \"" + install.folder() + L"\" --server " + server.BaseUrl(), kRunTimeoutMs);
  const std::wstring assistant = install.Path(L"VexoAssistant.exe");
  const bool assistantDone = VexoTool::WaitForProcessesByPath(assistant, kRunTimeoutMs) != FALSE;
  // The new launcher the assistant started ends by itself (no command given).
  VexoTool::WaitForProcessesByPath(install.launcher(), kRunTimeoutMs);
  const std::string output = demo::ReadFileBytes(install.Path(L"launcher-output.txt"));
  const std::string log = demo::ReadFileBytes(install.Path(L"VexoAssistant.log"));
  const size_t started = log.find("started the launcher again");
  const bool updated = demo::ReadFileBytes(install.Path(L"launcher-version.txt")) == "2.0" &&
                       !demo::ReadFileBytes(install.Path(L"ui\\launcher theme.dat")).empty() &&
                       GetFileAttributesW(install.Path(L"ClientBack").c_str()) == INVALID_FILE_ATTRIBUTES;
  const size_t handOver = output.find("update: the launcher handed over");
  if (launcherExit == 0xFFFFFFFF || !assistantDone || !updated || started == std::string::npos ||
      handOver == std::string::npos) {
    fwprintf(stdout, L"demo: the self-update did not complete (launcher exit %lu); launcher output:\n%hs\n"
                     L"assistant log:\n%hs\n",
             launcherExit, output.c_str(), log.c_str());
    return 1;
  }
  fwprintf(stdout, L"%hs\n", VexoTool::LogLineWith(output, "update: the launcher handed over").c_str());
  for (const char* needle : {"the launcher has ended", "client file(s) replaced", "started the launcher again"})
    fwprintf(stdout, L"assistant: %hs\n", VexoTool::LogLineWith(log, needle).c_str());
  fwprintf(stdout, L"the launcher now runs version 2.0\n");
  DemoSummary::Add(L"the launcher updated itself 1.0 -> 2.0 through the assistant and started again");
  return 0;
}

const HostCommand g_demoClientUpdate(L"demo-selfupdate",
                                     L"demo-selfupdate\n      the launcher's self-update through the assistant",
                                     &RunDemo);
const HostDemoStep g_demoStep(300, L"launcher self-update through the assistant", &RunDemo);

}  // namespace
