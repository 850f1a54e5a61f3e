// download_bench --port N --bytes B --curl-seconds S
// Against a server that bench.sh started (launcher-host serve) with
// /bench.bin of B bytes, in the current directory (bench.sh's temporary
// folder), best of three each, every program writing the body to a file:
//   the WinHTTP ceiling: a plain WinHTTP program with full-size reads into a
//     large buffer, one file write per read;
//   the Winsock ceiling: a plain socket reader, one file write per receive;
//   the download wrapper's engine: StartDownload to the success event;
//   the fixer's quick engine (1552): CreateTask to OnDownloadSuccess;
// each engine after a small download of /warm.bin that obtains what it needs.
// DOWNLOAD_BENCH_VERBOSE=1 prints every run's time to stderr.
// Each ratio is curl's time (measured by bench.sh) over the program's. Every
// run starts without its output file (replacing a large file costs time of
// its own), as curl's runs do.
#include <winsock2.h>
#include <windows.h>
#include <winhttp.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cwchar>
#include <string>
#include <vector>

#include "CoreModule.h"
#include "FactoryLibrary.h"
#include "interfaces/IBrisaComponentFactory.h"
#include "interfaces/IDownloadAndUpdateEvent.h"
#include "interfaces/IDownloadEngine.h"
#include "vexo/IDownloadWrapper.h"
#include "interfaces/IQuickDLEngine.h"
#include "util/ScopedHandle.h"

