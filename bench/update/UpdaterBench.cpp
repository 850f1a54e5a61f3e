// The version updater stand-in (1014) updating a 256 MiB version, for the
// comparison with curl fetching the same files from the same server
// (bench/update/bench.sh drives it). Subcommands, each on a work folder:
//   generate <work>        the version set in <work>\www and the game at 1.0 in <work>\game
//   serve <work>           serves <work>\www on 127.0.0.1, writes the port to <work>\port.txt,
//                          and ends when <work>\stop appears
//   update <work> <port>   puts the game back to 1.0, then one update run through the
//                          updater: prints "updater-seconds: N" (from UpdateVersion to
//                          OnUpdateSuccess: download, MD5 verification, install)
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "FactoryLibrary.h"
#include "HttpServer.h"
#include "InstalledVersion.h"
#include "Publish.h"
#include "interfaces/ICommonVersionUpdater.h"
#include "util/LinkSafety.h"

namespace {

using namespace VexoManifest;

// Update gives up after kRunLimitMs, counted from the moment the updater has started.
constexpr int kFiles = 8;
constexpr size_t kFileBytes = 32 * 1024 * 1024;  // 8 x 32 MiB = 256 MiB
constexpr DWORD kRunLimitMs = 10 * 60 * 1000;

// Fills the buffer four bytes at a time from a generator whose state wraps at 32 bits, so a seed
// yields the same bytes in each run. A size that is no multiple of 4 keeps zero bytes at its end:
// with size 10, offsets 0 and 4 are written and bytes 8 and 9 stay 0.
std::string Pattern(size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  unsigned state = seed * 2654435761u + 1;
  for (size_t i = 0; i + 4 <= size; i += 4) {
    state = state * 1664525u + 1013904223u;
    memcpy(&bytes[i], &state, 4);
  }
  return bytes;
}

// Each version's files are written before its folder is scanned, and the manifest is written last,
// once both versions are in it. Version 1.0 gets game.exe and 1.1 gets only the pack files.
int Generate(const std::wstring& work) {
  std::wstring error;
  const std::wstring www = work + L"\\www";
  Manifest manifest;
  manifest.product = L"Bench Game";
  Version base;
  base.key = L"1.0";
  base.label = L"1.0";
  // The comma expression prints the error and then yields 1, the exit code of a failed subcommand.
  if (!WriteFileAt(www + L"\\1.0", L"game.exe", "1.0", error)) return fwprintf(stderr, L"%ls\n", error.c_str()), 1;
  if (!ScanVersionFolder(www, base, error)) return fwprintf(stderr, L"%ls\n", error.c_str()), 1;
  manifest.versions.push_back(base);
  Version next;
  next.key = L"1.1";
  next.label = L"1.1";
  // The index plus one is the seed, so part0 to part7 are built from seeds 1 to 8 and differ in
  // content.
  for (int i = 0; i < kFiles; ++i)
    if (!WriteFileAt(www + L"\\1.1", L"data\\part" + std::to_wstring(i) + L".pak", Pattern(kFileBytes, i + 1), error))
      return fwprintf(stderr, L"%ls\n", error.c_str()), 1;
  if (!ScanVersionFolder(www, next, error)) return fwprintf(stderr, L"%ls\n", error.c_str()), 1;
  manifest.versions.push_back(next);
  if (!WriteManifestFile(www, manifest, error)) return fwprintf(stderr, L"%ls\n", error.c_str()), 1;
  return 0;
}

// The port file is written only after the server has started, so a driver that waits for the file
// can connect as soon as it has read the port. The server is a local object and lives until the
// stop file ends the loop, which looks for it every 100 ms.
int Serve(const std::wstring& work) {
  VexoHttp::HttpServer server(work + L"\\www");
  if (!server.Start()) return fwprintf(stderr, L"the server does not start\n"), 1;
  std::wstring error;
  if (!WriteFileAt(work, L"port.txt", std::to_string(server.Port()), error))
    return fwprintf(stderr, L"%ls\n", error.c_str()), 1;
  // The driver script says when it is done by creating the stop file.
  while (GetFileAttributesW((work + L"\\stop").c_str()) == INVALID_FILE_ATTRIBUTES) Sleep(100);
  return 0;
}

// Turns the updater's callbacks into two values that Update reads: whether the run is over, and
// its failure code. Two callbacks call straight back into the updater to let the run go on; the
// empty ones are there because the interface requires them.
class EndSink final : public Brisa::IVersionUpdaterEvent {
 public:
  // Borrowed: Update creates and releases it. It must be set before the sink is registered,
  // because the callbacks use it without a null test.
  Brisa::ICommonVersionUpdater* updater = nullptr;
  bool ended = false;
  DWORD failure = 0;

