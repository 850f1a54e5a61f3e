// "download URL FILE": downloads through the module's download wrapper and
// the framework's download engine, with a progress bar from the engine's
// events. FILE names the file below the address's folder and is written to
// the current directory. Exit code 0 on success, 1 on failure.
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <string>

#include "Command.h"
#include "CoreModule.h"
#include "DownloadCommand.h"
#include "interfaces/IDownloadEngine.h"
#include "interfaces/IDownloadWrapper.h"
#include "util/ScopedHandle.h"

namespace {

using Brisa::IDownloadEngineEvent;

// Called on the engine's worker thread: it only records, the main thread draws.
class ProgressSink final : public IDownloadEngineEvent {
 public:
  int Reserved0() override { return 1; }
  void OnTaskStart(int, DWORD) override {}
  void OnTaskProgress(int, ULONGLONG downloaded, ULONGLONG total) override {
    m_downloaded = downloaded;
    m_total = total;
  }
  void OnTaskSuccess(int, const wchar_t* localPath) override {
    m_localPath = localPath != nullptr ? localPath : L"";
    Finish(0);
  }
  void OnTaskFail(int, DWORD errorCode) override { Finish(errorCode); }

  HANDLE done() const { return m_done.get(); }
  DWORD failure() const { return m_failure; }
  ULONGLONG downloaded() const { return m_downloaded; }
  ULONGLONG total() const { return m_total; }
  // Read only after done() is signalled.
  const std::wstring& localPath() const { return m_localPath; }

 private:
  void Finish(DWORD failure) {
    m_failure = failure;
    SetEvent(m_done.get());
  }

  Brisa::ScopedHandle m_done{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  std::atomic<DWORD> m_failure{0};
  std::atomic<ULONGLONG> m_downloaded{0};
  std::atomic<ULONGLONG> m_total{0};
  std::wstring m_localPath;
};

void DrawProgress(ULONGLONG downloaded, ULONGLONG total) {
  constexpr int kWidth = 40;
  if (total == 0) {
    fwprintf(stdout, L"\r[%-*ls] %llu bytes", kWidth, L"", downloaded);
  } else {
    const ULONGLONG shown = downloaded < total ? downloaded : total;
    const int filled = static_cast<int>(shown * kWidth / total);
    const std::wstring bar = std::wstring(filled, L'#') + std::wstring(kWidth - filled, L' ');
    fwprintf(stdout, L"\r[%ls] %3d%% %llu/%llu bytes", bar.c_str(), static_cast<int>(shown * 100 / total), shown,
             total);
  }
  fflush(stdout);
}

// Waits for the task's end, redrawing a few times a second and pumping the
// messages of this (the host's user-interface) thread meanwhile.
void WaitWithProgress(const ProgressSink& sink) {
  HANDLE done = sink.done();
  while (MsgWaitForMultipleObjects(1, &done, FALSE, 100, QS_ALLINPUT) != WAIT_OBJECT_0) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    DrawProgress(sink.downloaded(), sink.total());
  }
  DrawProgress(sink.downloaded(), sink.total());
  fwprintf(stdout, L"\n");
}

}  // namespace

int DownloadWithProgress(const std::wstring& address, const std::wstring& file) {
  CoreModule module;
  if (!module.loaded()) {
    fwprintf(stderr, L"download: cannot load VexoCore.dll (error %lu)\n", module.error());
    return 1;
  }
  auto* wrapper = module.CreateAs<Brisa::IDownloadWrapper>(Brisa::IDownloadWrapper::kComponentId);
  if (wrapper == nullptr) {
    fwprintf(stderr, L"download: the module has no download wrapper\n");
    return 1;
  }
  ProgressSink sink;
  wrapper->SetDownloadEventSink(&sink);
  // Task value A 1: replace an existing file (only once the new one is complete).
  const bool started = wrapper->StartDownload(address.c_str(), file.c_str(), 1, 1) != 0;
  if (started) WaitWithProgress(sink);
  // The forced release ends the singleton: it unregisters the sink and gives
  // the engine back before the sink goes out of scope.
  wrapper->Release(TRUE);
  if (!started) {
    fwprintf(stderr, L"download: the download of %ls could not be started\n", address.c_str());
    return 1;
  }
  if (sink.failure() != 0) {
    fwprintf(stderr, L"download: failed with code %lu\n", sink.failure());
    return 1;
  }
  fwprintf(stdout, L"download: saved %ls\n", sink.localPath().c_str());
  return 0;
}

namespace {

int RunDownload(const HostArgs& args) {
  if (args.size() != 2) {
    fwprintf(stderr, L"usage: launcher-host download URL FILE\n");
    return 2;
  }
  return DownloadWithProgress(args[0], args[1]);
}

const HostCommand g_download(L"download",
                             L"download URL FILE\n      downloads FILE below the folder of URL into the current "
                             L"directory through the download wrapper",
                             &RunDownload);

}  // namespace
