// "sample DIR": writes the generated sample game, its two check lists and the
// files a server needs to repair it, for trying the host by hand.
#include <windows.h>

#include <cstdio>

#include "Command.h"
#include "DemoGame.h"
#include "HostOptions.h"
#include "LauncherSample.h"

namespace {

// Resolves one target folder and has three demo writers fill it in turn: the game with its check
// lists, the update sample, then the launcher window's sample. Each writer must succeed before the
// next one runs, and the closing messages tell the user where everything landed. A failure ends
// the command with exit code 1 and removes nothing already written.
constexpr wchar_t kName[] = L"sample";

int RunSample(const HostArgs& args) {
  // With several arguments the message names the second, the first one too many; with a single one
  // that is empty or looks like an option, it names that one.
  if (args.size() != 1 || args[0].empty() || args[0][0] == L'-')
    return args.empty() ? UsageError(kName, L"name the folder to write the sample into")
                        : UsageError(kName, L"takes one folder, not \"%ls\"", args[args.size() > 1 ? 1 : 0].c_str());
  wchar_t full[MAX_PATH];
  const DWORD length = GetFullPathNameW(args[0].c_str(), MAX_PATH, full, nullptr);
  if (length == 0 || length >= MAX_PATH) return UsageError(kName, L"the folder \"%ls\" cannot be used", args[0].c_str());
  // Trailing separators go, so that the appended names below don't get a doubled backslash; a
  // drive root keeps its three characters.
  std::wstring folder(full);
  while (folder.size() > 3 && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
  // Only the game subfolder is looked for, so other content in the folder doesn't stop the
  // command. After a run that failed once game existed, the same folder is refused until game is
  // removed.
  if (GetFileAttributesW((folder + L"\\game").c_str()) != INVALID_FILE_ATTRIBUTES)
    return UsageError(kName, L"\"%ls\" already holds a sample game; choose a new folder", folder.c_str());

  // The list is kept in a variable because its size is also reported at the end.
  const std::vector<demo::GameFile> files = demo::MakeSampleFiles();
  std::wstring failedPath;
  if (!demo::WriteSample(folder, files, &failedPath)) {
    fwprintf(stderr, L"sample: cannot write %ls (error %lu)\n", failedPath.c_str(), GetLastError());
    return 1;
  }
  std::wstring error;
  if (!demo::WriteUpdateSample(folder, &error)) {
    fwprintf(stderr, L"sample: cannot write the update sample: %ls\n", error.c_str());
    return 1;
  }
  demo::LauncherSampleInfo launcher;
  if (!demo::WriteLauncherSample(folder, &launcher, &error)) {
    fwprintf(stderr, L"sample: cannot write the launcher window's sample: %ls\n", error.c_str());
    return 1;
  }
  fwprintf(stdout, L"sample: %u game files in %ls\\game\n", static_cast<unsigned>(files.size()), folder.c_str());
  fwprintf(stdout, L"sample: check lists and files to serve in %ls\\www (lists\\game.lst, lists\\game_quoted.lst,\n"
                   L"        each with its MD5 in a .md5 file beside it)\n", folder.c_str());
  fwprintf(stdout, L"sample: a game at version 1.0 in %ls\\update-game, its version server's folder in\n"
                   L"        %ls\\versions (versions 1.1 and 1.2) and %ls\\versions-broken (and a failing 1.3)\n",
           folder.c_str(), folder.c_str(), folder.c_str());
  fwprintf(stdout, L"sample: both version folders are signed with the publisher key %ls\\keys\\publisher.key (kept\n"
                   L"        outside them); update-game\\config\\trustedkeys.txt holds its public key\n",
           folder.c_str());
  // The ports come from the demo constants, so this text follows them if they change. The
  // arguments must stay in the order of the placeholders, with folder repeated for each path.
  fwprintf(stdout, L"sample: the launcher window's settings for update-game in %ls\\launcher.ini (its server at\n"
                   L"        port %u), %ls\\versions-damaged (a manifest that cannot be read; port %u) and\n"
                   L"        %ls\\repair-launcher (a launcher in its game folder that offers the repair tool)\n",
           folder.c_str(), demo::kSampleVersionsPort, folder.c_str(), demo::kSampleDamagedPort, folder.c_str());
  return 0;
}

const HostCommand g_sample(kName,
                           L"sample DIR\n      writes a sample game (DIR\\game) with both check lists and the files "
                           L"to serve (DIR\\www),\n      and an update sample (DIR\\update-game, DIR\\versions, "
                           L"DIR\\versions-broken),\n      and the launcher window's (DIR\\launcher.ini, DIR\\versions-damaged, DIR\\repair-launcher)",
                           &RunSample);

}  // namespace
