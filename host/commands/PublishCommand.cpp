// "publish": a game build becomes the next version of a version server's
// folder (the manifest, the version's files, both check lists), and
// "publish --check" reads such a folder back (VexoManifest::PublishVersion,
// CheckServerFolder).
#include <windows.h>

#include <cstdio>

#include "Command.h"
#include "HostOptions.h"
#include "ServerFolder.h"

namespace {

constexpr wchar_t kName[] = L"publish";

double MiB(unsigned long long bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

// One line, redrawn: files and MiB done, and the speed so far.
class ProgressLine {
 public:
  explicit ProgressLine(const wchar_t* phase) : m_phase(phase), m_started(GetTickCount()) {}
  void Show(const VexoManifest::PublishProgress& progress) {
    const DWORD elapsed = GetTickCount() - m_started;
    const double speed = elapsed == 0 ? 0.0 : MiB(progress.bytesDone) * 1000.0 / elapsed;
    fwprintf(stdout, L"\r  %ls %u/%u files, %.1f/%.1f MiB, %.1f MiB/s   ", m_phase,
             static_cast<unsigned>(progress.filesDone), static_cast<unsigned>(progress.fileCount),
             MiB(progress.bytesDone), MiB(progress.byteCount), speed);
    fflush(stdout);
    m_shown = true;
  }
  void End() {
    if (m_shown) fwprintf(stdout, L"\n");
  }

 private:
  const wchar_t* m_phase;
  DWORD m_started;
  bool m_shown = false;
};

bool FullPath(const std::wstring& path, std::wstring& full) {
  wchar_t buffer[MAX_PATH];
  const DWORD length = GetFullPathNameW(path.c_str(), MAX_PATH, buffer, nullptr);
  if (length == 0 || length >= MAX_PATH) return false;
  full = buffer;
  while (full.size() > 3 && (full.back() == L'\\' || full.back() == L'/')) full.pop_back();
  return true;
}

int RunCheck(const std::wstring& folder) {
  std::wstring server;
  if (!FullPath(folder, server) || !FolderExists(server))
    return UsageError(kName, L"the server folder \"%ls\" does not exist", folder.c_str());
  ProgressLine line(L"checking");
  VexoManifest::ServerCheckReport report;
  const bool ok = VexoManifest::CheckServerFolder(
      server, [&](const VexoManifest::PublishProgress& progress) { line.Show(progress); }, report);
  line.End();
  for (const std::wstring& problem : report.problems) fwprintf(stdout, L"  wrong: %ls\n", problem.c_str());
  if (ok) {
    fwprintf(stdout, L"publish: %ls is whole: %u version(s), %u file(s) checked\n", server.c_str(),
             static_cast<unsigned>(report.versions), static_cast<unsigned>(report.filesChecked));
    return 0;
  }
  fwprintf(stdout, L"publish: %ls has %u problem(s)\n", server.c_str(), static_cast<unsigned>(report.problems.size()));
  return 1;
}

int RunPublish(const VexoManifest::PublishRequest& given) {
  VexoManifest::PublishRequest request = given;
  if (!FullPath(given.buildDir, request.buildDir) || !FolderExists(request.buildDir))
    return UsageError(kName, L"the build folder \"%ls\" does not exist", given.buildDir.c_str());
  if (!FullPath(given.serverDir, request.serverDir))
    return UsageError(kName, L"the server folder \"%ls\" cannot be used", given.serverDir.c_str());
  ProgressLine line(L"hashing");
  VexoManifest::PublishSummary summary;
  std::wstring error;
  const bool ok = VexoManifest::PublishVersion(
      request, [&](const VexoManifest::PublishProgress& progress) { line.Show(progress); }, summary, error);
  line.End();
  if (!ok) {
    fwprintf(stderr, L"publish: refused, nothing was changed: %ls\n", error.c_str());
    return 1;
  }
  const double seconds = summary.milliseconds / 1000.0;
  fwprintf(stdout, L"publish: version %ls: %u files, %.1f MiB; ", request.versionKey.c_str(),
           static_cast<unsigned>(summary.files), MiB(summary.bytes));
  if (summary.previousKey.empty())
    fwprintf(stdout, L"the first version");
  else
    fwprintf(stdout, L"against %ls %u changed, %u added, %u removed", summary.previousKey.c_str(),
             static_cast<unsigned>(summary.changed), static_cast<unsigned>(summary.added),
             static_cast<unsigned>(summary.removed));
  fwprintf(stdout, L" (%.1f MiB stored); %.1f s, %.1f MiB/s\n", MiB(summary.storedBytes), seconds,
           seconds > 0 ? MiB(summary.bytes) / seconds : 0.0);
  fwprintf(stdout, L"publish: check lists in %ls\\check\\%ls (game.lst, game_quoted.lst, each with its .md5)\n",
           request.serverDir.c_str(), request.versionKey.c_str());
  return 0;
}

int Run(const HostArgs& args) {
  HostOptions options(kName, args);
  VexoManifest::PublishRequest request;
  std::wstring check;
  while (options.More()) {
    if (options.Value(L"--build", &request.buildDir) || options.Value(L"--version", &request.versionKey) ||
        options.Value(L"--into", &request.serverDir) || options.Value(L"--label", &request.label) ||
        options.Value(L"--product", &request.product) || options.Value(L"--check", &check))
      continue;
    return options.RejectUnknown();
  }
  if (!options.ok()) return 2;
  if (!check.empty()) {
    if (!request.buildDir.empty() || !request.versionKey.empty() || !request.serverDir.empty())
      return UsageError(kName, L"--check takes the server folder alone");
    return RunCheck(check);
  }
  if (request.buildDir.empty()) return UsageError(kName, L"name the build with --build");
  if (request.versionKey.empty()) return UsageError(kName, L"name the version with --version");
  if (request.serverDir.empty()) return UsageError(kName, L"name the server folder with --into");
  return RunPublish(request);
}

const HostCommand g_publish(
    kName,
    L"publish --build DIR --version V --into SERVER_DIR [--label TEXT] [--product NAME]\n"
    L"      adds the build in DIR as version V to a version server's folder: its changed, added and removed\n"
    L"      files against the newest version, the manifest, and both check lists of V\n"
    L"  publish --check SERVER_DIR\n"
    L"      reads a server folder back: every file, digest and check list; names what is wrong",
    &Run);

}  // namespace
