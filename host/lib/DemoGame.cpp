/*
 * Builds a sample game from generated bytes and puts it out in two ways: as routes of a local HTTP
 * server and as files on disk. Both start from the same GameFile list, make the two check lists
 * from it and name the served files through ServedPath, so lists, digests and contents agree. A
 * separate path writes the update sample: a game with sealed config files and two signed version
 * sets. The writers stop at the first failure and leave in place what they had written by then.
 */
#include "DemoGame.h"

#include <shellapi.h>
#include <wincrypt.h>

#include <cstdio>
#include <cstring>

#include "CoreModule.h"
#include "PublishSigning.h"
#include "Publish.h"
#include "update/config/ConfigKey.h"
#include "xmlconfig/CfgCipher.h"

#include "util/HexText.h"
#include "util/PathFunctions.h"
#include "util/TextConvert.h"
#include "util/WholeFile.h"

namespace demo {
namespace {

// Owns a CryptoAPI provider and a hash object.
class Md5Hasher {
 public:
  // CRYPT_VERIFYCONTEXT asks for no stored key container, which hashing does not need. If either
  // call fails, m_hash stays 0 and Hex returns an empty string.
  Md5Hasher() {
    if (CryptAcquireContextW(&m_provider, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT))
      CryptCreateHash(m_provider, CALG_MD5, 0, 0, &m_hash);
  }
  ~Md5Hasher() {
    // The hash belongs to the provider, so it goes first.
    if (m_hash) CryptDestroyHash(m_hash);
    if (m_provider) CryptReleaseContext(m_provider, 0);
  }
  Md5Hasher(const Md5Hasher&) = delete;
  Md5Hasher& operator=(const Md5Hasher&) = delete;

  // Good for one call per object: reading HP_HASHVAL finishes the hash, and CryptoAPI then takes
  // no more data into it. Md5Hex therefore makes a new hasher each time.
  std::string Hex(const std::string& bytes) {
    if (!m_hash || !CryptHashData(m_hash, reinterpret_cast<const BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()), 0))
      return std::string();
    BYTE digest[16];
    DWORD length = sizeof(digest);
    if (!CryptGetHashParam(m_hash, HP_HASHVAL, digest, &length, 0)) return std::string();
    return Brisa::BytesToHex(digest, sizeof(digest));
  }

 private:
  HCRYPTPROV m_provider = 0;
  HCRYPTHASH m_hash = 0;
};

// Deterministic bytes (a small linear congruential sequence).
std::string Bytes(size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  // Unsigned arithmetic wraps modulo 2^32 by definition, so a seed gives the same bytes on every
  // run.
  unsigned state = seed * 2654435761u + 1;
  for (char& c : bytes) {
    state = state * 1103515245u + 12345u;
    // Takes bits 16 to 23, since the low bits of such a sequence repeat after very short periods.
    c = static_cast<char>(state >> 16);
  }
  return bytes;
}

// Makes one record: path, digest, size and a flag that is 1 when sizeOnly is set. For the one-byte
// config\keys.cfg the quoted form is "config\keys.cfg", the digest, 1 and 0, parted by spaces; the
// pipe form has the same fields parted by "|" and no quotes. The quotes let a path with a space
// stay one field.
std::string Line(const std::wstring& path, const std::string& md5, size_t size, bool sizeOnly, bool quoted) {
  const std::string narrowPath = Narrow(path);
  const std::string sizeText = std::to_string(size);
  if (quoted) return "\"" + narrowPath + "\" " + md5 + " " + sizeText + " " + (sizeOnly ? "1" : "0") + "\r\n";
  return narrowPath + "|" + md5 + "|" + sizeText + "|" + (sizeOnly ? "1" : "0") + "\r\n";
}

}  // namespace

std::wstring Widen(const std::string& text) { return Brisa::Utf8ToWide(text); }

std::string Narrow(const std::wstring& text) { return Brisa::WideToUtf8(text); }

std::string Md5Hex(const std::string& bytes) { return Md5Hasher().Hex(bytes); }

