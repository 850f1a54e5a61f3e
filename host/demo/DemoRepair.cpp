// Demo step: a launcher whose update cannot succeed hands its installation to
// the repair tool. An installation of its own (launchrepair\updatefail 1,
// damaged client files, the tool's check list named in repair.ini and served
// from 127.0.0.1) updates from a version server whose manifest is damaged
// (error 738197926, a repair code): the update component offers the repair,
// the launcher answers yes (--yes), starts repair.exe and exits; the tool
// waits for it, checks and fixes the installation with the game file fixer,
// and starts the launcher again.
#include <windows.h>

#include <cstdio>

#include "Command.h"
#include "DemoGame.h"
#include "DemoSummary.h"
#include "HttpServer.h"
#include "InstalledVersion.h"
#include "LauncherInstall.h"
#include "LauncherWait.h"
#include "ToolLog.h"

namespace {

constexpr DWORD kRunTimeoutMs = 60000;

std::vector<demo::GameFile> ClientFiles() {
  return {{L"client\\launcher.pak", std::string(200000, 'p') + "pak", false},
          {L"client\\ui skin.dat", std::string(30000, 's'), false},
          {L"client\\fonts.bin", std::string(5000, 'f'), true}};
}

int CountIntact(const demo::LauncherInstall& install, const std::vector<demo::GameFile>& files) {
  int intact = 0;
  for (const demo::GameFile& file : files)
    if (demo::ReadFileBytes(install.Path(file.path)) == file.content) ++intact;
  return intact;
}

int RunDemo(const HostArgs&) {
  VexoHttp::HttpServer server;
  const demo::DemoFolder folder(L"vexo_repair_");
  const demo::LauncherInstall install(folder.path() + L"\\Vexo Launcher");
  const std::vector<demo::GameFile> files = ClientFiles();
  std::wstring error;
  // The installation is the game the update is for: it names its version.
  if (!server.Start() || !folder.created() || !install.valid() || !demo::InstallFiles(install.folder(), files) ||
      !VexoManifest::WriteInstalledVersion(install.folder(), L"1.0", error) ||
      !install.WriteCommonConfig("<launchrepair><updatefail>1</updatefail></launchrepair>") ||
      !demo::WriteFileBytes(install.Path(L"config\\prompt.ini"),
                            "[738197926]\r\ntext=\"The update data is damaged. \"\r\n[115]\r\ntext=Run the repair tool?\r\n")) {
    fwprintf(stdout, L"demo: cannot set up the launcher installation\n");
    return 1;
  }
  // The tool's check list, with its files below the list's folder.
  const std::string list = demo::MakePipeList(files, L"Launcher", true);
  server.AddRoute("/client/client.lst", list, "text/plain");
  for (const demo::GameFile& file : files)
    server.AddRoute(demo::ServedPath("/client", L"Launcher\\" + file.path, true), file.content);
  const std::string settings = "[repair]\r\nlisturl=" + demo::Narrow(server.Url("/client/client.lst")) +
                               "\r\nlisthash=" + demo::Md5Hex(list) + "\r\n";
  // Damage: one file changed, one missing.
  if (!demo::WriteFileBytes(install.Path(L"repair.ini"), settings) ||
      !demo::WriteFileBytes(install.Path(L"client\\ui skin.dat"), "damaged") ||
      !DeleteFileW(install.Path(L"client\\launcher.pak").c_str())) {
    fwprintf(stdout, L"demo: cannot set up the launcher installation\n");
    return 1;
  }
  const int intactBefore = CountIntact(install, files);
  fwprintf(stdout, L"launcher installed in %ls: %d of %u client files intact\n", install.folder().c_str(),
           intactBefore, static_cast<unsigned>(files.size()));
  fflush(stdout);

  // The version server answers a manifest that cannot be read.
  server.AddRoute("/manifest.xml", "<not a manifest", "text/xml");
  const DWORD launcherExit = install.RunLauncher(
      L"update --game \"" + install.folder() + L"\" --server " + server.BaseUrl() + L" --yes", kRunTimeoutMs);
  const bool toolDone = VexoTool::WaitForProcessesByPath(install.Path(L"repair.exe"), kRunTimeoutMs) != FALSE;
  VexoTool::WaitForProcessesByPath(install.launcher(), kRunTimeoutMs);
  const std::string output = demo::ReadFileBytes(install.Path(L"launcher-output.txt"));
  const std::string log = demo::ReadFileBytes(install.Path(L"repair.log"));
  const int intactAfter = CountIntact(install, files);
  const bool restarted = log.find("started the launcher again") != std::string::npos;
  for (const char* needle : {"repair offer: ", "repair offer: answered", "update: the launcher handed over"}) {
    const std::string line = VexoTool::LogLineWith(output, needle);
    if (!line.empty()) fwprintf(stdout, L"%hs\n", line.c_str());
  }
  for (const char* needle : {"check: ", "fixed ", "started the launcher again"}) {
    const std::string line = VexoTool::LogLineWith(log, needle);
    if (!line.empty()) fwprintf(stdout, L"repair: %hs\n", line.c_str());
  }
  const bool offered = output.find("repair offer: answered yes") != std::string::npos;
  if (!offered || launcherExit == 0xFFFFFFFF || !toolDone || intactAfter != static_cast<int>(files.size()) || !restarted) {
    fwprintf(stdout, L"demo: the repair did not complete (launcher exit %lu); launcher output:\n%hs\nrepair log:\n%hs\n",
             launcherExit, output.c_str(), log.c_str());
    return 1;
  }
  wchar_t phrase[160];
  _snwprintf(phrase, 159, L"a failed update (738197926) offered the repair; the repair tool fixed %d client files", intactAfter - intactBefore);
  phrase[159] = L'\0';
  DemoSummary::Add(phrase);
  return 0;
}

const HostCommand g_demoRepair(L"demo-repair", L"demo-repair\n      the repair tool taking over from the launcher",
                               &RunDemo);
const HostDemoStep g_demoStep(310, L"repair tool after the repair offer", &RunDemo);

}  // namespace
