// "serve DIR [--port N] [--slow MS]": the project's test server on 127.0.0.1,
// serving the files below DIR until it is stopped (Ctrl+C, or the process is
// ended). --slow sends every file in 1 KiB pieces MS apart, so that a
// download's middle can be watched (the launcher window's screenshots).
#include <windows.h>

#include <cstdio>

#include "Command.h"
#include "DemoGame.h"
#include "HostOptions.h"
#include "HttpServer.h"
#include "util/ScopedHandle.h"

namespace {

// Checks the command line, starts an HttpServer on the folder and then sleeps until a console
// event arrives. The main thread and the console handler share only the event in g_stop:
// OnConsoleControl sets it, and RunServe wakes, prints the request count and returns. With --slow,
// SlowDownFiles first registers a delay for each file it finds.
constexpr wchar_t kName[] = L"serve";

// A borrowed copy of the handle that RunServe owns; it is global because a console handler gets no
// context argument.
HANDLE g_stop = nullptr;

// Windows calls this on a thread of its own, so it does no more than signal. Returning TRUE on
// Ctrl+C keeps the default handler from ending the process before RunServe prints its last line.
BOOL WINAPI OnConsoleControl(DWORD) {
  SetEvent(g_stop);
  return TRUE;
}

// Every file below folder answers in 1 KiB chunks delayMs apart.
void SlowDownFiles(VexoHttp::HttpServer& server, const std::wstring& folder, const std::string& path, DWORD delayMs) {
  WIN32_FIND_DATAW found = {};
  Brisa::ScopedFindHandle search(FindFirstFileW((folder + L"\\*").c_str(), &found));
  if (!search.valid()) return;
  do {
    const std::wstring name = found.cFileName;
    // Following these two entries would make the recursion run in circles.
    if (name == L"." || name == L"..") continue;
    // Builds the URL path beside the disk path: starting from "", the file lists\game.lst becomes
    // "/lists" and then "/lists/game.lst".
    const std::string served = path + "/" + demo::Narrow(name);
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      SlowDownFiles(server, folder + L"\\" + name, served, delayMs);
      continue;
    }
    VexoHttp::Fault slow;
    slow.chunkDelayMs = delayMs;
    slow.chunkSize = 1024;
    // The delay is tied to this one path, so files added after the walk are not slowed.
    server.SetFault(served, slow);
  } while (FindNextFileW(search.get(), &found));
}

int RunServe(const HostArgs& args) {
  // The folder is the one argument that is not an option.
  std::wstring folder, portText, slowText;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == L"--port" || args[i] == L"--slow") {
      if (i + 1 >= args.size()) return UsageError(kName, L"option %ls needs a value", args[i].c_str());
      (args[i] == L"--port" ? portText : slowText) = args[i + 1];
      // Steps over the value, which would otherwise be taken for the folder.
      ++i;
    } else if (!args[i].empty() && args[i][0] == L'-') {
      return UsageError(kName, L"unknown option \"%ls\"", args[i].c_str());
    } else if (folder.empty()) {
      folder = args[i];
    } else {
      return UsageError(kName, L"takes one folder, not also \"%ls\"", args[i].c_str());
    }
  }
  if (folder.empty()) return UsageError(kName, L"name the folder to serve");
  unsigned long long port = 0;
  // A typed 0 is refused, but without --port the variable stays 0, which lets the system pick a
  // free port.
  if (!portText.empty() && (!ParseUnsigned(portText, 65535, &port) || port == 0))
    return UsageError(kName, L"--port \"%ls\" is not a port number (1-65535)", portText.c_str());
  unsigned long long slowMs = 0;
  if (!slowText.empty() && !ParseUnsigned(slowText, 60000, &slowMs))
    return UsageError(kName, L"--slow \"%ls\" is not a number of milliseconds (0-60000)", slowText.c_str());
  if (!FolderExists(folder)) return UsageError(kName, L"the folder \"%ls\" does not exist", folder.c_str());
  wchar_t full[MAX_PATH];
  const DWORD length = GetFullPathNameW(folder.c_str(), MAX_PATH, full, nullptr);
  if (length == 0 || length >= MAX_PATH) return UsageError(kName, L"the folder \"%ls\" cannot be used", folder.c_str());

  // A manual-reset event that starts unset: once signalled it stays so, even if the signal comes
  // before the wait begins. It must exist before the handler is installed.
  Brisa::ScopedHandle stop(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  g_stop = stop.get();
  VexoHttp::HttpServer server(full);
  if (!server.Start(static_cast<USHORT>(port))) {
    fwprintf(stderr, L"serve: cannot listen on 127.0.0.1:%llu (error %d; is the port in use?)\n", port,
             WSAGetLastError());
    return 1;
  }
  // Done before the address is printed, so whoever waits for that line finds the delays in place.
  if (slowMs != 0) SlowDownFiles(server, full, "", static_cast<DWORD>(slowMs));
  SetConsoleCtrlHandler(&OnConsoleControl, TRUE);
  fwprintf(stdout, L"serving %ls at %ls (Ctrl+C stops)\n", full, server.BaseUrl().c_str());
  // The wait below can last indefinitely, and redirected output would otherwise sit in the buffer
  // with the address unseen.
  fflush(stdout);
  WaitForSingleObject(stop.get(), INFINITE);
  fwprintf(stdout, L"serve: stopped after %d request(s)\n", server.TotalRequests());
  return 0;
}

const HostCommand g_serve(kName,
                          L"serve DIR [--port N] [--slow MS]\n      serves the files below DIR on 127.0.0.1 (port N, or one "
                          L"the system picks) until stopped;\n      --slow sends each file in 1 KiB pieces MS apart",
                          &RunServe);

}  // namespace
