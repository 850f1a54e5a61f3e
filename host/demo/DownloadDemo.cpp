// Demo step: a download through the wrapper from a server of its own on
// 127.0.0.1, into a temporary folder that is removed afterwards; then the
// same file cut short by the server, which is refused and leaves the saved
// copy as it was.
#include <windows.h>

#include <cstdio>
#include <string>

#include "Command.h"
#include "DemoGame.h"
#include "DemoSummary.h"
#include "DownloadCommand.h"
#include "HttpServer.h"

namespace {

std::string DemoBytes(size_t size) {
  std::string bytes(size, '\0');
  unsigned value = 2166136261u;
  for (char& c : bytes) {
    value = value * 16777619u + 7;
    c = static_cast<char>(value >> 24);
  }
  return bytes;
}

int RunDownloadDemo(const HostArgs&) {
  const std::string body = DemoBytes(2 * 1024 * 1024);
  VexoHttp::HttpServer server;
  server.AddRoute("/demo/files/demo.pak", body);
  VexoHttp::Fault paced;  // slow enough for the bar to move
  paced.chunkSize = 128 * 1024;
  paced.chunkDelayMs = 40;
  server.SetFault("/demo/files/demo.pak", paced);
  if (!server.Start()) {
    fwprintf(stderr, L"download demo: cannot start the local server\n");
    return 1;
  }

  const demo::DemoFolder folder(L"vexo-download-demo-");
  wchar_t previous[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, previous);
  if (!folder.created() || !SetCurrentDirectoryW(folder.path().c_str())) {
    fwprintf(stderr, L"download demo: cannot use %ls\n", folder.path().c_str());
    return 1;
  }
  const std::wstring address = server.Url("/demo/files/demo.pak");
  fwprintf(stdout, L"downloading %ls\n", address.c_str());
  int result = DownloadWithProgress(address, L"demo.pak");
  const std::wstring file = folder.path() + L"\\demo.pak";
  if (result == 0 && demo::ReadFileBytes(file) != body) {
    fwprintf(stderr, L"download demo: the file differs from the served one\n");
    result = 1;
  }
  if (result == 0) {
    // A server that ends the chunked body before its last chunk: not saved.
    VexoHttp::Fault cut;
    cut.chunked = VexoHttp::Fault::Chunked::kCutBeforeLastChunk;
    server.SetFault("/demo/files/demo.pak", cut);
    fwprintf(stdout, L"downloading it again from a server that cuts the body short:\n");
    const bool refused = DownloadWithProgress(address, L"demo.pak") != 0 && demo::ReadFileBytes(file) == body;
    if (!refused) {
      fwprintf(stderr, L"download demo: the cut body was not refused, or the saved file changed\n");
      result = 1;
    } else {
      DemoSummary::Add(L"downloaded 2 MiB through the download wrapper, refused a body cut short");
    }
  }
  SetCurrentDirectoryW(previous);  // the folder can go only when it is no longer the current one
  return result;
}

const HostDemoStep g_demoStep(50, L"download through the download wrapper", &RunDownloadDemo);

}  // namespace
