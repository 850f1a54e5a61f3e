// "download URL FILE": downloads through the module's download wrapper and
// the framework's download engine, with a progress bar from the engine's
// events. FILE names the file below the address's folder and is written to
// the current directory. Exit code 0 when the whole file was saved; 1 with
// the reason in words when it failed or could not be started.
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <string>

#include "Command.h"
#include "CoreModule.h"
#include "DownloadCommand.h"
#include "HttpClient.h"
#include "interfaces/IDownloadEngine.h"
#include "vexo/IDownloadWrapper.h"
#include "util/DosDeviceName.h"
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

bool StartsWithNoCase(const std::wstring& text, const wchar_t* prefix) {
  return _wcsnicmp(text.c_str(), prefix, wcslen(prefix)) == 0;
}

// Why the engine would refuse the address, or null: it needs the scheme, a
// host and the folder the file lies in.
const wchar_t* AddressFault(const std::wstring& address) {
  size_t host = 0;
  if (StartsWithNoCase(address, L"http://")) host = 7;
  else if (StartsWithNoCase(address, L"https://")) host = 8;
  else return L"is not an http:// or https:// address";
  const size_t slash = address.find(L'/', host);
  if (slash == std::wstring::npos || slash == host || address[host] == L':') return L"names no server and folder";
  return nullptr;
}

// Why FILE cannot be the local name, or null: a relative path of plain names
// that stays in the current directory and names no device.
const wchar_t* FileFault(const std::wstring& file) {
  if (file.empty() || file.size() >= MAX_PATH) return L"is empty or longer than 259 characters";
  if (file.find(L':') != std::wstring::npos || file[0] == L'\\' || file[0] == L'/')
    return L"is not a relative path below the current directory";
  size_t start = 0;
  for (;;) {
    const size_t end = file.find_first_of(L"\\/", start);
    const std::wstring part = file.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
    if (part.empty() || part.back() == L'.' || part.back() == L' ')
      return L"is not a relative path of plain names below the current directory";
    if (Brisa::IsDosDeviceName(part)) return L"names a DOS device (CON, NUL, AUX, COM1, LPT1, ...)";
    if (end == std::wstring::npos) return nullptr;
    start = end + 1;
  }
}

}  // namespace

int DownloadWithProgress(const std::wstring& address, const std::wstring& file) {
  if (const wchar_t* fault = AddressFault(address)) {
    fwprintf(stderr, L"download: could not be started: URL \"%ls\" %ls\n", address.c_str(), fault);
    return 1;
  }
  if (const wchar_t* fault = FileFault(file)) {
    fwprintf(stderr, L"download: could not be started: FILE \"%ls\" %ls\n", file.c_str(), fault);
    return 1;
  }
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
    fwprintf(stderr, L"download: the download of %ls could not be started (the engine refused it; see the log)\n",
             address.c_str());
    return 1;
  }
  if (sink.failure() != 0) {
    fwprintf(stderr, L"download: failed: %ls (%lu)\n", VexoHttp::DescribeError(sink.failure()), sink.failure());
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