namespace {

using Brisa::ScopedHandle;
using Brisa::ScopedInternetHandle;

// Five minutes for each single wait: the warm-up and the timed download of an engine run each get
// the full span.
constexpr DWORD kWaitMs = 300000;
// 16 MiB, small enough that the casts of the buffer size to DWORD and int below lose nothing.
constexpr size_t kCeilingBuffer = 16 * 1024 * 1024;

// Seconds on the performance counter. The zero point is arbitrary, so only the difference of two
// calls means anything.
double Now() {
  LARGE_INTEGER frequency, now;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&now);
  return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// Joins the two 32-bit halves: high 1 and low 0 give 4294967296. A missing file gives 0, which
// cannot pass for a full download because wmain refuses a byte count of 0.
unsigned long long FileSize(const wchar_t* path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(path, GetFileExInfoStandard, &data)) return 0;
  return (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// An output file that replaces what was there. A failed open is not reported by the constructor;
// it shows as the first Write returning false.
class OutputFile {
 public:
  explicit OutputFile(const wchar_t* path)
      : m_file(CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  // A short write counts as a failure. The size goes through a DWORD, so a caller must stay below
  // 4 GiB per call; the callers here pass at most one buffer.
  bool Write(const char* data, size_t size) {
    DWORD written = 0;
    return m_file.valid() && WriteFile(m_file.get(), data, static_cast<DWORD>(size), &written, nullptr) &&
           written == size;
  }
  void Close() { m_file.reset(); }

 private:
  ScopedHandle m_file;
};

// Seconds, or a negative number when the body did not arrive whole.
double WinHttpCeiling(USHORT port, unsigned long long bytes) {
  // Done before the clock starts. On a first run there is nothing to delete and the failed call is
  // ignored.
  DeleteFileW(L"winhttp.bin");
  // The time includes opening the session, connecting and allocating the buffer, not just the
  // transfer.
  const double start = Now();
  ScopedInternetHandle session(WinHttpOpen(L"bench", WINHTTP_ACCESS_TYPE_NO_PROXY, nullptr, nullptr, 0));
  ScopedInternetHandle connection(WinHttpConnect(session.get(), L"127.0.0.1", port, 0));
  ScopedInternetHandle request(
      WinHttpOpenRequest(connection.get(), L"GET", L"/bench.bin", nullptr, nullptr, nullptr, 0));
  // The session and the connection are not tested by themselves: WinHTTP refuses a null parent
  // handle, so an earlier failure arrives here as a null request.
  if (!request || !WinHttpSendRequest(request.get(), nullptr, 0, nullptr, 0, 0, 0) ||
      !WinHttpReceiveResponse(request.get(), nullptr))
    return -1;
  std::vector<char> buffer(kCeilingBuffer);
  unsigned long long total = 0;
  {
    OutputFile out(L"winhttp.bin");  // closed before the clock stops, as the engines' files are
    DWORD read = 0;
    // A successful read of 0 bytes is the end of the body. A failed read leaves the loop as well,
    // and the byte count below tells the two apart.
    while (WinHttpReadData(request.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &read) && read > 0) {
      if (!out.Write(buffer.data(), read)) return -1;
      total += read;
    }
  }
  return total == bytes ? Now() - start : -1;
}

// Fetches the body over one blocking connection and cuts off the response head by hand. Needs the
// WSAStartup made in wmain. Returns seconds, or -1 when a step fails or the byte count differs.
double WinsockCeiling(USHORT port, unsigned long long bytes) {
  DeleteFileW(L"winsock.bin");
  const double start = Now();
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  // The length header is never parsed, so the end of the connection has to mark the end of the
  // body. HTTP/1.1 keeps connections open by default, hence "Connection: close".
  const std::string request = "GET /bench.bin HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
  if (s == INVALID_SOCKET || connect(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      send(s, request.data(), static_cast<int>(request.size()), 0) != static_cast<int>(request.size())) {
    closesocket(s);
    return -1;
  }
  std::vector<char> buffer(kCeilingBuffer);
  unsigned long long total = 0;
  bool inBody = false;
  std::string head;
  OutputFile out(L"winsock.bin");
  for (;;) {
    const int got = recv(s, buffer.data(), static_cast<int>(buffer.size()), 0);
    // 0 is the server's orderly close, a negative value an error. Both end the loop, and the total
    // decides whether the run counts.
    if (got <= 0) break;
    size_t from = 0;
    if (!inBody) {
      // The blank line that ends the head may be split between two receives, so the search runs
      // over everything gathered so far.
      head.append(buffer.data(), static_cast<size_t>(got));
      const size_t end = head.find("\r\n\r\n");
      if (end == std::string::npos) continue;
      inBody = true;
      // The bytes after the blank line all came with this receive, so they are counted back from
      // its end. With 150 bytes gathered before, 1000 received now and the blank line at 196, head
      // holds 1150 bytes, 950 of them body, and the body starts at offset 50.
      from = static_cast<size_t>(got) - (head.size() - end - 4);
    }
    // When the head ends exactly at the end of a receive this writes 0 bytes, which succeeds and
    // adds nothing.
    if (!out.Write(buffer.data() + from, static_cast<size_t>(got) - from)) break;
    total += static_cast<size_t>(got) - from;
  }
  closesocket(s);
  out.Close();  // before the clock stops, as the engines' files are
  return total == bytes ? Now() - start : -1;
}

// Turns the wrapper's callbacks into something a thread can block on. The waiting thread pumps no
// messages, so the end event must come from another thread or from inside StartDownload.
class EngineSink final : public Brisa::IDownloadEngineEvent {
 public:
  int Reserved0() override { return 1; }
  void OnTaskStart(int, DWORD) override {}
  void OnTaskProgress(int, ULONGLONG, ULONGLONG) override {}
  void OnTaskSuccess(int, const wchar_t*) override { SetEvent(m_done.get()); }
  void OnTaskFail(int, DWORD code) override {
    // Stored before the event is set, so that the thread released by it already sees the code.
    m_failure = code;
    SetEvent(m_done.get());
  }
  // False for a timeout as well as for a reported failure; after a timeout failure() is still 0.
  bool Wait() { return WaitForSingleObject(m_done.get(), kWaitMs) == WAIT_OBJECT_0 && m_failure == 0; }
  // Needed between two downloads: the event is manual-reset, and without this the second Wait
  // would return at once on the first one's signal. m_failure is left alone; it is 0 whenever Wait
  // has just returned true.
  void Reset() { ResetEvent(m_done.get()); }
  DWORD failure() const { return m_failure; }

 private:
  ScopedHandle m_done{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  volatile DWORD m_failure = 0;
};

double WrapperEngine(USHORT port, unsigned long long bytes) {
  CoreModule module;
  auto* wrapper = module.CreateAs<Brisa::IDownloadWrapper>(Brisa::IDownloadWrapper::kComponentId);
  if (wrapper == nullptr) return -1;
  EngineSink sink;
  wrapper->SetDownloadEventSink(&sink);
  // A small download first: the engine and the factory are obtained by then.
  const std::wstring warm = L"http://127.0.0.1:" + std::to_wstring(port) + L"/warm.bin";
  // A return of 0 means that no download was started, and the wait is then skipped instead of
  // running into its time limit.
  if (wrapper->StartDownload(warm.c_str(), L"warm.bin", 1, 1) == 0 || !sink.Wait()) return -1;
  sink.Reset();
  const std::wstring address = L"http://127.0.0.1:" + std::to_wstring(port) + L"/bench.bin";
  DeleteFileW(L"bench.bin");
  const double start = Now();
  const bool ok = wrapper->StartDownload(address.c_str(), L"bench.bin", 1, 1) != 0 && sink.Wait();
  // Taken before the release and the size check, so neither is part of the figure.
  const double seconds = Now() - start;
  wrapper->Release(TRUE);
  // The code is 0 when the download was refused or the wait ran out, since only OnTaskFail sets
  // it.
  if (!ok) fprintf(stderr, "download-bench: the wrapper's engine failed with %lu\n", sink.failure());
  // The success event alone is not enough: the file on disk must also have the expected size.
  return ok && FileSize(L"bench.bin") == bytes ? seconds : -1;
}

// The same latch as EngineSink for the quick engine's interface. Only success and error end a
// wait; progress, verify, fix and update events are ignored.
class QuickSink final : public Brisa::IDownloadAndUpdateEvent {
 public:
  int Reserved0() override { return 1; }
  void OnDownloadSuccess(DWORD, DWORD) override { SetEvent(m_done.get()); }
  void OnDownloadError(DWORD, DWORD code) override {
    m_failure = code;
    SetEvent(m_done.get());
  }
  void OnProgressChanged(DWORD, DWORD, DWORD, DWORD, DWORD, DWORD) override {}
  void OnProgressVerify(DWORD, DWORD, DWORD, DWORD, DWORD) override {}
  void OnProgressFixing(DWORD, DWORD, DWORD, DWORD, DWORD) override {}
  void OnProgressUpdating(DWORD, DWORD, DWORD, DWORD, DWORD) override {}
  void OnUpdateSuccess(DWORD) override {}
  void OnUpdateFail(DWORD, DWORD) override {}
  bool Wait() { return WaitForSingleObject(m_done.get(), kWaitMs) == WAIT_OBJECT_0 && m_failure == 0; }
  void Reset() { ResetEvent(m_done.get()); }
  DWORD failure() const { return m_failure; }

 private:
  ScopedHandle m_done{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  volatile DWORD m_failure = 0;
};

// Works like WrapperEngine, but reaches the engine through the component factory and passes
// addresses and file names as narrow strings. Loading the library and starting the engine happen
// before the clock starts.
double QuickEngine(USHORT port, unsigned long long bytes) {
  Brisa::IBrisaComponentFactory* factory = FactoryOfLibrary(LoadLibraryW(L"BrisaFact.dll"));
  auto* engine = factory == nullptr ? nullptr
                                    : static_cast<Brisa::IQuickDLEngine*>(
                                          factory->CreateComponent(Brisa::IQuickDLEngine::kComponentId, nullptr));
  if (engine == nullptr) return -1;
  QuickSink sink;
  engine->Initialize(L"", 0);
  // Registered before Start and the first task, so no end event can come before there is a sink to
  // take it.
  engine->AddEventSink(&sink, 0);
  const std::string warm = "http://127.0.0.1:" + std::to_string(port) + "/warm.bin";
  if (!engine->Start() || engine->CreateTask(warm.c_str(), "warm.bin", 0, 1, 0, 0, 0) == Brisa::kInvalidDLTaskId ||
      !sink.Wait())
    return -1;
  sink.Reset();
  const std::string address = "http://127.0.0.1:" + std::to_string(port) + "/bench.bin";
  DeleteFileW(L"quick.bin");
  const double start = Now();
  const bool ok = engine->CreateTask(address.c_str(), "quick.bin", 0, 1, 0, 0, 0) != Brisa::kInvalidDLTaskId &&
                  sink.Wait();
  const double seconds = Now() - start;
  // The sink is a local object, so it is taken off the engine before this function returns.
  engine->RemoveEventSink(&sink);
  engine->Release(FALSE);
  if (!ok) fprintf(stderr, "download-bench: the quick engine failed with %lu\n", sink.failure());
  return ok && FileSize(L"quick.bin") == bytes ? seconds : -1;
}

template <typename Run>
double Best(Run run) {
  // -1 stands for "no run yet", which is why the comparison below tests for it first.
  double best = -1;
  for (int i = 0; i < 3; ++i) {
    const double t = run();
    if (getenv("DOWNLOAD_BENCH_VERBOSE") != nullptr) fprintf(stderr, "  run %.3f s\n", t);
    // One failed run fails the whole figure and skips the rest. The verbose line comes before this
    // test, so a failed run is printed too, as -1.000.
    if (t < 0) return -1;
    if (best < 0 || t < best) best = t;
  }
  return best;
}

// A ratio above 1 means faster than curl: 1.2 s for curl against 0.8 s here prints 1.50. MB is
// 1,000,000 bytes, so 1,000,000,000 bytes in 0.8 s print as 1250 MB/s.
void PrintFigure(const char* name, double seconds, double curlSeconds, unsigned long long bytes, const char* label) {
  if (seconds < 0) {
    printf("%s: failed%s\n", name, label);
    return;
  }
  printf("%s: %.2f%s (%.3f s, %.0f MB/s)\n", name, curlSeconds / seconds, label, seconds, bytes / seconds / 1e6);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  unsigned long port = 0;
  unsigned long long bytes = 0;
  double curlSeconds = 0;
  // Takes the arguments in pairs. An unknown name is skipped with its value, and a last name
  // without a value is ignored.
  for (int i = 1; i + 1 < argc; i += 2) {
    if (wcscmp(argv[i], L"--port") == 0) port = wcstoul(argv[i + 1], nullptr, 10);
    if (wcscmp(argv[i], L"--bytes") == 0) bytes = _wcstoui64(argv[i + 1], nullptr, 10);
    if (wcscmp(argv[i], L"--curl-seconds") == 0) curlSeconds = _wtof(argv[i + 1]);
  }
  // Text that is not a number parses as 0, so it is refused here together with a missing option.
  // The port is tested while still wide, before the cast to USHORT could cut it.
  if (port == 0 || port > 65535 || bytes == 0 || curlSeconds <= 0) {
    fprintf(stderr, "usage: download_bench --port N --bytes B --curl-seconds S\n");
    return 2;
  }
  WSADATA data;
  // WinsockCeiling cannot open a socket without it.
  WSAStartup(MAKEWORD(2, 2), &data);
  const USHORT p = static_cast<USHORT>(port);
  // The four programs run one after another, never side by side, so they do not compete for the
  // disk or the server.
  const double winhttp = Best([&] { return WinHttpCeiling(p, bytes); });
  const double winsock = Best([&] { return WinsockCeiling(p, bytes); });
  const double wrapper = Best([&] { return WrapperEngine(p, bytes); });
  const double quick = Best([&] { return QuickEngine(p, bytes); });
  for (const wchar_t* file : {L"winhttp.bin", L"winsock.bin", L"bench.bin", L"warm.bin", L"quick.bin"})
    DeleteFileW(file);

  // Whole units of 1,048,576 bytes, rounded down, unlike the MB/s figures: 1073741824 bytes print
  // as 1024.
  printf("download-mb: %llu\n", bytes >> 20);
  printf("curl-seconds: %.3f (%.0f MB/s)\n", curlSeconds, bytes / curlSeconds / 1e6);
  PrintFigure("winhttp-ceiling-ratio-vs-curl", winhttp, curlSeconds, bytes, "");
  PrintFigure("winsock-ceiling-ratio-vs-curl", winsock, curlSeconds, bytes, "");
  // This figure and the next share one name; the label after the number tells them apart.
  PrintFigure("download-ratio-vs-curl", wrapper, curlSeconds, bytes, " download wrapper's engine");
  PrintFigure("download-ratio-vs-curl", quick, curlSeconds, bytes, " fixer's quick engine");
  // The better ceiling is the shorter time, or the one that worked if the other failed. If both
  // failed the value is negative and the line is left out. With 0.60 s and 0.50 s the ceiling is
  // 0.50, and an engine that took 0.625 s gets 0.80.
  const double ceiling = winhttp < 0 ? winsock : winsock < 0 ? winhttp : std::min(winhttp, winsock);
  if (ceiling > 0 && wrapper > 0 && quick > 0)
    printf("engines-vs-better-ceiling: %.2f download wrapper's engine, %.2f fixer's quick engine\n",
           ceiling / wrapper, ceiling / quick);
  // The figures that could be measured are printed even when another failed; the exit code then
  // tells the caller.
  return winhttp < 0 || winsock < 0 || wrapper < 0 || quick < 0 ? 1 : 0;
}
