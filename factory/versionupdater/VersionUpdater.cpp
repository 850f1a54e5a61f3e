// Version updater (1014): updates the game in the folder given to Initialize
// from the version server of the connection settings entry (host name, port,
// and an optional base path: a zero-terminated wide text of at most 259
// characters at byte 264 of the entry, "" when absent). UpdateRun.h tells the
// course of a run, VersionManifest.h what the server publishes.
//
// Events reach the registered sinks on the thread that called UpdateVersion
// or PreDownload, from its message loop (a hidden window of that thread), and
// never from inside a call into the updater. A worker thread does the network
// and file work; it owns copies of what it needs and posts to the window.
//
// Commands: Continue goes on after the plug-ins, Command25 installs after the
// task record, Command23 stops the run (it ends with OnUpdateFail
// kUpdaterStopped at the next read, keeping what was downloaded for the next
// run), Command14 does nothing. SetSpeedLimit takes bytes per second (0: no
// limit) and holds from the next transfer on. The release stops a run and
// waits at most kReleaseWaitMs for its worker.
#include <windows.h>

#include <algorithm>
#include <cwchar>
#include <memory>
#include <vector>

#include "core/FactoryLog.h"
#include "core/StandIn.h"
#include "framework/PostedPayload.h"
#include "framework/WorkerThread.h"
#include "interfaces/ICommonVersionUpdater.h"
#include "versionupdater/ConfigDataObject.h"
#include "versionupdater/UpdateRun.h"

namespace BrisaFactory {
namespace {

using Brisa::IEvent;
using Brisa::IVersionUpdaterEvent;

constexpr UINT kEventMessage = WM_APP + 0x41;
constexpr DWORD kReleaseWaitMs = 2000;
constexpr size_t kBasePathOffset = Brisa::kConnectionEntryBasePathOffset;
constexpr size_t kBasePathChars = Brisa::kConnectionEntryBasePathChars;
constexpr size_t kMirrorsOffset = Brisa::kConnectionEntryMirrorsOffset;
constexpr size_t kMirrorsChars = Brisa::kConnectionEntryMirrorsChars;
constexpr size_t kMaxMirrors = 8;

template <typename Text>
void CopyOut(const Text& text, wchar_t* out, DWORD capacity) {
  if (out == nullptr || capacity == 0) return;
  const size_t count = std::min<size_t>(text.size(), capacity - 1);
  wmemcpy(out, text.c_str(), count);
  out[count] = L'\0';
}

std::wstring BoundedText(const wchar_t* text, size_t capacity) {
  size_t length = 0;
  while (length < capacity && text[length] != L'\0') ++length;
  return length < capacity ? std::wstring(text, length) : std::wstring();
}

// "host:port;host:port": the well-formed ones, in order (a host of letters,
// digits, '.' and '-'; a port from 1 to 65535).
std::vector<ServerAddress> ParseMirrors(const std::wstring& text) {
  std::vector<ServerAddress> mirrors;
  size_t start = 0;
  while (start < text.size() && mirrors.size() < kMaxMirrors) {
    size_t end = text.find(L';', start);
    if (end == std::wstring::npos) end = text.size();
    const std::wstring item = text.substr(start, end - start);
    start = end + 1;
    const size_t colon = item.rfind(L':');
    if (colon == 0 || colon == std::wstring::npos || colon + 1 == item.size() || item.size() - colon > 6) continue;
    const std::wstring host = item.substr(0, colon);
    if (host.size() > 127 || host.find_first_not_of(L"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-") !=
                                 std::wstring::npos)
      continue;
    unsigned long port = 0;
    bool digits = true;
    for (wchar_t c : item.substr(colon + 1)) digits = digits && c >= L'0' && c <= L'9', port = port * 10 + (c - L'0');
    if (digits && port > 0 && port <= 65535) mirrors.push_back({host, static_cast<WORD>(port)});
  }
  return mirrors;
}

class VersionUpdater final : public TStandIn<Brisa::ICommonVersionUpdater> {
 public:
  VersionUpdater() = default;
  ~VersionUpdater() override {
    StopRun();
    DestroyWindowOfThisThread();
  }

