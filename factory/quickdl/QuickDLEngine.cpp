// Quick download engine (1552): downloads one task at a time over HTTP or
// HTTPS through the shared client (libs/httpclient) on its own worker
// thread. The body goes to a part file beside the local path, which is moved
// over the local path only when the whole body has arrived; every task ends
// with exactly one OnDownloadSuccess or OnDownloadError, sent from the worker
// thread.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "HttpClient.h"
#include "core/DownloadDigests.h"
#include "core/FactoryLog.h"
#include "core/StandIn.h"
#include "downloadconfig/DownloadSettings.h"
#include "framework/WorkerThread.h"
#include "interfaces/IDownloadAndUpdateEvent.h"
#include "interfaces/IQuickDLEngine.h"
#include "util/DosDeviceName.h"
#include "util/TextConvert.h"

using Brisa::IDownloadAndUpdateEvent;
using Brisa::IEvent;

namespace BrisaFactory {
namespace {

constexpr DWORD kProgressIntervalMs = 200;
// How long a release waits for the worker; a stop ends a transfer within a second.
constexpr DWORD kReleaseWaitMs = 3000;

// The engine reports the client's codes as they are.
constexpr bool SameCode(DWORD a, DWORD b) { return a == b; }
static_assert(SameCode(Brisa::kQuickDLErrorConnect, VexoHttp::kHttpErrorConnect) &&
              SameCode(Brisa::kQuickDLErrorBadAddress, VexoHttp::kHttpErrorBadAddress) &&
              SameCode(Brisa::kQuickDLErrorRedirect, VexoHttp::kHttpErrorRedirect) &&
              SameCode(Brisa::kQuickDLErrorIncomplete, VexoHttp::kHttpErrorIncomplete) &&
              SameCode(Brisa::kQuickDLErrorWriteFile, VexoHttp::kHttpErrorWriteFile) &&
              SameCode(Brisa::kQuickDLErrorStopped, VexoHttp::kHttpErrorStopped) &&
              SameCode(Brisa::kQuickDLErrorTimeout, VexoHttp::kHttpErrorTimeout) &&
              SameCode(Brisa::kQuickDLErrorHttpStatus, VexoHttp::kHttpErrorHttpStatus) &&
              SameCode(Brisa::kQuickDLErrorFileExists, VexoHttp::kHttpErrorFileExists) &&
              SameCode(Brisa::kQuickDLErrorSecure, VexoHttp::kHttpErrorSecure) &&
              SameCode(Brisa::kQuickDLErrorBadAnswer, VexoHttp::kHttpErrorBadAnswer) &&
              SameCode(Brisa::kQuickDLErrorTooSlow, VexoHttp::kHttpErrorTooSlow),
              "quick engine codes are the client's");

DWORD ClampToDword(ULONGLONG value) { return static_cast<DWORD>(std::min<ULONGLONG>(value, MAXDWORD)); }

struct Task {
  DWORD id = Brisa::kInvalidDLTaskId;
  std::wstring url;
  std::wstring localPath;
  bool replaceExisting = true;
  DWORD timeoutMs = 0;  // 0: the settings' limits alone
  bool stopped = false;
};

// State shared by the component and its worker thread. The worker holds its
// own reference, so a release from inside a sink call (on the worker thread)
// or while the worker is blocked on the network cannot pull it away.
class EngineCore {
 public:
  explicit EngineCore(const VexoHttp::DownloadLimits& limits) : m_limits(limits) {}
  ~EngineCore() = default;

  void Open() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_open = true;
  }