std::vector<GameFile> MakeSampleFiles() {
  // The sizes run from 1 byte to just over 2 MB, and one path has a space, the case in which the
  // two lists' download addresses differ.
  const struct {
    const wchar_t* path;
    size_t size;
    bool sizeOnly;
  } kFiles[] = {
      {L"bin\\client.exe", 2 * 1024 * 1024 + 17, false}, {L"bin\\engine.dll", 700 * 1024, false},
      {L"bin\\readme.txt", 37, false},                   {L"data\\ui pack.dat", 300 * 1024, false},
      {L"data\\world.pak", 1024 * 1024, false},          {L"data\\sounds.bank", 96 * 1024, true},
      {L"data\\maps\\town.map", 48 * 1024, false},       {L"data\\maps\\field.map", 4096, false},
      {L"config\\defaults.ini", 512, true},              {L"config\\keys.cfg", 1, false},
      {L"movies\\intro.bik", 1536 * 1024, true},         {L"fonts\\main.ttf", 20000, false},
  };
  std::vector<GameFile> files;
  unsigned seed = 1;
  // The seed is the file's position, counted from 1, so a file inserted in the middle changes the
  // content, and with it the digest, of those after it.
  for (const auto& file : kFiles) files.push_back({file.path, Bytes(file.size, seed++), file.sizeOnly});
  return files;
}

// The records keep their spaces as they are even with escapeSpaces; the extra section just
// declares the mapping. Both file sections get the same records, so a fast and a full check cover
// the same files.
std::string MakePipeList(const std::vector<GameFile>& files, const std::wstring& topFolder, bool escapeSpaces) {
  std::string text = "[info]\r\nver=1.0.0.1\r\n";
  if (escapeSpaces) text += "[PathEscape]\r\nblank=%20\r\n";
  std::string records;
  for (const GameFile& file : files)
    records += Line(topFolder + L"\\" + file.path, Md5Hex(file.content), file.content.size(), file.sizeOnly, false);
  return text + "[fast_check_files]\r\n" + records + "[full_check_files]\r\n" + records;
}

// Paths here carry no top folder, unlike those of the pipe list, so the files are served directly
// under the base path.
std::string MakeQuotedList(const std::vector<GameFile>& files) {
  std::string records;
  for (const GameFile& file : files)
    records += Line(file.path, Md5Hex(file.content), file.content.size(), file.sizeOnly, true);
  return "[CheckFile]\r\nZipFileExtension=\r\n[KeyCheck]\r\n" + records + "[AutoCheck]\r\n" + records;
}

std::string ServedPath(const std::string& basePath, const std::wstring& listPath, bool escapeSpaces) {
  std::string path = basePath + "/";
  for (char c : Narrow(listPath)) {
    if (c == '\\')
      path += '/';
    else if (c == ' ')
      path += escapeSpaces ? "%20" : "+";
    else
      path += c;
  }
  return path;
}

// The top folder "Game" and the escaping flag must be the same in the list and in the routes, or
// the downloads would ask for paths that are not served. The digests are taken from the very
// strings that are served.
PublishedGame Publish(VexoHttp::HttpServer& server, const std::vector<GameFile>& files) {
  const std::string pipeList = MakePipeList(files, L"Game", true);
  const std::string quotedList = MakeQuotedList(files);
  server.AddRoute("/lists/game.lst", pipeList, "text/plain");
  server.AddRoute("/lists/game_quoted.lst", quotedList, "text/plain");
  for (const GameFile& file : files) {
    server.AddRoute(ServedPath("/pipe", L"Game\\" + file.path, true), file.content);
    server.AddRoute(ServedPath("/quoted", file.path, false), file.content);
  }
  PublishedGame game;
  game.pipeListUrl = server.Url("/lists/game.lst");
  game.pipeListMd5 = Widen(Md5Hex(pipeList));
  game.pipeBaseUrl = server.Url("/pipe");
  game.quotedListUrl = server.Url("/lists/game_quoted.lst");
  game.quotedListMd5 = Widen(Md5Hex(quotedList));
  game.quotedBaseUrl = server.Url("/quoted");
  return game;
}

bool WriteFileBytes(const std::wstring& path, const std::string& bytes) { return Brisa::WriteWholeFile(path, bytes); }

std::string ReadFileBytes(const std::wstring& path) { return Brisa::ReadWholeFile(path); }

