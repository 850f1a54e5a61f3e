// "keygen --out FILE": a new publisher key pair for signing version lists.
// The private key goes to FILE (never replacing one that exists), the public
// key to FILE.pub: the line a launcher's config\trustedkeys.txt holds.
#include <windows.h>

#include <cstdio>

#include "Command.h"
#include "HostOptions.h"
#include "PublishSigning.h"

namespace {

constexpr wchar_t kName[] = L"keygen";

int RunKeygen(const HostArgs& args) {
  if (args.size() != 2 || args[0] != L"--out" || args[1].empty() || args[1][0] == L'-')
    return UsageError(kName, L"name the private key file to write: keygen --out FILE");
  wchar_t full[MAX_PATH];
  const DWORD length = GetFullPathNameW(args[1].c_str(), MAX_PATH, full, nullptr);
  if (length == 0 || length + 4 >= MAX_PATH) return UsageError(kName, L"the file \"%ls\" cannot be used", args[1].c_str());
  const std::wstring privatePath(full);
  std::string publicText;
  std::wstring error;
  if (!VexoManifest::WriteNewKeyPair(privatePath, privatePath + L".pub", &publicText, error)) {
    fwprintf(stderr, L"keygen: %ls\n", error.c_str());
    return 1;
  }
  fwprintf(stdout, L"keygen: private key %ls (keep it secret, outside every served folder)\n", privatePath.c_str());
  fwprintf(stdout, L"keygen: public key %ls.pub; a launcher trusts it with this line in config\\trustedkeys.txt:\n",
           privatePath.c_str());
  fwprintf(stdout, L"%hs\n", publicText.c_str());
  return 0;
}

const HostCommand g_keygen(kName,
                           L"keygen --out FILE\n      writes a new publisher key pair for signing version lists: the "
                           L"private key FILE\n      and FILE.pub, the line for a launcher's config\\trustedkeys.txt",
                           &RunKeygen);

}  // namespace