  // A release from inside one of our own events (the sink's owner letting go
  // of the updater) stops the run now; the object goes when the event returns.
  void Release(BOOL force) override {
    if (m_dispatching > 0) {
      StopRun();
      m_releasePending = true;
      return;
    }
    TStandIn::Release(force);
  }

  // IEventProducer (second base): sinks are IVersionUpdaterEvent passed as IEvent.
  void AddEventSink(IEvent* sink, DWORD) override {
    if (sink == nullptr) return;
    auto* events = static_cast<IVersionUpdaterEvent*>(sink);
    if (std::find(m_sinks.begin(), m_sinks.end(), events) == m_sinks.end()) m_sinks.push_back(events);
  }
  int RemoveEventSink(IEvent* sink) override {
    auto found = std::find(m_sinks.begin(), m_sinks.end(), static_cast<IVersionUpdaterEvent*>(sink));
    if (sink == nullptr || found == m_sinks.end()) return 0;
    m_sinks.erase(found);
    return 1;
  }

  // 8
  int UpdateVersion(DWORD a1, DWORD a2, DWORD a3, DWORD a4, DWORD a5, DWORD a6, DWORD, DWORD, DWORD, DWORD, DWORD,
                    DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD) override {
    FactoryLog(kFactoryLogTrace, L"[VersionUpdater::UpdateVersion] %lu %lu %lu %lu %lu %lu", a1, a2, a3, a4, a5, a6);
    return StartRun(false) ? 1 : 0;
  }

  // 9
  void SetConnectionSettings(const Brisa::ConnectionEntry* entry) override {
    m_serverHost.clear();
    m_serverPort = 0;
    m_basePath.clear();
    m_mirrors.clear();
    if (entry == nullptr) return;
    m_serverHost = BoundedText(entry->szName, 128);
    m_serverPort = entry->wPort;
    const auto* basePath = reinterpret_cast<const wchar_t*>(reinterpret_cast<const BYTE*>(entry) + kBasePathOffset);
    m_basePath = BoundedText(basePath, kBasePathChars);
    const auto* mirrors = reinterpret_cast<const wchar_t*>(reinterpret_cast<const BYTE*>(entry) + kMirrorsOffset);
    m_mirrors = ParseMirrors(BoundedText(mirrors, kMirrorsChars));
  }

  // 10
  BOOL Initialize(const wchar_t* gameDirectory, DWORD gameIdLow, DWORD gameIdHigh, DWORD) override {
    m_gameDir = gameDirectory != nullptr ? BoundedText(gameDirectory, MAX_PATH) : std::wstring();
    while (m_gameDir.size() > 3 && (m_gameDir.back() == L'\\' || m_gameDir.back() == L'/')) m_gameDir.pop_back();
    m_gameId = (static_cast<ULONGLONG>(gameIdHigh) << 32) | gameIdLow;
    return TRUE;
  }

