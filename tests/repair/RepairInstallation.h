#pragma once
// A launcher installation in a temporary folder, as the repair tool and the
// assistant find it: the module, the factory and their registry file, the
// repair tool, the assistant, and the test child as "launcher.exe".
#include <string>
#include <vector>

#include "DemoGame.h"
#include "HttpServer.h"
#include "TestFiles.h"

class RepairInstallation {
 public:
  RepairInstallation();
  bool valid() const { return m_valid; }
  const std::wstring& folder() const { return m_folder; }
  std::wstring Path(const std::wstring& relative) const { return m_folder + L"\\" + relative; }
  std::wstring launcher() const { return Path(L"launcher.exe"); }
  std::wstring repairTool() const { return Path(L"repair.exe"); }

 private:
  TempDirectory m_temp;
  std::wstring m_folder;
  bool m_valid = false;
};

// A few small client files, one with a blank in its path.
std::vector<demo::GameFile> ClientFiles();

// The pipe list of files served at "/pipe/client.lst", its files under
// "/pipe/Game/..." (so the list's own folder is the download base).
struct ServedClientList {
  std::wstring url, md5;
  std::string bytes;
};
ServedClientList ServeClientList(VexoHttp::HttpServer& server, const std::vector<demo::GameFile>& files);
