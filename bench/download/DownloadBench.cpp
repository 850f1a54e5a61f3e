// Best of three: a 64 MB file through StartDownload to the end event (file
// written and moved into place), and the same body read with WinHTTP into
// memory. Lines "name: value".
#include <windows.h>
#include <winhttp.h>

#include <cstdio>
#include <string>
#include <vector>

#include "CoreModule.h"
#include "HttpServer.h"
#include "interfaces/IDownloadEngine.h"
#include "interfaces/IDownloadWrapper.h"
#include "util/ScopedHandle.h"

namespace {

constexpr size_t kBytes = 64 * 1024 * 1024;

double Seconds(LARGE_INTEGER from, LARGE_INTEGER to) {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  return static_cast<double>(to.QuadPart - from.QuadPart) / static_cast<double>(frequency.QuadPart);
}

LARGE_INTEGER Now() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return now;
}

class EndSink final : public Brisa::IDownloadEngineEvent {
 public:
  EndSink() : m_done(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
  int Reserved0() override { return 1; }
  void OnTaskStart(int, DWORD) override {}
  void OnTaskProgress(int, ULONGLONG, ULONGLONG) override {}
  void OnTaskSuccess(int, const wchar_t*) override { SetEvent(m_done.get()); }
  void OnTaskFail(int, DWORD code) override {
    m_failure = code;
    SetEvent(m_done.get());
  }
  bool Wait() {
    const bool ended = WaitForSingleObject(m_done.get(), 120000) == WAIT_OBJECT_0;
    ResetEvent(m_done.get());
    return ended && m_failure == 0;
  }

 private:
  Brisa::ScopedHandle m_done;
  volatile DWORD m_failure = 0;
};

// One download through the module; seconds, or a negative number on failure.
double WrapperRun(const std::wstring& address) {
  CoreModule module;
  auto* wrapper = module.CreateAs<Brisa::IDownloadWrapper>(Brisa::IDownloadWrapper::kComponentId);
  if (wrapper == nullptr) return -1;
  EndSink sink;
  wrapper->SetDownloadEventSink(&sink);
  const LARGE_INTEGER start = Now();
  const bool ok = wrapper->StartDownload(address.c_str(), L"bench.bin", 1, 1) != 0 && sink.Wait();
  const LARGE_INTEGER end = Now();
  wrapper->Release(TRUE);
  return ok ? Seconds(start, end) : -1;
}

double WinHttpRun(USHORT port) {
  const LARGE_INTEGER start = Now();
  HINTERNET session = WinHttpOpen(L"bench", WINHTTP_ACCESS_TYPE_NO_PROXY, nullptr, nullptr, 0);
  HINTERNET connection = WinHttpConnect(session, L"127.0.0.1", port, 0);
  HINTERNET request = WinHttpOpenRequest(connection, L"GET", L"/bench/bench.bin", nullptr, nullptr, nullptr, 0);
  size_t total = 0;
  if (WinHttpSendRequest(request, nullptr, 0, nullptr, 0, 0, 0) && WinHttpReceiveResponse(request, nullptr)) {
    std::vector<BYTE> buffer(64 * 1024);
    DWORD read = 0;
    while (WinHttpReadData(request, buffer.data(), static_cast<DWORD>(buffer.size()), &read) && read > 0)
      total += read;
  }
  WinHttpCloseHandle(request);
  WinHttpCloseHandle(connection);
  WinHttpCloseHandle(session);
  return total == kBytes ? Seconds(start, Now()) : -1;
}

template <typename Run>
double Best(Run run) {
  double best = -1;
  for (int i = 0; i < 3; ++i) {
    const double t = run();
    if (t < 0) return -1;
    if (best < 0 || t < best) best = t;
  }
  return best;
}

}  // namespace

int wmain() {
  std::string body(kBytes, '\0');
  for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>((i * 2654435761u) >> 13);
  VexoHttp::HttpServer server;
  server.AddRoute("/bench/bench.bin", body);
  if (!server.Start()) return 1;

  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  const std::wstring folder = std::wstring(temp) + L"vexo-download-bench-" + std::to_wstring(GetCurrentProcessId());
  if (!CreateDirectoryW(folder.c_str(), nullptr) || !SetCurrentDirectoryW(folder.c_str())) return 1;

  const double wrapper = Best([&] { return WrapperRun(server.Url("/bench/bench.bin")); });
  const double plain = Best([&] { return WinHttpRun(server.Port()); });
  DeleteFileW((folder + L"\\bench.bin").c_str());
  SetCurrentDirectoryW(temp);
  RemoveDirectoryW(folder.c_str());
  if (wrapper < 0 || plain < 0) {
    printf("download-bench: failed\n");
    return 1;
  }
  printf("download-mb: %u\n", static_cast<unsigned>(kBytes >> 20));
  printf("wrapper-download-seconds: %.3f\n", wrapper);
  printf("wrapper-download-mb-per-s: %.0f\n", kBytes / wrapper / 1e6);
  printf("winhttp-memory-read-seconds: %.3f\n", plain);
  printf("wrapper-vs-winhttp-ratio: %.2f\n", plain / wrapper);
  return 0;
}