  DWORD Enqueue(Task task) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_shutdown || !m_open) return Brisa::kInvalidDLTaskId;
    if (m_nextId == Brisa::kInvalidDLTaskId) m_nextId = 1;
    task.id = m_nextId++;
    m_queue.push_back(std::move(task));
    m_wake.notify_one();
    return m_queue.back().id;
  }

  void Stop(DWORD taskId) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (taskId == m_runningId && m_runningId != 0) {
      m_stopRunning = true;
      return;
    }
    auto found = std::find_if(m_queue.begin(), m_queue.end(), [taskId](const Task& t) { return t.id == taskId; });
    if (found == m_queue.end()) return;
    // Reported next, before the other queued tasks; it never downloads.
    Task stopped = std::move(*found);
    stopped.stopped = true;
    m_queue.erase(found);
    m_queue.push_front(std::move(stopped));
    m_wake.notify_one();
  }

  void Shutdown() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_shutdown = true;
    m_stopRunning = true;
    m_queue.clear();
    m_wake.notify_one();
  }

  void AddSink(IDownloadAndUpdateEvent* sink) {
    std::lock_guard<std::recursive_mutex> lock(m_sinkMutex);
    if (std::find(m_sinks.begin(), m_sinks.end(), sink) == m_sinks.end()) m_sinks.push_back(sink);
  }

  // Waits for a sink call in progress on another thread, so that a removed
  // sink is never called again.
  int RemoveSink(IDownloadAndUpdateEvent* sink) {
    std::lock_guard<std::recursive_mutex> lock(m_sinkMutex);
    auto found = std::find(m_sinks.begin(), m_sinks.end(), sink);
    if (found == m_sinks.end()) return 0;
    m_sinks.erase(found);
    return 1;
  }

  void Run() {
    for (;;) {
      Task task;
      {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_wake.wait(lock, [this] { return m_shutdown || !m_queue.empty(); });
        if (m_shutdown) return;
        task = std::move(m_queue.front());
        m_queue.pop_front();
        m_runningId = task.stopped ? 0 : task.id;
        m_stopRunning = false;
      }
      const DWORD result = task.stopped ? Brisa::kQuickDLErrorStopped : Download(task);
      {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_runningId = 0;
        if (m_shutdown) return;
      }
      if (result == 0) {
        FactoryLog(kFactoryLogTrace, L"[QuickDLEngine] task %lu done: %s", task.id, task.localPath.c_str());
        Notify([&](IDownloadAndUpdateEvent* sink) { sink->OnDownloadSuccess(task.id, 0); });
      } else {
        FactoryLog(kFactoryLogError, L"[QuickDLEngine] task %lu failed with %lu: %s", task.id, result,
                   task.url.c_str());
        Notify([&](IDownloadAndUpdateEvent* sink) { sink->OnDownloadError(task.id, result); });
      }
    }
  }

 private:
  template <typename Call>
  void Notify(const Call& call) {
    std::lock_guard<std::recursive_mutex> lock(m_sinkMutex);
    const std::vector<IDownloadAndUpdateEvent*> sinks = m_sinks;
    for (IDownloadAndUpdateEvent* sink : sinks)
      if (std::find(m_sinks.begin(), m_sinks.end(), sink) != m_sinks.end()) call(sink);
  }

  bool StopRequested() const { return m_stopRunning.load(); }

  // 0 on success, else the task's error code.
  DWORD Download(const Task& task) {
    VexoHttp::DownloadRequest request;
    request.url = task.url;
    request.targetPath = task.localPath;
    request.partPath = PartialPathFor(task);
    request.replaceExisting = task.replaceExisting;
    request.limits = LimitsForTask(m_limits, task.timeoutMs);
    request.stop = &m_stopRunning;
    // The start, then at most every 200 ms; the end is sent below.
    bool started = false;
    DWORD lastProgress = 0;
    request.progress = [&](ULONGLONG received, ULONGLONG total) {
      if (started && GetTickCount() - lastProgress < kProgressIntervalMs) return;
      started = true;
      lastProgress = GetTickCount();
      NotifyProgress(task.id, ClampToDword(total), ClampToDword(received));
    };
    // The digest is taken on the way, so the caller's check of the file
    // (through the MD5 component) need not read it again.
    VexoHttp::BodyMd5 md5;
    request.observer = &md5;
    const VexoHttp::DownloadResult result = VexoHttp::Download(request);
    if (StopRequested()) return Brisa::kQuickDLErrorStopped;
    if (result.error != VexoHttp::kHttpOk) return result.error;
    BYTE digest[16];
    // Only a digest that kept up with the transfer is kept: finishing one
    // that fell behind would read the file back before the task ends (a
    // local server sends faster than one core hashes); the caller's check
    // reads the file then, as it would without.
    if (md5.Finish(std::wstring(), digest)) RememberDownloadDigest(task.localPath.c_str(), digest);
    NotifyProgress(task.id, ClampToDword(result.bytes), ClampToDword(result.bytes));
    return 0;
  }

  void NotifyProgress(DWORD taskId, DWORD total, DWORD downloaded) {
    Notify([&](IDownloadAndUpdateEvent* sink) { sink->OnProgressChanged(taskId, total, downloaded, 0, 0, 0); });
  }

  static std::wstring PartialPathFor(const Task& task) {
    wchar_t suffix[32];
    _snwprintf(suffix, 31, L".%lu.qdl-part", task.id);
    suffix[31] = L'\0';
    return task.localPath + suffix;
  }

  std::mutex m_mutex;  // guards the queue and the task state
  std::condition_variable m_wake;
  std::deque<Task> m_queue;
  DWORD m_nextId = 1;
  DWORD m_runningId = 0;
  std::atomic<bool> m_stopRunning{false};
  bool m_shutdown = false;
  bool m_open = false;
  const VexoHttp::DownloadLimits m_limits;

  std::recursive_mutex m_sinkMutex;  // held while sinks are called
  std::vector<IDownloadAndUpdateEvent*> m_sinks;
};

