// CPU of an idle update run: VexoCore.dll's update component driving the
// version updater stand-in, whose version server accepts the request for the
// manifest and never answers, so that only the component's 2000 ms progress
// interval is at work. The figure is the process's CPU time (user + kernel)
// between the first and the last interval record over the wall time between
// them. Prints "interval-idle-cpu-percent: N".
#include <windows.h>

#include <cstdio>
#include <string>

#include "CoreModule.h"
#include "HttpServer.h"
#include "Publish.h"
#include "UpdateSession.h"
#include "util/LinkSafety.h"

namespace {

constexpr DWORD kIdleRunMs = 13000;  // six or seven interval records

ULONGLONG ProcessCpu100ns() {
  FILETIME created, exited, kernel, user;
  if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0;
  auto value = [](const FILETIME& t) { return (static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
  return value(kernel) + value(user);
}

class IntervalRecords final : public UpdateRecordSink {
 public:
  void OnProgress(const UpdateProgressView&) override {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    const ULONGLONG cpu = ProcessCpu100ns();
    if (records++ == 0) {
      firstWall = now;
      firstCpu = cpu;
    }
    lastWall = now;
    lastCpu = cpu;
  }
  int records = 0;
  LARGE_INTEGER firstWall = {}, lastWall = {};
  ULONGLONG firstCpu = 0, lastCpu = 0;
};

}  // namespace

int wmain() {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  const std::wstring work = std::wstring(temp) + L"vexo-idle-bench-" + std::to_wstring(GetCurrentProcessId());
  const std::wstring www = work + L"\\www", game = work + L"\\game";
  std::wstring error, blocked;
  if (!VexoManifest::WriteSampleGame(game, error) || !VexoManifest::WriteSampleVersionSet(www, false, nullptr, error)) {
    fwprintf(stderr, L"%ls\n", error.c_str());
    return 1;
  }
  int status = 1;
  {
    VexoHttp::HttpServer server(www);
    VexoHttp::Fault silent;
    silent.neverAnswer = true;
    server.SetFault("/manifest.xml", silent);
    CoreModule module;
    if (server.Start()) {
      UpdateOptions options;
      options.gameDir = game;
      options.server.hostName = L"127.0.0.1";
      options.server.port = server.Port();
      IntervalRecords records;
      {
        UpdateSession session(module, options, &records);
        session.Run(kIdleRunMs);
      }
      if (records.records >= 2) {
        LARGE_INTEGER frequency;
        QueryPerformanceFrequency(&frequency);
        const double wall = static_cast<double>(records.lastWall.QuadPart - records.firstWall.QuadPart) /
                            static_cast<double>(frequency.QuadPart);
        const double cpu = static_cast<double>(records.lastCpu - records.firstCpu) / 1e7;
        wprintf(L"interval-idle-records: %d\n", records.records);
        wprintf(L"interval-idle-cpu-percent: %.2f\n", wall > 0 ? cpu / wall * 100.0 : 0.0);
        status = 0;
      } else {
        fwprintf(stderr, L"fewer than two interval records in %lu ms\n", kIdleRunMs);
      }
    }
  }
  Brisa::DeleteTreeWithoutFollowingLinks(work, &blocked);
  return status;
}
