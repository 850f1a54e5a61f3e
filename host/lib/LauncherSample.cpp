/*
 * Adds the launcher's files to an update sample that already exists: check lists, settings and an
 * installed launcher with a damaged server. WriteLauncherSample drives the steps in order, since
 * the settings need the digest that WriteNewestCheckList produces. That function reads the
 * manifest and game files already in a versions folder and writes the list and the served files
 * back beside them. PublishLauncherSelfUpdate stands apart and writes a small server folder of its
 * own.
 */
#include "LauncherSample.h"

#include <map>

#include "CoreModule.h"
#include "DemoGame.h"
#include "InstalledVersion.h"
#include "LauncherInstall.h"
#include "Publish.h"
#include "Staging.h"
#include "VersionManifest.h"
#include "util/PathFunctions.h"

namespace demo {

namespace {

std::wstring LocalServer(unsigned port) { return L"http://127.0.0.1:" + std::to_wstring(port); }

// Every game file of the newest version: for each path, its bytes in the last
// version that has it.
bool NewestGameFiles(const std::wstring& versionsFolder, std::vector<GameFile>* files, std::wstring* error) {
  const std::string manifestBytes = ReadFileBytes(versionsFolder + L"\\" + VexoManifest::kManifestFileName);
  VexoManifest::Manifest manifest;
  if (!VexoManifest::ParseManifest(std::vector<BYTE>(manifestBytes.begin(), manifestBytes.end()), manifest, *error))
    return false;
  // Versions are walked in manifest order and a later one replaces an earlier entry, so the
  // manifest must list the oldest first. A path in both 1.0 and 1.1 ends with the bytes of 1.1.
  // The map also sorts the files by path.
  std::map<std::wstring, std::string> newest;
  for (const VexoManifest::Version& version : manifest.versions)
    for (const VexoManifest::FileEntry& file : version.files)
      newest[file.path] = ReadFileBytes(versionsFolder + L"\\" + version.key + L"\\" + file.path);
  for (const auto& file : newest) files->push_back({file.first, file.second, false});
  return true;
}

}  // namespace

bool WriteNewestCheckList(const std::wstring& versionsFolder, std::wstring* listMd5, std::wstring* error) {
  std::vector<GameFile> files;
  if (!NewestGameFiles(versionsFolder, &files, error)) return false;
  // The digest is taken from this same string, which is written unchanged as game.lst, so the two
  // agree.
  const std::string list = MakePipeList(files, L"Game", true);
  *listMd5 = Widen(Md5Hex(list));
  std::vector<std::pair<std::wstring, std::string>> outputs = {
      {versionsFolder + L"\\lists\\game.lst", list}, {versionsFolder + L"\\lists\\game.lst.md5", Narrow(*listMd5)}};
  // The server percent-decodes a request once: a served file is named as
  // the decoded request path.
  for (const GameFile& file : files)
    outputs.emplace_back(
        Brisa::ReplaceSeparators(versionsFolder + Widen(ServedPath("/pipe", L"Game\\" + file.path, true)), L'\\'),
        file.content);
  // Writing stops at the first failure, and files written before it stay in place.
  for (const auto& output : outputs) {
    if (!VexoManifest::CreateParentFolders(output.first) || !WriteFileBytes(output.first, output.second)) {
      *error = output.first + L": cannot be written";
      return false;
    }
  }
  return true;
}

// The values are inserted as they are, without escaping. The server address must not end in a
// slash, because "/lists/game.lst" and "/pipe" are appended to it. An empty listMd5 drops the
// whole [check] section.
std::string LauncherSettingsText(const std::wstring& gameFolder, const std::wstring& serverAddress,
                                 const std::wstring& listMd5) {
  const std::string server = Narrow(serverAddress);
  return "; The launcher window's settings (launcher.exe reads launcher.ini beside it, or --settings FILE).\r\n"
         "[game]\r\n"
         "name=Sample Game\r\n"
         "folder=" + Narrow(gameFolder) + "\r\n"
         "executable=" + Narrow(HostDirectory()) + "samplegame.exe\r\n"
         "afterplay=minimize\r\n"
         "[server]\r\n"
         "version=" + server + "\r\n"
         "speedlimit=0\r\n" +
         (listMd5.empty() ? std::string()
                          : "[check]\r\n"
                            "list=" + server + "/lists/game.lst\r\n"
                            "md5=" + Narrow(listMd5) + "\r\n"
                            "base=" + server + "/pipe\r\n");
}

bool PublishLauncherSelfUpdate(const std::wstring& serverRoot, std::wstring* error) {
  VexoManifest::Manifest manifest;
  manifest.product = L"Vexo Launcher";
  VexoManifest::Version installed;
  installed.key = L"1.0";
  installed.label = L"Launcher 1.0";
  VexoManifest::Version next;
  next.key = L"2.0";
  next.label = L"Launcher 2.0";
  // Both files must be on disk before ScanVersionFolder runs, because it builds the version's file
  // list from the folder named by next.key.
  if (!VexoManifest::WriteFileAt(serverRoot + L"\\2.0", L"launcher-version.txt", "2.0", *error) ||
      !VexoManifest::WriteFileAt(serverRoot + L"\\2.0", L"ui\\launcher theme.dat", std::string(4096, 't'), *error) ||
      !VexoManifest::ScanVersionFolder(serverRoot, next, *error))
    return false;
  // The scan fills the list of game files, but these belong to the launcher, so they move to
  // launcherFiles. A moved-from vector has no guaranteed content, hence the clear. Version 1.0
  // lists no files at all.
  next.launcherFiles = std::move(next.files);
  next.files.clear();
  manifest.versions = {installed, next};
  return VexoManifest::WriteManifestFile(serverRoot, manifest, *error);
}

// Both versions folders must already hold a readable manifest with its files. The digest of the
// broken one is needed only for the call; both launcher.ini files use the one from versions.
bool WriteLauncherSample(const std::wstring& folder, LauncherSampleInfo* info, std::wstring* error) {
  std::wstring brokenMd5;
  if (!WriteNewestCheckList(folder + L"\\versions", &info->listMd5, error) ||
      !WriteNewestCheckList(folder + L"\\versions-broken", &brokenMd5, error))
    return false;
  if (!VexoManifest::WriteFileAt(folder + L"\\versions-damaged", VexoManifest::kManifestFileName, "<not a manifest",
                                 *error) ||
      !WriteFileBytes(folder + L"\\launcher.ini",
                      LauncherSettingsText(L"update-game", LocalServer(kSampleVersionsPort), info->listMd5))) {
    // WriteFileBytes gives no reason, so a general text is set when *error is still empty. Callers
    // should pass an empty string, or old text would stay as the reason.
    if (error->empty()) *error = folder + L"\\launcher.ini: cannot be written";
    return false;
  }
  // The constructor creates this folder and fails if it exists, so a second run into the same
  // sample folder stops here. The launcher and the game share the folder, which is why its
  // settings name "." as the game folder.
  const LauncherInstall install(folder + L"\\repair-launcher");
  if (!install.valid() || !install.AddLauncherWindow() || !VexoManifest::WriteSampleGame(install.folder(), *error) ||
      !WriteSampleConfig(install.folder(), error, true) ||
      !WriteFileBytes(install.Path(L"launcher.ini"),
                      LauncherSettingsText(L".", LocalServer(kSampleDamagedPort), info->listMd5))) {
    if (error->empty()) *error = install.folder() + L": the launcher cannot be installed there";
    return false;
  }
  return true;
}

}  // namespace demo