  void UpdaterReserved11() override {}  // 11
  // 12
  void Continue() override {
    if (m_control) m_control->ContinueRun();
  }
  // 13: the version the last progress event was about, "<from>-><to>".
  void GetVersionText(wchar_t* out, DWORD capacity) override { CopyOut(m_versionText, out, capacity); }
  void Command14() override { FactoryLog(kFactoryLogTrace, L"[VersionUpdater::Command14]"); }  // 14
  void UpdaterReserved15() override {}  // 15
  void UpdaterReserved16() override {}  // 16
  void UpdaterReserved17() override {}  // 17
  void UpdaterReserved18() override {}  // 18
  // 19: "<product> <newest version>", once the manifest was read.
  void GetUpdateName(wchar_t* out, DWORD capacity) override { CopyOut(m_updateName, out, capacity); }
  // 20
  void GetFailureDetail(Brisa::UpdateFailureDetail* detail) override {
    if (detail != nullptr) *detail = m_failureDetail;
  }
  const wchar_t* GetResultText() override { return m_resultText.c_str(); }  // 21
  // 22
  void GetFailureText(wchar_t* out, DWORD capacity) override { CopyOut(m_failureText, out, capacity); }
  // 23: stop the run.
  void Command23() override {
    if (m_control) m_control->RequestStop();
  }
  void SetOrbWorkMode(DWORD mode, DWORD) override { m_orbWorkMode = mode; }  // 24
  // 25
  void Command25() override {
    if (m_control) m_control->Proceed();
  }
  void UpdaterReserved26() override {}  // 26
  void UpdaterReserved27() override {}  // 27
  // 28
  bool PreDownload(DWORD value) override {
    FactoryLog(kFactoryLogTrace, L"[VersionUpdater::PreDownload] %lu", value);
    return StartRun(true);
  }
  // 29
  bool SetSpeedLimit(DWORD bytesPerSecond) override {
    m_maxBytesPerSecond = bytesPerSecond;
    if (m_control) m_control->SetMaxBytesPerSecond(bytesPerSecond);
    return true;
  }
  // 30
  void GameIdTransmission(DWORD gameIdLow, DWORD gameIdHigh) override {
    m_gameId = (static_cast<ULONGLONG>(gameIdHigh) << 32) | gameIdLow;
  }
  void UpdaterReserved31() override {}  // 31
  void UpdaterReserved32() override {}  // 32
  void UpdaterReserved33() override {}  // 33
  // 34: the run waits for Continue after the plug-ins either way; who sends it
  // is the launcher's business.
  void SetExternalContinue(bool externalContinue) override { m_externalContinue = externalContinue; }

 private:
  bool StartRun(bool preDownload) {
    if (m_running) {
      FactoryLog(kFactoryLogError, L"[VersionUpdater] a run is already going on");
      return false;
    }
    if (!EnsureWindow()) return false;
    m_worker.WaitThenLetGo(kReleaseWaitMs);  // the last run's worker, which has posted its end
    m_control = std::make_shared<RunControl>();
    m_control->SetMaxBytesPerSecond(m_maxBytesPerSecond);
    RunSettings settings;
    settings.runId = ++m_runId;
    settings.window = m_window;
    settings.message = kEventMessage;
    settings.preDownload = preDownload;
    settings.gameDir = m_gameDir;
    settings.serverHost = m_serverHost;
    settings.serverPort = m_serverPort;
    settings.basePath = m_basePath;
    settings.mirrors = m_mirrors;
    m_versionText.clear();
    m_updateName.clear();
    m_resultText.clear();
    m_failureText.clear();
    m_failureDetail = Brisa::UpdateFailureDetail();
    std::shared_ptr<RunControl> control = m_control;
    if (!m_worker.Start([settings, control] { RunUpdate(settings, control); })) {
      FactoryLog(kFactoryLogError, L"[VersionUpdater] the worker cannot start (error %lu)", GetLastError());
      m_control.reset();
      return false;
    }
    m_running = true;
    return true;
  }

  void StopRun() {
    if (m_control) m_control->RequestStop();
    if (m_worker.HasThread() && !m_worker.WaitThenLetGo(kReleaseWaitMs))
      FactoryLog(kFactoryLogError, L"[VersionUpdater] the worker did not end in time; it ends on its own");
    m_running = false;
  }

  // The events' window belongs to the thread that starts the run.
  bool EnsureWindow() {
    if (m_window != nullptr && m_windowThread == GetCurrentThreadId()) return true;
    DestroyWindowOfThisThread();
    HWND window = CreateWindowExW(0, L"static", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    if (window == nullptr) {
      FactoryLog(kFactoryLogError, L"[VersionUpdater] no event window (error %lu)", GetLastError());
      return false;
    }
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&EventWindowProc));
    m_window = window;
    m_windowThread = GetCurrentThreadId();
    return true;
  }

  void DestroyWindowOfThisThread() {
    if (m_window == nullptr) return;
    HWND window = m_window;
    m_window = nullptr;
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    if (m_windowThread == GetCurrentThreadId()) {
      Brisa::DrainOwnedPayloads<UpdaterEvent>(window, kEventMessage);
      DestroyWindow(window);
      return;
    }
    // Only its thread can destroy it; detached, it drops what still arrives.
    PostMessageW(window, WM_CLOSE, 0, 0);
  }

