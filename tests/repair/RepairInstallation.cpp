/*
 * Builds the folder the repair tests work on and serves the files that a repair downloads. The
 * constructor copies the built programs from the test programs' folder, and ServeClientList makes
 * the list, its routes and its MD5 from one set of files, so that the three agree.
 */
#include "RepairInstallation.h"

#include <windows.h>

namespace {

const wchar_t* const kInstalledFiles[] = {L"VexoCore.dll", L"BrisaFact.dll", L"Brisa.ini", L"repair.exe",
                                          L"VexoAssistant.exe"};

}  // namespace

RepairInstallation::RepairInstallation() : m_folder(m_temp.Child(L"Vexo Launcher")) {
  // Each failed step returns with m_valid still false, so a test must check valid() before it uses
  // the folder.
  if (!m_temp.valid() || !CreateDirectoryW(m_folder.c_str(), nullptr)) return;
  const std::wstring from = TestProgramDirectory();
  for (const wchar_t* name : kInstalledFiles)
    if (!CopyFileW((from + name).c_str(), Path(name).c_str(), FALSE)) return;
  m_valid = CopyFileW((from + L"repair_test_child.exe").c_str(), launcher().c_str(), FALSE) != FALSE;
}

std::vector<demo::GameFile> ClientFiles() {
  return {{L"client.dat", std::string(3000, 'c'), false},
          {L"ui\\skin pack.dat", std::string(1500, 's') + "end", false},
          {L"ui\\fonts.bin", std::string(700, 'f'), true}};
}

ServedClientList ServeClientList(VexoHttp::HttpServer& server, const std::vector<demo::GameFile>& files) {
  ServedClientList list;
  list.bytes = demo::MakePipeList(files, L"Game", true);
  server.AddRoute("/pipe/client.lst", list.bytes, "text/plain");
  for (const demo::GameFile& file : files)
    server.AddRoute(demo::ServedPath("/pipe", L"Game\\" + file.path, true), file.content);
  list.url = server.Url("/pipe/client.lst");
  list.md5 = demo::Widen(demo::Md5Hex(list.bytes));
  return list;
}