DemoFolder::DemoFolder(const wchar_t* prefix) {
  wchar_t base[MAX_PATH];
  GetTempPathW(MAX_PATH, base);
  m_path =
      std::wstring(base) + prefix + std::to_wstring(GetCurrentProcessId()) + L"_" + std::to_wstring(GetTickCount());
  // CreateDirectoryW fails on a folder that already exists, so m_created also means that this
  // object made the folder. The destructor relies on that and leaves a folder it did not make
  // alone.
  m_created = CreateDirectoryW(m_path.c_str(), nullptr) != FALSE;
}

DemoFolder::~DemoFolder() {
  if (m_created) RemoveFolderTree(m_path);
}

bool RemoveFolderTree(const std::wstring& path) {
  std::wstring from = path;
  // The shell reads pFrom as a list of paths. This NUL ends the one path, and the terminator from
  // c_str() ends the list.
  from.push_back(L'\0');  // the list ends with two NULs
  SHFILEOPSTRUCTW operation = {};
  operation.wFunc = FO_DELETE;
  operation.pFrom = from.c_str();
  operation.fFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI;
  // A path that does not exist afterwards counts as removed, whatever the shell returned, so a
  // folder that was never there gives true as well.
  return SHFileOperationW(&operation) == 0 || GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES;
}

// Writes the layout that Publish serves from memory, plus the installed game and a digest file
// beside each list. *failedPath is set on failure only.
bool WriteSample(const std::wstring& folder, const std::vector<GameFile>& files, std::wstring* failedPath) {
  const std::wstring www = folder + L"\\www";
  const std::string pipeList = MakePipeList(files, L"Game", true);
  const std::string quotedList = MakeQuotedList(files);
  std::vector<std::pair<std::wstring, std::string>> outputs = {
      {www + L"\\lists\\game.lst", pipeList},
      {www + L"\\lists\\game.lst.md5", Md5Hex(pipeList)},
      {www + L"\\lists\\game_quoted.lst", quotedList},
      {www + L"\\lists\\game_quoted.lst.md5", Md5Hex(quotedList)},
  };
  // The server percent-decodes a request once: a served file is named as
  // the decoded request path.
  auto servedFile = [&www](const std::string& servedPath) {
    // The served path begins with a slash, so www needs none at its end. A "%20" stays in the file
    // name as three plain characters.
    return Brisa::ReplaceSeparators(www + Widen(servedPath), L'\\');
  };
  for (const GameFile& file : files) {
    outputs.emplace_back(folder + L"\\game\\" + file.path, file.content);
    outputs.emplace_back(servedFile(ServedPath("/pipe", L"Game\\" + file.path, true)), file.content);
    outputs.emplace_back(servedFile(ServedPath("/quoted", file.path, false)), file.content);
  }
  for (const auto& output : outputs) {
    if (!WriteFileBytes(output.first, output.second)) {
      *failedPath = output.first;
      return false;
    }
  }
  return true;
}