  static LRESULT CALLBACK EventWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != kEventMessage) return DefWindowProcW(window, message, wParam, lParam);
    std::unique_ptr<UpdaterEvent> event = Brisa::TakeOwnedPayload<UpdaterEvent>(wParam);
    auto* self = reinterpret_cast<VersionUpdater*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self != nullptr && event) self->Deliver(std::move(event));
    return 0;
  }

  void Deliver(std::unique_ptr<UpdaterEvent> event) {
    if (event->runId != m_runId || m_releasePending) return;  // a stopped run's late news
    TakeState(*event);
    ++m_dispatching;
    const std::vector<IVersionUpdaterEvent*> sinks = m_sinks;
    for (IVersionUpdaterEvent* sink : sinks) {
      if (m_releasePending) break;
      if (std::find(m_sinks.begin(), m_sinks.end(), sink) == m_sinks.end()) continue;
      Call(sink, *event);
    }
    --m_dispatching;
    if (m_releasePending && m_dispatching == 0) delete this;
  }

  // What the getters answer from now on, before the sinks hear of it.
  void TakeState(UpdaterEvent& event) {
    if (!event.updateName.empty()) m_updateName = event.updateName;
    if (!event.versionText.empty()) m_versionText = event.versionText;
    if (event.EndsRun()) {
      m_running = false;
      m_resultText = event.resultText;
    }
    if (event.kind == UpdaterEvent::Kind::kFailure) {
      m_failureText = event.failureText;
      if (event.detail) m_failureDetail = *event.detail;
    }
    if (event.kind == UpdaterEvent::Kind::kConfigData) m_configData = std::make_unique<ConfigDataObject>(event.config);
  }

  void Call(IVersionUpdaterEvent* sink, const UpdaterEvent& event) {
    using Kind = UpdaterEvent::Kind;
    switch (event.kind) {
      case Kind::kManifestRead: sink->OnUpdaterSignal6(); break;
      case Kind::kConfigData: sink->OnRecvConfigData(m_configData.get(), 0); break;
      case Kind::kProgress: sink->OnVersionUpdateInfo(event.progress.get()); break;
      case Kind::kPluginsDone: sink->OnPluginDownloadAllSuccess(); break;
      case Kind::kTaskRecord: sink->OnTaskRecord(event.task.get()); break;
      case Kind::kNeedBackground: sink->OnNeedBackgroundUpdate(); break;
      case Kind::kNeedSelfUpdate: sink->OnNeedSelfUpdate(); break;
      case Kind::kSuccess: sink->OnUpdateSuccess(event.result.get(), event.resultText.c_str()); break;
      case Kind::kFailure:
        sink->OnUpdateFail(event.result.get(), event.errorCode,
                           event.fileText.empty() ? nullptr : event.fileText.c_str());
        break;
    }
  }

  std::vector<IVersionUpdaterEvent*> m_sinks;
  HWND m_window = nullptr;
  DWORD m_windowThread = 0;
  Brisa::WorkerThread m_worker;
  std::shared_ptr<RunControl> m_control;
  DWORD m_runId = 0;
  bool m_running = false;
  int m_dispatching = 0;
  bool m_releasePending = false;

  std::wstring m_gameDir;
  ULONGLONG m_gameId = 0;
  std::wstring m_serverHost;
  WORD m_serverPort = 0;
  std::vector<ServerAddress> m_mirrors;
  std::wstring m_basePath;
  DWORD m_orbWorkMode = 0;
  bool m_externalContinue = false;
  DWORD m_maxBytesPerSecond = 0;

  // What the getters answer, updated as the events are delivered.
  std::wstring m_versionText;
  std::wstring m_updateName;
  std::wstring m_resultText;
  std::wstring m_failureText;
  Brisa::UpdateFailureDetail m_failureDetail = {};
  std::unique_ptr<ConfigDataObject> m_configData;
};

BRISA_STAND_IN(VersionUpdater, Brisa::ICommonVersionUpdater::kComponentId);

}  // namespace
}  // namespace BrisaFactory
