// "publish": a game build becomes the next version of a version server's
// folder (the manifest, the version's files, both check lists), and
// "publish --check" reads such a folder back (VexoManifest::PublishVersion,
// CheckServerFolder).
#include <windows.h>

#include <cstdio>

#include "Command.h"
#include "HostOptions.h"
#include "PublishSigning.h"
#include "ServerFolder.h"

namespace {

// Turns one command line into either a publish or a read-back of a server folder. Run gathers the
// options, then hands over to RunCheck when --check was given and otherwise to RunPublish. Both
// make their folders absolute with FullPath, give the VexoManifest call a lambda that feeds a
// ProgressLine, and close that line with End before printing a result. The signature comes last in
// both: RunPublish signs the finished version if a key was named, while RunCheck adds signature
// problems to the list that holds the folder's other problems.
constexpr wchar_t kName[] = L"publish";

double MiB(unsigned long long bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

// One line, redrawn: files and MiB done, and the speed so far.
class ProgressLine {
 public:
  explicit ProgressLine(const wchar_t* phase) : m_phase(phase), m_started(GetTickCount()) {}
  void Show(const VexoManifest::PublishProgress& progress) {
    // Unsigned subtraction stays right when the tick counter wraps, as long as the run is shorter
    // than about 49 days.
    const DWORD elapsed = GetTickCount() - m_started;
    // Average since construction, not the current rate: 50 MiB done after 2000 ms gives 50 * 1000
    // / 2000 = 25 MiB/s. The zero test avoids dividing by zero within the first tick.
    const double speed = elapsed == 0 ? 0.0 : MiB(progress.bytesDone) * 1000.0 / elapsed;
    // The carriage return goes back to the line's start, and the trailing blanks cover leftovers
    // of a slightly longer earlier text.
    fwprintf(stdout, L"\r  %ls %u/%u files, %.1f/%.1f MiB, %.1f MiB/s   ", m_phase,
             static_cast<unsigned>(progress.filesDone), static_cast<unsigned>(progress.fileCount),
             MiB(progress.bytesDone), MiB(progress.byteCount), speed);
    fflush(stdout);
    m_shown = true;
  }
  // Ends the redrawn line so that the next message starts on its own; without any progress call it
  // prints nothing, which avoids a stray blank line.
  void End() {
    if (m_shown) fwprintf(stdout, L"\n");
  }

 private:
  const wchar_t* m_phase;
  DWORD m_started;
  bool m_shown = false;
};

// Makes a path absolute and drops trailing separators, so that callers can append "\\name" to it.
// On false, full is left untouched.
bool FullPath(const std::wstring& path, std::wstring& full) {
  wchar_t buffer[MAX_PATH];
  const DWORD length = GetFullPathNameW(path.c_str(), MAX_PATH, buffer, nullptr);
  // A result of MAX_PATH or more is the size the call would have needed; the buffer then holds no
  // usable path.
  if (length == 0 || length >= MAX_PATH) return false;
  // Three characters are kept so that a drive root such as "C:\" survives, while "C:\srv\" becomes
  // "C:\srv".
  full = buffer;
  while (full.size() > 3 && (full.back() == L'\\' || full.back() == L'/')) full.pop_back();
  return true;
}

// The signature, as a launcher trusting the given key checks it.
bool CheckSignature(const std::wstring& server, const std::wstring& keyFile, std::vector<std::wstring>& problems) {
  // Only the presence of the signature file is tested here; whether it holds is decided by
  // VerifyServerSignature below.
  const bool isSigned =
      GetFileAttributesW((server + L"\\" + VexoManifest::kSignatureFileName).c_str()) != INVALID_FILE_ATTRIBUTES;
  if (keyFile.empty()) {
    if (isSigned)
      fwprintf(stdout, L"publish: the folder is signed; give --key (the private or .pub key) to check the signature\n");
    // Without a key the signature has no say in the result: signed or not, the folder can still
    // pass the check.
    return true;
  }
  std::string key;
  std::wstring error;
  if (!VexoManifest::ReadKeyFile(keyFile, key, error)) {
    problems.push_back(error);
    return false;
  }
  const bool ok = VexoManifest::VerifyServerSignature(server, key, problems);
  // The key file may be the private one, so its text is wiped from memory once the verification is
  // over, whatever the outcome.
  SecureZeroMemory(&key[0], key.size());
  if (ok) fwprintf(stdout, L"publish: the signature holds for that key, and every file matches its SHA-256\n");
  return ok;
}

// Signs the folder just published; a folder signed before and published
// without a key keeps a signature that no longer holds, so say so.
bool SignPublished(const std::wstring& server, const std::wstring& keyFile, unsigned validDays) {
  if (keyFile.empty()) {
    if (GetFileAttributesW((server + L"\\" + VexoManifest::kSignatureFileName).c_str()) != INVALID_FILE_ATTRIBUTES)
      fwprintf(stdout, L"publish: warning: the folder was signed and its list changed: sign it again (publish --key "
                       L"or sign) or launchers that trust a key refuse it\n");
    return true;
  }
  std::string key;
  std::wstring error;
  // Signing is tried only if the key could be read; either failure leaves its reason in error, and
  // the wipe below runs in both cases.
  const bool ok = VexoManifest::ReadKeyFile(keyFile, key, error) &&
                  VexoManifest::SignServerManifest(server, key, validDays, error);
  SecureZeroMemory(&key[0], key.size());
  if (!ok) {
    fwprintf(stderr, L"publish: the version is published but not signed: %ls\n", error.c_str());
    // The publish is not undone here; RunPublish merely turns this into exit code 1, so the new
    // version stays in the folder without a fresh signature.
    return false;
  }
  fwprintf(stdout, L"publish: signed for %u days (manifest.xml.sig)\n", validDays);
  return true;
}

int RunCheck(const std::wstring& folder, const std::wstring& keyFile) {
  std::wstring server;
  if (!FullPath(folder, server) || !FolderExists(server))
    return UsageError(kName, L"the server folder \"%ls\" does not exist", folder.c_str());
  ProgressLine line(L"checking");
  VexoManifest::ServerCheckReport report;
  const bool ok = VexoManifest::CheckServerFolder(
      server, [&](const VexoManifest::PublishProgress& progress) { line.Show(progress); }, report);
  line.End();
  // Runs even if the folder check failed, so that one run lists both kinds of problem. It must
  // come before the loop below, because it appends to the same report.
  const bool signatureOk = CheckSignature(server, keyFile, report.problems);
  for (const std::wstring& problem : report.problems) fwprintf(stdout, L"  wrong: %ls\n", problem.c_str());
  if (ok && signatureOk) {
    fwprintf(stdout, L"publish: %ls is whole: %u version(s), %u file(s) checked\n", server.c_str(),
             static_cast<unsigned>(report.versions), static_cast<unsigned>(report.filesChecked));
    return 0;
  }
  fwprintf(stdout, L"publish: %ls has %u problem(s)\n", server.c_str(), static_cast<unsigned>(report.problems.size()));
  return 1;
}

int RunPublish(const VexoManifest::PublishRequest& given, const std::wstring& keyFile, unsigned validDays) {
  // Works on a copy: the copy gets the absolute paths, while given keeps the text as typed for the
  // error messages.
  VexoManifest::PublishRequest request = given;
  if (!FullPath(given.buildDir, request.buildDir) || !FolderExists(request.buildDir))
    return UsageError(kName, L"the build folder \"%ls\" does not exist", given.buildDir.c_str());
  // Unlike the build folder, the server folder is not required to exist at this point; only its
  // path must be usable.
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
  // An empty previousKey means there was no earlier version to compare with, so the change counts
  // are left out.
  if (summary.previousKey.empty())
    fwprintf(stdout, L"the first version");
  else
    fwprintf(stdout, L"against %ls %u changed, %u added, %u removed", summary.previousKey.c_str(),
             static_cast<unsigned>(summary.changed), static_cast<unsigned>(summary.added),
             static_cast<unsigned>(summary.removed));
  // The speed relates to the whole build, not to the stored bytes: 300 MiB in 3000 ms prints 100.0
  // MiB/s, however little was stored. A run of 0 ms prints 0.0.
  fwprintf(stdout, L" (%.1f MiB stored); %.1f s, %.1f MiB/s\n", MiB(summary.storedBytes), seconds,
           seconds > 0 ? MiB(summary.bytes) / seconds : 0.0);
  fwprintf(stdout, L"publish: check lists in %ls\\check\\%ls (game.lst, game_quoted.lst, each with its .md5)\n",
           request.serverDir.c_str(), request.versionKey.c_str());
  // Signing has to follow the publish, as the signature covers the list that was just changed.
  return SignPublished(request.serverDir, keyFile, validDays) ? 0 : 1;
}

int Run(const HostArgs& args) {
  HostOptions options(kName, args);
  VexoManifest::PublishRequest request;
  std::wstring check, keyFile, days;
  unsigned validDays = VexoManifest::kDefaultValidDays;
  while (options.More()) {
    if (options.Value(L"--key", &keyFile) || options.Value(L"--valid-days", &days)) continue;
    if (options.Value(L"--build", &request.buildDir) || options.Value(L"--version", &request.versionKey) ||
        options.Value(L"--into", &request.serverDir) || options.Value(L"--label", &request.label) ||
        options.Value(L"--product", &request.product) || options.Value(L"--check", &check))
      continue;
    return options.RejectUnknown();
  }
  if (!options.ok()) return 2;
  if (!days.empty()) {
    wchar_t* end = nullptr;
    // At most four characters and a leading digit keep out overflow, signs and blanks that wcstoul
    // would accept. If the text fails this test, end stays null, which the next line refuses: "90"
    // passes, "90d" stops at the d, and "36500" is never parsed.
    const unsigned long value = days.size() <= 4 && iswdigit(days[0]) ? wcstoul(days.c_str(), &end, 10) : 0;
    if (end == nullptr || *end != L'\0' || value == 0 || value > 3650)
      return UsageError(kName, L"--valid-days takes a whole number of days from 1 to 3650, not \"%ls\"", days.c_str());
    validDays = static_cast<unsigned>(value);
  }
  // A check folder selects the read-back before the publish options are required; mixing it with
  // --build, --version or --into is refused rather than guessed at.
  if (!check.empty()) {
    if (!request.buildDir.empty() || !request.versionKey.empty() || !request.serverDir.empty())
      return UsageError(kName, L"--check takes the server folder alone");
    return RunCheck(check, keyFile);
  }
  if (request.buildDir.empty()) return UsageError(kName, L"name the build with --build");
  if (request.versionKey.empty()) return UsageError(kName, L"name the version with --version");
  if (request.serverDir.empty()) return UsageError(kName, L"name the server folder with --into");
  return RunPublish(request, keyFile, validDays);
}

// The default of 90 days is plain text here, while Run takes kDefaultValidDays; a change of that
// constant needs a change of this text.
const HostCommand g_publish(
    kName,
    L"publish --build DIR --version V --into SERVER_DIR [--label TEXT] [--product NAME] [--key FILE]\n"
    L"        [--valid-days N]\n"
    L"      adds the build in DIR as version V to a version server's folder: its changed, added and removed\n"
    L"      files against the newest version, the manifest, and both check lists of V; with --key the list\n"
    L"      is signed with that publisher key (keygen), valid for N days (default 90)\n"
    L"  publish --check SERVER_DIR [--key FILE]\n"
    L"      reads a server folder back: every file, digest and check list, and with --key the signature;\n"
    L"      names what is wrong",
    &Run);

}  // namespace
