// "install --server URL --game DIR [--version V]": installs a published
// version into an empty or missing folder, as a launcher does for a new
// player (VexoHost::InstallFreshGame); a folder that holds the server's game
// already is updated instead, as "update" does.
#include <windows.h>

#include <atomic>
#include <cstdio>

#include "Command.h"
#include "CoreModule.h"
#include "FreshInstall.h"
#include "HostOptions.h"
#include "InterruptedInstall.h"
#include "LauncherModuleHost.h"
#include "TerminalText.h"
#include "UpdateCommand.h"

namespace {

constexpr wchar_t kName[] = L"install";
// Ten minutes, the limit handed to RunAndPrintUpdate when an existing game is updated instead.
constexpr DWORD kUpdateTimeoutMs = 600 * 1000;
constexpr DWORD kProgressEveryMs = 250;

// Set by the console handler, which Windows runs on a thread of its own, hence atomic. The
// installer sees it through request.stop.
std::atomic<bool> g_stop{false};

// Returning TRUE marks the event as handled, so Ctrl+C does not end the process on the spot; the
// installer can stop by itself and Report can say how to go on.
BOOL WINAPI OnConsoleControl(DWORD) {
  g_stop = true;
  return TRUE;
}

double MiB(unsigned long long bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

// Files and MiB done, the speed so far, the file on the way.
class InstallProgressLine {
 public:
  void Show(const VexoHost::FreshInstallProgress& progress) {
    const DWORD now = GetTickCount();
    // The first call and the one with all files done are always drawn; others wait until 250 ms
    // have passed since the last drawing. With m_last at 1000, a call at 1200 is dropped and one
    // at 1250 is drawn. The unsigned subtraction stays right when the tick count wraps around.
    if (m_shown && now - m_last < kProgressEveryMs && progress.filesDone != progress.fileCount) return;
    m_last = now;
    m_shown = true;
    const DWORD elapsed = now - m_started;
    // The carriage return redraws the same line, and the trailing blanks cover leftovers of a
    // slightly longer one. The speed is an average since the start: 10 MiB after 4000 ms gives 10
    // * 1000 / 4000 = 2.5 MiB/s. Zero elapsed time shows 0.0 instead of dividing by it.
    PrintTerminal(stdout, L"\r  downloading %u/%u files, %.1f/%.1f MiB, %.1f MiB/s   ",
                  static_cast<unsigned>(progress.filesDone), static_cast<unsigned>(progress.fileCount),
                  MiB(progress.bytesDone), MiB(progress.byteCount),
                  elapsed == 0 ? 0.0 : MiB(progress.bytesDone) * 1000.0 / elapsed);
  }
  void End() {
    // Without a drawn line there is nothing to finish, so no empty line appears.
    if (m_shown) PrintTerminal(stdout, L"\n");
  }

 private:
  // The clock starts when the object is built, so it has to be created right before the install
  // for the speed to mean anything.
  DWORD m_started = GetTickCount();
  DWORD m_last = 0;
  bool m_shown = false;
};

// The session uses the module and the sink, so both are declared before it and destroyed after it.
int UpdateInstead(const std::wstring& gameDir, const VersionServer& server) {
  CoreModule module;
  if (!module.loaded()) {
    fwprintf(stderr, L"install: cannot load VexoCore.dll (error %lu)\n", module.error());
    return 1;
  }
  UpdateOptions options;
  options.gameDir = gameDir;
  options.server = server;
  TerminalUpdateSink sink;
  UpdateSession session(module, options, &sink);
  return RunAndPrintUpdate(session, sink, kUpdateTimeoutMs);
}

// Turns the outcome into a message and the exit code, 0 only for kInstalled. RunInstall handles
// kIsThatGame itself and must not pass it here, since the default branch would call it a failure.
int Report(const VexoHost::FreshInstallResult& result, const std::wstring& gameDir) {
  using Outcome = VexoHost::FreshInstallOutcome;
  switch (result.outcome) {
    case Outcome::kInstalled:
      PrintTerminal(stdout, L"install: installed %ls %ls into %ls: %u files, %.1f MiB%ls", result.product.c_str(),
                    result.versionKey.c_str(), gameDir.c_str(), static_cast<unsigned>(result.files),
                    MiB(result.bytes), result.mirrorNote.c_str());
      // Completes the line begun above, which is why the newline is printed separately.
      if (result.alreadyStaged != 0)
        PrintTerminal(stdout, L" (%u file(s) were there from an earlier run, %.1f MiB downloaded now)",
                      static_cast<unsigned>(result.alreadyStaged), MiB(result.downloadedBytes));
      PrintTerminal(stdout, L"\n");
      return 0;
    case Outcome::kStopped:
      PrintTerminal(stdout, L"install: stopped; nothing is installed yet, and running it again goes on from here\n");
      return 1;
    case Outcome::kRefused:
      PrintTerminal(stderr, L"install: refused: %ls\n", result.error.c_str());
      return 1;
    default:
      PrintTerminal(stderr, L"install: failed, nothing is installed (running it again goes on from here): %ls\n",
                    result.error.c_str());
      return 1;
  }
}

int RunInstall(const HostArgs& args) {
  HostOptions options(kName, args);
  std::wstring server, game, version, trust;
  while (options.More()) {
    if (options.Value(L"--server", &server) || options.Value(L"--game", &game) ||
        options.Value(L"--version", &version) || options.Value(L"--trust", &trust))
      continue;
    return options.RejectUnknown();
  }
  if (!options.ok()) return 2;
  if (server.empty() || game.empty()) return UsageError(kName, L"--server and --game are required");
  VersionServer parsed;
  std::wstring reason;
  // The installer receives the address as typed; the parsed form serves only UpdateInstead.
  // Parsing it here turns down a malformed address before the game folder is touched.
  if (!ParseVersionServer(server, &parsed, &reason))
    return UsageError(kName, L"--server \"%ls\": %ls", server.c_str(), reason.c_str());
  wchar_t full[MAX_PATH];
  const DWORD length = GetFullPathNameW(game.c_str(), MAX_PATH, full, nullptr);
  // GetFullPathNameW returns 0 on failure and the needed size when the buffer is too small, so a
  // length of MAX_PATH or more means that full holds no usable path.
  if (length == 0 || length >= MAX_PATH) return UsageError(kName, L"the folder \"%ls\" cannot be used", game.c_str());

  VexoHost::FreshInstallRequest request;
  request.servers = server;
  request.gameDir = full;
  // Has to come before InstallFreshGame, so that the folder is judged after an interrupted install
  // has been dealt with.
  if (!VexoHost::RecoverInterruptedInstallFor(kName, request.gameDir)) return 1;
  request.versionKey = version;
  request.trustedKeysFile = trust;
  request.stop = &g_stop;
  SetConsoleCtrlHandler(&OnConsoleControl, TRUE);
  InstallProgressLine line;
  const VexoHost::FreshInstallResult result =
      VexoHost::InstallFreshGame(request, [&](const VexoHost::FreshInstallProgress& progress) { line.Show(progress); });
  line.End();
  if (!result.signatureChecked && result.outcome == VexoHost::FreshInstallOutcome::kInstalled)
    PrintTerminal(stdout, L"install: warning: no trusted key is configured (--trust); the version list was not "
                          L"checked for the publisher's signature\n");
  // Only a folder that already holds this server's game goes on below; every other outcome ends
  // here.
  if (result.outcome != VexoHost::FreshInstallOutcome::kIsThatGame) return Report(result, request.gameDir);
  // An update can only reach the newest version, so a different --version is refused rather than
  // ignored. If the newest is 1.3, asking for 1.2 ends here, while 1.3 or no version goes on to
  // the update. Case does not matter.
  if (!version.empty() && _wcsicmp(version.c_str(), result.newestKey.c_str()) != 0) {
    PrintTerminal(stderr, L"install: refused: %ls holds version %ls of this game; an update goes to the newest "
                          L"version (%ls), not to %ls\n",
                  request.gameDir.c_str(), result.versionKey.c_str(), result.newestKey.c_str(), version.c_str());
    return 1;
  }
  PrintTerminal(stdout, L"install: %ls holds version %ls of %ls already; updating it\n", request.gameDir.c_str(),
                result.versionKey.c_str(), result.product.c_str());
  return UpdateInstead(request.gameDir, parsed);
}

const HostCommand g_install(kName,
                            L"install --server URL --game DIR [--version V] [--trust KEYS]\n"
                            L"      installs version V (default: the newest) from the version server at URL\n"
                            L"      (http://host:port) into the empty or missing folder DIR; a folder holding that\n"
                            L"      game already is updated instead; KEYS (trustedkeys.txt lines): the list must be\n"
                            L"      signed by one of them, and the game keeps them for its updates",
                            &RunInstall);

}  // namespace