class QuickDLEngine final : public TStandIn<Brisa::IQuickDLEngine> {
 public:
  // The [Download] limits of the registry file the request names.
  explicit QuickDLEngine(const wchar_t* registryPath)
      : m_core(std::make_shared<EngineCore>(ReadDownloadLimits(registryPath))) {}
  ~QuickDLEngine() override {
    m_core->Shutdown();
    if (!m_worker.HasThread()) return;
    // From a sink call the worker cannot be waited for; it ends on its own
    // once the call returns, holding its own reference to the core.
    if (GetCurrentThreadId() == m_worker.ThreadId()) return;
    if (!m_worker.WaitThenLetGo(kReleaseWaitMs))
      FactoryLog(kFactoryLogError, L"[QuickDLEngine] worker still blocked at release; it ends on its own");
  }

  // IEventProducer: sinks are IDownloadAndUpdateEvent interfaces passed as their IEvent base.
  void AddEventSink(IEvent* sink, DWORD) override {
    if (sink != nullptr) m_core->AddSink(static_cast<IDownloadAndUpdateEvent*>(sink));
  }
  int RemoveEventSink(IEvent* sink) override {
    return sink == nullptr ? 0 : m_core->RemoveSink(static_cast<IDownloadAndUpdateEvent*>(sink));
  }

  int Initialize(const wchar_t* workDirectory, DWORD) override {
    if (workDirectory != nullptr) m_workDirectory = workDirectory;
    return 1;
  }

  BOOL Start() override {
    if (m_worker.HasThread()) return TRUE;
    m_core->Open();
    // The worker holds its own reference to the core.
    if (!m_worker.Start([core = m_core]() { core->Run(); })) {
      FactoryLog(kFactoryLogError, L"[QuickDLEngine::Start] CreateThread failed (error %lu)", GetLastError());
      return FALSE;
    }
    return TRUE;
  }

  DWORD CreateTask(const char* url, const char* localPath, DWORD, BOOL replaceExisting, DWORD timeoutSeconds, DWORD,
                   DWORD) override {
    if (!m_worker.HasThread() || url == nullptr || localPath == nullptr || localPath[0] == '\0')
      return Brisa::kInvalidDLTaskId;
    Task task;
    task.url = Brisa::Utf8ToWide(url);
    task.localPath = Brisa::Utf8ToWide(localPath);
    task.replaceExisting = replaceExisting != 0;
    task.timeoutMs = std::min<DWORD>(timeoutSeconds, 24 * 3600) * 1000;
    if (task.localPath.empty()) return Brisa::kInvalidDLTaskId;
    if (Brisa::PathNamesDosDevice(task.localPath)) {
      FactoryLog(kFactoryLogError, L"[QuickDLEngine::CreateTask] local path refused (a DOS device name): %s",
                 task.localPath.c_str());
      return Brisa::kInvalidDLTaskId;
    }
    return m_core->Enqueue(std::move(task));
  }

  void StopTask(DWORD taskId) override { m_core->Stop(taskId); }

 private:
  std::shared_ptr<EngineCore> m_core;
  Brisa::WorkerThread m_worker;
  std::wstring m_workDirectory;
};

BRISA_STAND_IN(QuickDLEngine, Brisa::IQuickDLEngine::kComponentId);

}  // namespace
}  // namespace BrisaFactory
