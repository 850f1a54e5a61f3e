// How many progress events the update component turns into host records per
// second: VexoCore.dll loaded as a host loads it, UpdateTestFact.dll's
// recording version updater started through command 0x100, and its
// registered sink fed progress records as fast as the component takes them.
// Each event sends one "VERSIONUPDATEINFO" record and writes its statistics
// and log lines. Prints "update-records-per-s: <n>" (best of three).
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "CoreModule.h"
#include "UpdateTestSupport.h"
#include "vexo/IUpdate.h"
#include "vexo/UpdateProgressRecords.h"

namespace {

constexpr int kEventsPerRound = 20000;
constexpr int kBatch = 1000;  // statistics journal emptied between batches

double Seconds(LARGE_INTEGER from, LARGE_INTEGER to) {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  return static_cast<double>(to.QuadPart - from.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// Only counts: the bench measures the component, not a recorder.
class CountingChannel final : public Brisa::IMessageChannel {
 public:
  int SendRecord(const void*, DWORD size) override {
    if (size == sizeof(Brisa::VersionUpdateInfoRecord)) ++records;
    return 1;
  }
  long records = 0;
};

// A download then an install, item by item, as an updater reports them.
Brisa::VersionProgressRecord EventNumber(int n) {
  Brisa::VersionProgressRecord record = {};
  const int item = n / 500;
  _snwprintf(record.szItemName, 259, L"data\\pack%04d.pak", item);
  _snwprintf(record.szVersionKey, 259, L"1.0.%d", item / 10);
  wcscpy(record.szVersionLabel, L"Version 1.0");
  wcscpy(record.szProjectText, L"Vexo Online");
  record.dwStep = (n % 4 == 3) ? 2 : 1;
  record.dwTotalProgress = static_cast<DWORD>((n / 200) % 101);
  record.dwSingleProgress = static_cast<DWORD>(n % 101);
  record.dwSpeed = (n % 7 == 0) ? 0 : 1000000 + static_cast<DWORD>(n % 5000);
  record.dwTotalSize = 512u << 20;
  record.ullRequiredSize = 1 << 20;
  record.ullDownloaded = static_cast<ULONGLONG>(n) * 4096;
  return record;
}

}  // namespace

int wmain() {
  UpdateTest::UpdaterLibrary factory;
  CoreModule module;
  TempDirectory game;
  if (!module.loaded() || factory.handle() == nullptr || !game.valid()) {
    fprintf(stderr, "update bench: VexoCore.dll or UpdateTestFact.dll not loaded\n");
    return 1;
  }
  module.SetFactoryHandle(factory.handle());
  auto* update = module.CreateAs<Brisa::IUpdateComponent>(Brisa::IUpdate::kComponentId);
  if (update == nullptr) return 1;
  UpdateTest::RecordingHost host;
  CountingChannel channel;
  update->SetMessageChannel(&channel);
  update->InitWithGame(&host, game.path().c_str(), 7, 0);
  BYTE start[sizeof(Brisa::EmptyRecord)] = {};
  const DWORD command = 0x100;
  memcpy(start, &command, sizeof(command));
  Brisa::IVersionUpdaterEvent* sink = nullptr;
  if (update->Execute(start, sizeof(start)) != 1 || (sink = factory.Sink()) == nullptr) {
    fprintf(stderr, "update bench: the update did not start\n");
    update->Release(FALSE);
    return 1;
  }

  double best = 0;
  for (int round = 0; round < 3; ++round) {
    const long before = channel.records;
    LARGE_INTEGER from, to;
    QueryPerformanceCounter(&from);
    for (int n = 0; n < kEventsPerRound; ++n) {
      const Brisa::VersionProgressRecord record = EventNumber(n);
      sink->OnVersionUpdateInfo(&record);
      if (n % kBatch == 0) host.report.writes.clear();
    }
    QueryPerformanceCounter(&to);
    const double perSecond = static_cast<double>(channel.records - before) / Seconds(from, to);
    if (perSecond > best) best = perSecond;
  }
  printf("update-records-per-s: %.0f\n", best);
  update->Release(FALSE);
  return 0;
}
