#pragma once
// A generated sample game for the demo and the fixer tests: files of several
// sizes (one path with a space), a pipe and a quoted check list for them, and
// their publication on a local HTTP server in the layout the fixer asks for.
#include <windows.h>

#include <string>
#include <vector>

#include "HttpServer.h"

namespace demo {

struct GameFile {
  std::wstring path;  // relative to the game folder, "\" separators
  std::string content;
  bool sizeOnly = false;
};

// Lower-case hexadecimal MD5 digest (CryptoAPI).
std::string Md5Hex(const std::string& bytes);

// A dozen files from a few bytes to about 2 MB, the same on every run.
std::vector<GameFile> MakeSampleFiles();

// The pipe list names each file "<topFolder>\<path>" in both file sections;
// with escapeSpaces its "[PathEscape]" maps a space to "%20".
std::string MakePipeList(const std::vector<GameFile>& files, const std::wstring& topFolder, bool escapeSpaces);
// The quoted list names each file in "[KeyCheck]" and "[AutoCheck]".
std::string MakeQuotedList(const std::vector<GameFile>& files);

// The path the server sees when the fixer downloads `listPath` from a base
// address whose path is `basePath` (e.g. "/pipe"): separators become "/", a
// mapped space "%20" (which the fixer then percent-encodes again), an
// unmapped one "+".
std::string ServedPath(const std::string& basePath, const std::wstring& listPath, bool escapeSpaces);

struct PublishedGame {
  std::wstring pipeListUrl, pipeListMd5, pipeBaseUrl;
  std::wstring quotedListUrl, quotedListMd5, quotedBaseUrl;
};

// Serves both lists under "/lists/" and the files under "/pipe/Game/..." and
// "/quoted/...".
PublishedGame Publish(VexoHttp::HttpServer& server, const std::vector<GameFile>& files);

// The sample as files, for trying the host by hand:
//   <folder>\game\...                 the installed game
//   <folder>\www\lists\game.lst        the pipe list, and game.lst.md5 its digest
//   <folder>\www\lists\game_quoted.lst the quoted list, and game_quoted.lst.md5
//   <folder>\www\pipe\Game\...         the files as the pipe list's downloads ask for them
//   <folder>\www\quoted\...             the files as the quoted list's downloads ask for them
// Serve <folder>\www (launcher-host serve) and check <folder>\game against it.
// False on failure, with the path that could not be written in *failedPath.
bool WriteSample(const std::wstring& folder, const std::vector<GameFile>& files, std::wstring* failedPath);

// The update sample, for "launcher-host update" and the demo:
//   <folder>\update-game\...     the sample game at version 1.0, with its
//                                 config folder (commonconfig.cfg, updateconfig.cfg)
//   <folder>\versions\...        a version server's folder: versions up to 1.2
//   <folder>\versions-broken\... the same with a version 1.3 that never verifies
// False on failure, with the reason in *error.
bool WriteUpdateSample(const std::wstring& folder, std::wstring* error);

// Writes the sample's config folder into gameDir: commonconfig.cfg and
// updateconfig.cfg (with the error tips the failing version shows), sealed
// with the deployment's key. With offerRepair a failed update whose code is
// a repair code offers the repair tool (launchrepair\updatefail 1, and the
// offer's texts in prompt.ini): for a launcher installed in the game folder.
bool WriteSampleConfig(const std::wstring& gameDir, std::wstring* error, bool offerRepair = false);

// Writes the files into the game folder; false on failure.
bool InstallFiles(const std::wstring& gameFolder, const std::vector<GameFile>& files);
bool WriteFileBytes(const std::wstring& path, const std::string& bytes);
// The whole file; empty when it cannot be read.
std::string ReadFileBytes(const std::wstring& path);
// Deletes a folder with everything in it (read-only files too); true when it is gone.
bool RemoveFolderTree(const std::wstring& path);

// A fresh folder "<temp><prefix><process id>_<tick>" for a demo step, removed
// with everything in it when the object goes.
class DemoFolder {
 public:
  explicit DemoFolder(const wchar_t* prefix);
  ~DemoFolder();
  DemoFolder(const DemoFolder&) = delete;
  DemoFolder& operator=(const DemoFolder&) = delete;

  bool created() const { return m_created; }
  const std::wstring& path() const { return m_path; }

 private:
  std::wstring m_path;
  bool m_created = false;
};

std::wstring Widen(const std::string& text);
std::string Narrow(const std::wstring& text);

}  // namespace demo
