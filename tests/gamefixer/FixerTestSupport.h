/*
 * Gives each test a temporary game folder, a local server and the loaded module, which the helpers
 * share. A test usually builds a set of files, installs it, serves a list of it and turns the
 * returned ServedList into a request for a session. Installing and serving are separate steps, so
 * the two sets can differ, and that difference is what a check has to find.
 */
#pragma once
// The fixer as a host uses it: VexoCore.dll loaded with LoadLibraryW, the
// factory BrisaFact.dll beside it, downloads from a server on 127.0.0.1
// started by the test, and a message loop on the test's thread.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CheckSession.h"
#include "CoreModule.h"
#include "DemoGame.h"
#include "HttpServer.h"
#include "FixerFiles.h"
#include "TestFiles.h"

struct ServedList {
  std::wstring url, md5, base;
};

class FixerTest : public ::testing::Test {
 protected:
  // A fatal failure here makes GoogleTest skip the test body, so tests can use the module and
  // server without checking them again.
  void SetUp() override {
    ASSERT_TRUE(module.loaded()) << "VexoCore.dll: error " << module.error();
    ASSERT_TRUE(server.Start());
    CreateDirectoryW(game.c_str(), nullptr);
  }

  // n small files, some checked by size alone, one with a space in its path.
  static std::vector<demo::GameFile> SmallFiles(int n) {
    std::vector<demo::GameFile> files;
    for (int i = 0; i < n; ++i) {
      std::wstring path = i == 1 ? L"data\\ui pack.dat" : L"data\\f" + std::to_wstring(i) + L".bin";
      // Length and content both depend on i: with the digits added below, i = 0 gives 101 bytes
      // and i = 1 gives 138.
      std::string content(100 + 37 * i, static_cast<char>('a' + i % 26));
      content += std::to_string(i);
      // The flag is first set at i = 3, so a set of fewer than four files has none with it.
      files.push_back({path, content, i % 4 == 3});
    }
    return files;
  }

  // A pipe list at /lists/<name> with its files under /pipe/Game/.
  ServedList ServePipe(const std::vector<demo::GameFile>& files, const std::string& name = "game.lst",
                       bool escapeSpaces = true) {
    const std::string list = demo::MakePipeList(files, L"Game", escapeSpaces);
    return Serve(name, list, files, "/pipe", L"Game\\", escapeSpaces);
  }
  ServedList ServeQuoted(const std::vector<demo::GameFile>& files, const std::string& name = "quoted.lst") {
    return Serve(name, demo::MakeQuotedList(files), files, "/quoted", L"", false);
  }
  ServedList ServeList(const std::string& name, const std::string& list) {
    server.AddRoute("/lists/" + name, list, "text/plain");
    // The MD5 is taken from the very text being served, and Serve replaces the base set here.
    return {server.Url("/lists/" + name), demo::Widen(demo::Md5Hex(list)), server.Url("/pipe")};
  }

  CheckRequest Request(const ServedList& list, bool quoted, bool full = false) const {
    CheckRequest request;
    request.gameFolder = game;
    request.listUrl = list.url;
    request.listMd5 = list.md5;
    request.baseUrl = list.base;
    request.quoted = quoted;
    request.full = full;
    request.gameId = 42;
    return request;
  }

  // A failed assertion leaves only this helper; the calling test carries on.
  void Install(const std::vector<demo::GameFile>& files) { ASSERT_TRUE(demo::InstallFiles(game, files)); }
  std::string Installed(const std::wstring& path) const { return ReadFileBytes(game + L"\\" + path); }

  std::vector<std::wstring> BrokenPaths(const FixerReport& report) const {
    std::vector<std::wstring> paths;
    for (DWORD i = 0; i < report.broken.dwCount; ++i) paths.push_back(report.broken.szPaths[i]);
    return paths;
  }

  TempDirectory temp;
  // Must stay declared after temp, because its initializer calls temp.
  const std::wstring game = temp.Child(L"game");
  VexoHttp::HttpServer server;
  CoreModule module;

 private:
  ServedList Serve(const std::string& name, const std::string& list, const std::vector<demo::GameFile>& files,
                   const std::string& basePath, const std::wstring& prefix, bool escapeSpaces) {
    // With the prefix Game\, data\f0.bin is routed as Game\data\f0.bin below the base path.
    for (const demo::GameFile& file : files)
      server.AddRoute(demo::ServedPath(basePath, prefix + file.path, escapeSpaces), file.content);
    ServedList served = ServeList(name, list);
    served.base = server.Url(basePath);
    return served;
  }
};