  int Reserved0() override { return 1; }
  void OnUpdateSuccess(const Brisa::UpdateResultBlock*, const wchar_t*) override { ended = true; }
  void OnUpdateFail(const Brisa::UpdateResultBlock*, DWORD code, const wchar_t* file) override {
    fwprintf(stderr, L"update failed: %lu %ls\n", code, file != nullptr ? file : L"");
    failure = code;
    ended = true;
  }
  void OnUpdaterSignal3() override {}
  void OnNeedBackgroundUpdate() override {}
  void OnVersionUpdateInfo(const Brisa::VersionProgressRecord*) override {}
  void OnUpdaterSignal6() override {}
  void OnUpdaterSignal7() override {}
  void Reserved8() override {}
  void OnPluginDownloadAllSuccess() override { updater->Continue(); }
  void OnTaskRecord(const Brisa::UpdateTaskRecord*) override { updater->Command25(); }
  void OnUpdaterValue(DWORD, DWORD) override {}
  // Ends the wait with no failure code. Update's check of the installed version then decides: a
  // game still at 1.0 counts as failed.
  void OnNeedSelfUpdate() override { ended = true; }
  void SetUpdaterText13(const wchar_t*) override {}
  void SetUpdaterValue14(DWORD) override {}
  void SetUpdaterText15(const wchar_t*) override {}
  void SetUpdaterValue16(DWORD) override {}
  void OnUpdaterPair(DWORD, DWORD) override {}
  void OnNotifyText(const wchar_t*, DWORD, DWORD, DWORD, DWORD) override {}
  void Reserved19() override {}
  void OnWaitNotice(DWORD) override {}
  void OnRecvConfigData(Brisa::IUpdateConfigData*, DWORD) override {}
  void SetUpdaterValue22(DWORD) override {}
  void OnNeedCopyTempFilesToDest() override {}
};

// Deletes the game folder first, so that a 1.1 left by an earlier run can't turn this one into an
// update with nothing to do. The time printed covers only the update itself, not this preparation
// or the loading of the library.
int Update(const std::wstring& work, WORD port) {
  const std::wstring game = work + L"\\game";
  std::wstring error, blocked;
  Brisa::DeleteTreeWithoutFollowingLinks(game, &blocked);
  if (!WriteFileAt(game, L"game.exe", "1.0", error) || !WriteInstalledVersion(game, L"1.0", error))
    return fwprintf(stderr, L"%ls\n", error.c_str()), 1;

  // A missing factory and a missing component both end as a null updater, so one test and one
  // message cover both.
  Brisa::IBrisaComponentFactory* factory = FactoryOfLibrary(LoadLibraryW(L"BrisaFact.dll"));
  auto* updater = factory != nullptr ? static_cast<Brisa::ICommonVersionUpdater*>(factory->CreateComponent(
                                           Brisa::ICommonVersionUpdater::kComponentId, nullptr))
                                     : nullptr;
  if (updater == nullptr) return fwprintf(stderr, L"no version updater in BrisaFact.dll\n"), 1;
  EndSink sink;
  sink.updater = updater;
  // Registered before UpdateVersion, so that no event of the run can come before the sink is in
  // place.
  static_cast<Brisa::IEventProducer*>(updater)->AddEventSink(&sink, 0);
  updater->Initialize(game.c_str(), 0, 0, 0);
  Brisa::ConnectionEntry entry = {};
  wcscpy(entry.szName, L"127.0.0.1");
  entry.wPort = port;
  updater->SetConnectionSettings(&entry);

  LARGE_INTEGER frequency, start, end;
  QueryPerformanceFrequency(&frequency);
  // The clock starts before the call, so work that UpdateVersion does before it returns is part of
  // the figure.
  QueryPerformanceCounter(&start);
  if (updater->UpdateVersion(0, 0, 0, 99, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0) == 0)
    return fwprintf(stderr, L"the update did not start\n"), 1;
  const DWORD began = GetTickCount();
  // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 gives
  // 32 ms.
  while (!sink.ended && GetTickCount() - began < kRunLimitMs) {
    // Sleeps until a message arrives, but at most a second, so the time limit is tested even when
    // the queue stays quiet. The queue is then drained completely, because this wait doesn't wake
    // again for messages that were already there when it last looked.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 1000, QS_ALLINPUT);
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
  }
  QueryPerformanceCounter(&end);
  // The sink is on this stack frame, so it is taken out of the updater before the updater is
  // released and the frame goes away. The end time has been read by now, which keeps this teardown
  // out of the figure.
  static_cast<Brisa::IEventProducer*>(updater)->RemoveEventSink(&sink);
  updater->Release(FALSE);
  // A run that hit the time limit leaves ended false and fails here without a message of its own.
  if (!sink.ended || sink.failure != 0) return 1;
  // The success event alone isn't enough: the folder must also name 1.1 as its installed version
  // before a time is printed.
  std::wstring installed;
  if (!ReadInstalledVersion(game, installed, error) || installed != L"1.1")
    return fwprintf(stderr, L"the game was not updated\n"), 1;
  wprintf(L"updater-seconds: %.3f\n",
          static_cast<double>(end.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart));
  return 0;
}

}  // namespace

// argv[0] is the program, so a work folder needs an argc of 3 and update's port one of 4. A wrong
// command line returns 2, a failed subcommand 1.
int wmain(int argc, wchar_t** argv) {
  if (argc >= 3 && wcscmp(argv[1], L"generate") == 0) return Generate(argv[2]);
  if (argc >= 3 && wcscmp(argv[1], L"serve") == 0) return Serve(argv[2]);
  if (argc >= 4 && wcscmp(argv[1], L"update") == 0) return Update(argv[2], static_cast<WORD>(_wtoi(argv[3])));
  fwprintf(stderr, L"usage: update_updater_bench generate|serve <work> | update <work> <port>\n");
  return 2;
}
