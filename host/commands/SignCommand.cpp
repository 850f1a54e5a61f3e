// "sign SERVER_DIR --key FILE [--valid-days N]": signs a server folder's
// version list in place (every file's SHA-256, the signing date and expiry,
// manifest.xml.sig beside it), for a folder published without a key or to
// renew a signature before it expires.
#include <windows.h>

#include <cstdio>
#include <cwchar>

#include "Command.h"
#include "HostOptions.h"
#include "PublishSigning.h"

namespace {

// Signs an already published server folder from the command line. RunSign reads the folder and
// options in whatever order they come, loads the private key from its file and hands both to
// VexoManifest, which does the signing. The key text stays in a local string that is wiped on
// success and on failure.
constexpr wchar_t kName[] = L"sign";
constexpr unsigned kMaxValidDays = 3650;

// Takes plain digits, so a sign, a space or an empty text fails. The four-character cap keeps the
// sum at 9999 or less, so it can't overflow before the range check. *days is written on success
// only.
bool ParseDays(const std::wstring& text, unsigned* days) {
  if (text.empty() || text.size() > 4) return false;
  unsigned value = 0;
  for (wchar_t c : text) {
    if (c < L'0' || c > L'9') return false;
    value = value * 10 + (c - L'0');
  }
  if (value == 0 || value > kMaxValidDays) return false;
  *days = value;
  return true;
}

int RunSign(const HostArgs& args) {
  std::wstring server, keyFile;
  unsigned days = VexoManifest::kDefaultValidDays;
  for (size_t i = 0; i < args.size(); ++i) {
    // As the last argument, --key has no value to take; it falls through to the "unknown option"
    // error.
    if (args[i] == L"--key" && i + 1 < args.size()) {
      keyFile = args[++i];
    } else if (args[i] == L"--valid-days" && i + 1 < args.size()) {
      if (!ParseDays(args[++i], &days))
        return UsageError(kName, L"--valid-days takes a whole number of days from 1 to %u, not \"%ls\"", kMaxValidDays,
                          args[i].c_str());
    } else if (server.empty() && !args[i].empty() && args[i][0] != L'-') {
      server = args[i];
    } else {
      return UsageError(kName, L"unknown option \"%ls\"", args[i].c_str());
    }
  }
  if (server.empty() || keyFile.empty()) return UsageError(kName, L"name the server folder and --key FILE");
  std::string privateKey;
  std::wstring error;
  if (!VexoManifest::ReadKeyFile(keyFile, privateKey, error) ||
      !VexoManifest::SignServerManifest(server, privateKey, days, error)) {
    // Reached when either call fails; a failed read skips the signing, and error holds the reason.
    SecureZeroMemory(&privateKey[0], privateKey.size());
    fwprintf(stderr, L"sign: %ls\n", error.c_str());
    return 1;
  }
  SecureZeroMemory(&privateKey[0], privateKey.size());
  fwprintf(stdout, L"sign: %ls\\manifest.xml signed for %u days (manifest.xml.sig beside it)\n", server.c_str(), days);
  return 0;
}

const HostCommand g_sign(kName,
                         L"sign SERVER_DIR --key FILE [--valid-days N]\n      signs the version list of a server "
                         L"folder with a publisher key (keygen), valid for N days (default 90)",
                         &RunSign);

}  // namespace
