// Demo step: the sample game updated by the module's update component and the
// version updater from a version server of its own on 127.0.0.1: 1.0 through
// 1.1 to 1.2 with the progress display, then an update to a version whose file
// never verifies, which fails and shows its tip from updateconfig.cfg.
#include <windows.h>

#include <cstdio>

#include "Command.h"
#include "DemoGame.h"
#include "DemoSummary.h"
#include "HttpServer.h"
#include "PublishSigning.h"
#include "Publish.h"
#include "TerminalText.h"
#include "UpdateCommand.h"
#include "UpdateSession.h"

namespace {

constexpr DWORD kRunTimeoutMs = 60000;

UpdateResult RunOnce(const CoreModule& module, const UpdateOptions& options) {
  TerminalUpdateSink sink;
  UpdateSession session(module, options, &sink);
  UpdateResult result;
  RunAndPrintUpdate(session, sink, kRunTimeoutMs, &result);
  return result;
}

int RunUpdateDemo(const HostArgs&) {
  const demo::DemoFolder folder(L"vexo_update_demo_");
  const std::wstring game = folder.path() + L"\\game";
  const std::wstring versions = folder.path() + L"\\versions";
  std::wstring error;
  VexoManifest::SampleSetSummary good;
  if (!folder.created() || !VexoManifest::WriteSampleGame(game, error) || !demo::WriteSampleConfig(game, &error) ||
      !VexoManifest::WriteSampleVersionSet(versions, false, &good, error) ||
      !VexoManifest::SignSampleSet(versions, game, folder.path() + L"\\keys", error)) {
    PrintTerminal(stdout, L"update demo: cannot write the sample: %ls\n", error.c_str());
    return 1;
  }
  VexoHttp::HttpServer server(versions);
  if (!server.Start()) {
    PrintTerminal(stdout, L"update demo: cannot start the version server\n");
    return 1;
  }
  CoreModule module;
  if (!module.loaded()) {
    PrintTerminal(stdout, L"update demo: cannot load VexoCore.dll (error %lu)\n", module.error());
    return 1;
  }
  UpdateOptions options;
  options.gameDir = game;
  options.server = VersionServer{L"127.0.0.1", server.Port()};

  PrintTerminal(stdout, L"sample game at version %ls in %ls; version server %ls with versions up to %ls\n",
                good.firstKey.c_str(), game.c_str(), server.BaseUrl().c_str(), good.lastGoodKey.c_str());
  PrintTerminal(stdout, L"the version lists are signed with the demo's publisher key; the game's launcher trusts it "
                        L"(config\\trustedkeys.txt)\n");
  PrintTerminal(stdout, L"first update (to the newest version):\n");
  const UpdateResult updated = RunOnce(module, options);
  const bool updatedOk = updated.outcome == UpdateOutcome::kSucceeded && updated.versionBefore == good.firstKey &&
                         updated.versionAfter == good.lastGoodKey;

  VexoManifest::SampleSetSummary broken;
  if (!VexoManifest::WriteSampleVersionSet(versions, true, &broken, error) ||
      !VexoManifest::SignSampleSet(versions, std::wstring(), folder.path() + L"\\keys", error)) {
    PrintTerminal(stdout, L"update demo: cannot publish the failing version: %ls\n", error.c_str());
    return 1;
  }
  PrintTerminal(stdout, L"second update (the server now lists version %ls, whose file never verifies):\n",
                broken.failingKey.c_str());
  const UpdateResult failed = RunOnce(module, options);
  const bool tipShown = failed.outcome == UpdateOutcome::kFailed && !failed.failure.tip.empty() &&
                        failed.versionAfter == good.lastGoodKey;

  if (!updatedOk || !tipShown) return 1;
  wchar_t phrase[200];
  _snwprintf(phrase, 199, L"updated %ls -> %ls (%u versions, %u files, signed list); a failed update showed its tip",
             updated.versionBefore.c_str(), updated.versionAfter.c_str(), static_cast<unsigned>(good.updateVersions),
             static_cast<unsigned>(good.updateFiles));
  phrase[199] = L'\0';
  DemoSummary::Add(phrase);
  return 0;
}

int RunUpdateDemoCommand(const HostArgs& args) {
  DemoSummary::Clear();
  const int result = RunUpdateDemo(args);
  PrintTerminal(stdout, L"%ls\n", DemoSummary::Line().c_str());
  return result;
}

const HostCommand g_demoUpdate(L"demo-update",
                               L"demo-update\n      the update demo: a sample game updated from a local version server",
                               &RunUpdateDemoCommand);
const HostDemoStep g_demoStep(200, L"game update", &RunUpdateDemo);

}  // namespace