namespace {

// The sample's settings: texts in ANSI and code page 936 (uitype 1), and a
// tip of its own for the failing version's error (a file that never
// verifies), in Chinese as the launcher's own tips often are.
constexpr char kSampleCommonConfig[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
    "<CommonConfig>\r\n"
    "  <safe><minappid>1001</minappid><maxappid>1999</maxappid></safe>\r\n"
    "  <client><uitype>1</uitype></client>\r\n"
    "</CommonConfig>\r\n";
// The same, for a launcher installed in the game folder that hands a failed
// update to the repair tool, with the offer's texts in config\prompt.ini.
constexpr char kRepairCommonConfig[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
    "<CommonConfig>\r\n"
    "  <safe><minappid>1001</minappid><maxappid>1999</maxappid></safe>\r\n"
    "  <client><uitype>1</uitype></client>\r\n"
    "  <launchrepair><updatefail>1</updatefail></launchrepair>\r\n"
    "</CommonConfig>\r\n";
constexpr char kRepairPrompts[] =
    "[738197926]\r\ntext=\"The update data from the server is damaged. \"\r\n"
    "[115]\r\ntext=Run the repair tool now? It checks the launcher's files and starts it again.\r\n";
// The Chinese text is spelled out as UTF-8 bytes, so it matches the encoding the XML declares
// whatever character set the source is compiled with. Each UnderLine text also occurs in its
// Notice.
constexpr char kSampleUpdateConfig[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
    "<UpdateConfig>\r\n"
    "  <ProjectOption><projectname>Sample Game</projectname></ProjectOption>\r\n"
    "  <DefaultErrorTip><Notice>${PROJECTNAME} could not be updated. Please restart the launcher.</Notice>"
    "</DefaultErrorTip>\r\n"
    "  <DefaultErrorCodeTip><Notice>${PROJECTNAME} could not be updated (error ${ERRORCODE}). Help</Notice>"
    "<UnderLine>Help</UnderLine><OpenAddr>https://help.example.com/update</OpenAddr></DefaultErrorCodeTip>\r\n"
    "  <ErrorTips ErrorCode=\"738198003\"><Notice>"
    "\xE6\x96\x87\xE4\xBB\xB6\xE6\xA0\xA1\xE9\xAA\x8C\xE5\xA4\xB1\xE8\xB4\xA5"  // 文件校验失败
    " A file of the new version is damaged on the server; try again later. Help</Notice>"
    "<UnderLine>Help</UnderLine><OpenAddr>https://help.example.com/verify</OpenAddr></ErrorTips>\r\n"
    "</UpdateConfig>\r\n";

// Seals the XML text, without its terminating NUL, and writes the result. The key comes from the
// Brisa.ini beside the host executable, not from the game folder being written.
bool WriteSealed(const std::wstring& path, const char* xml, std::wstring* error) {
  std::string key = Brisa::ConfigFileKeyFrom((HostDirectory() + L"Brisa.ini").c_str());
  std::vector<BYTE> sealed;
  const BrisaFactory::CfgStatus status =
      BrisaFactory::SealConfig(key, std::vector<BYTE>(xml, xml + strlen(xml)), sealed);
  // Wiped before the status is looked at, so that the failure path clears the key too.
  SecureZeroMemory(&key[0], key.size());
  if (status != BrisaFactory::CfgStatus::kOk) {
    *error = path + L": " + BrisaFactory::DescribeCfgStatus(status);
    return false;
  }
  // Built from a pair of iterators because sealed data is binary: a zero byte in it must not cut
  // it short.
  if (!WriteFileBytes(path, std::string(sealed.begin(), sealed.end()))) {
    *error = path + L": cannot be written (error " + std::to_wstring(GetLastError()) + L")";
    return false;
  }
  return true;
}

}  // namespace

// The prompts are written only with offerRepair, and before the config that switches the offer on.
// Without it an existing prompt.ini is left as it is.
bool WriteSampleConfig(const std::wstring& gameDir, std::wstring* error, bool offerRepair) {
  if (offerRepair && !WriteFileBytes(gameDir + L"\\config\\prompt.ini", kRepairPrompts)) {
    *error = gameDir + L"\\config\\prompt.ini: cannot be written";
    return false;
  }
  return WriteSealed(gameDir + L"\\config\\commonconfig.cfg", offerRepair ? kRepairCommonConfig : kSampleCommonConfig,
                     error) &&
         WriteSealed(gameDir + L"\\config\\updateconfig.cfg", kSampleUpdateConfig, error);
}

bool WriteUpdateSample(const std::wstring& folder, std::wstring* error) {
  const std::wstring game = folder + L"\\update-game";
  // Both server folders are signed with one publisher key, kept in keys\
  // beside them (never inside a served folder); the game's launcher trusts it.
  const std::wstring keys = folder + L"\\keys";
  // The order matters: the game and both version sets have to be written before they are signed.
  // The && chain keeps that order and stops at the first step that fails, whose reason is then in
  // *error.
  return VexoManifest::WriteSampleGame(game, *error) && WriteSampleConfig(game, error) &&
         VexoManifest::WriteSampleVersionSet(folder + L"\\versions", false, nullptr, *error) &&
         VexoManifest::WriteSampleVersionSet(folder + L"\\versions-broken", true, nullptr, *error) &&
         VexoManifest::SignSampleSet(folder + L"\\versions", game, keys, *error) &&
         VexoManifest::SignSampleSet(folder + L"\\versions-broken", std::wstring(), keys, *error);
}

// Stops at the first file that cannot be written; those before it stay, so false can mean a partly
// installed game.
bool InstallFiles(const std::wstring& gameFolder, const std::vector<GameFile>& files) {
  for (const GameFile& file : files)
    if (!WriteFileBytes(gameFolder + L"\\" + file.path, file.content)) return false;
  return true;
}

}  // namespace demo
