// Quick download engine (1552): downloads one task at a time over HTTP or
// HTTPS with WinHTTP on its own worker thread. The body goes to a temporary
// file beside the local path, which is renamed to the local path only when
// the whole body has arrived; every task ends with exactly one
// OnDownloadSuccess or OnDownloadError, sent from the worker thread.
#include <windows.h>

#include <winhttp.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/FactoryLog.h"
#include "core/StandIn.h"
#include "interfaces/IDownloadAndUpdateEvent.h"
#include "interfaces/IQuickDLEngine.h"
#include "util/ScopedHandle.h"

using Brisa::IDownloadAndUpdateEvent;
using Brisa::IEvent;

namespace BrisaFactory {
namespace {

using Brisa::ScopedHandle;
using Brisa::ScopedInternetHandle;

constexpr DWORD kDefaultTimeoutMs = 30 * 1000;
constexpr DWORD kReadBlockBytes = 64 * 1024;
constexpr DWORD kProgressIntervalMs = 200;
// How long a release waits for a worker blocked on a silent server.
constexpr DWORD kReleaseWaitMs = 3000;

// The partial download: deleted unless it was moved to the local path.
class PartialFile {
 public:
  explicit PartialFile(std::wstring path) : m_path(std::move(path)) {}
  ~PartialFile() {
    m_file.reset();
    if (!m_committed) DeleteFileW(m_path.c_str());
  }
  PartialFile(const PartialFile&) = delete;
  PartialFile& operator=(const PartialFile&) = delete;

  bool Create() {
    m_file.reset(CreateFileW(m_path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    return m_file.valid();
  }
  bool Write(const BYTE* data, DWORD size) {
    DWORD written = 0;
    return WriteFile(m_file.get(), data, size, &written, nullptr) && written == size;
  }
  bool CommitTo(const std::wstring& localPath, bool replaceExisting) {
    m_file.reset();
    m_committed = MoveFileExW(m_path.c_str(), localPath.c_str(), replaceExisting ? MOVEFILE_REPLACE_EXISTING : 0) != 0;
    return m_committed;
  }

 private:
  std::wstring m_path;
  ScopedHandle m_file;
  bool m_committed = false;
};

std::wstring Utf8ToWide(const char* text) {
  int length = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
  if (length <= 1) return std::wstring();
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text, -1, &wide[0], length);
  wide.resize(static_cast<size_t>(length - 1));
  return wide;
}

DWORD ErrorFromWinHttp(DWORD error) {
  switch (error) {
    case ERROR_WINHTTP_TIMEOUT:
      return Brisa::kQuickDLErrorTimeout;
    case ERROR_WINHTTP_REDIRECT_FAILED:
      return Brisa::kQuickDLErrorRedirect;
    case ERROR_WINHTTP_INVALID_URL:
    case ERROR_WINHTTP_UNRECOGNIZED_SCHEME:
      return Brisa::kQuickDLErrorBadAddress;
    case ERROR_WINHTTP_SECURE_FAILURE:
    case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
    case ERROR_WINHTTP_SECURE_INVALID_CA:
    case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
    case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
    case ERROR_WINHTTP_SECURE_INVALID_CERT:
    case ERROR_WINHTTP_SECURE_CERT_REVOKED:
      return Brisa::kQuickDLErrorSecure;
    default:
      return Brisa::kQuickDLErrorConnect;
  }
}

struct Task {
  DWORD id = Brisa::kInvalidDLTaskId;
  std::wstring url;
  std::wstring localPath;
  bool replaceExisting = true;
  DWORD timeoutMs = kDefaultTimeoutMs;
  bool stopped = false;
};

// State shared by the component and its worker thread. The worker holds its
// own reference, so a release from inside a sink call (on the worker thread)
// or while the worker is blocked on the network cannot pull it away.
class EngineCore {
 public:
  ~EngineCore() = default;

  bool Open() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_session.get() != nullptr) return true;
    m_session.reset(WinHttpOpen(L"VexoQuickDL/1.0", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                WINHTTP_NO_PROXY_BYPASS, 0));
    return m_session.get() != nullptr;
  }

  DWORD Enqueue(Task task) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_shutdown || m_session.get() == nullptr) return Brisa::kInvalidDLTaskId;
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
    URL_COMPONENTS parts = {};
    parts.dwStructSize = sizeof(parts);
    parts.dwHostNameLength = static_cast<DWORD>(-1);
    parts.dwUrlPathLength = static_cast<DWORD>(-1);
    parts.dwExtraInfoLength = static_cast<DWORD>(-1);
    parts.dwSchemeLength = static_cast<DWORD>(-1);
    if (task.url.empty() || !WinHttpCrackUrl(task.url.c_str(), 0, 0, &parts) ||
        (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS) ||
        parts.dwHostNameLength == 0)
      return Brisa::kQuickDLErrorBadAddress;
    if (!task.replaceExisting && GetFileAttributesW(task.localPath.c_str()) != INVALID_FILE_ATTRIBUTES)
      return Brisa::kQuickDLErrorFileExists;

    const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
    std::wstring object(parts.lpszUrlPath, parts.dwUrlPathLength);
    object.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    if (object.empty()) object = L"/";
    const bool secure = parts.nScheme == INTERNET_SCHEME_HTTPS;

    ScopedInternetHandle connection(WinHttpConnect(m_session.get(), host.c_str(), parts.nPort, 0));
    if (connection.get() == nullptr) return ErrorFromWinHttp(GetLastError());
    // The address arrives percent-encoded: send it as it is.
    ScopedInternetHandle request(WinHttpOpenRequest(
        connection.get(), L"GET", object.c_str(), nullptr, WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
        WINHTTP_FLAG_ESCAPE_DISABLE | WINHTTP_FLAG_ESCAPE_DISABLE_QUERY | (secure ? WINHTTP_FLAG_SECURE : 0)));
    if (request.get() == nullptr) return ErrorFromWinHttp(GetLastError());
    const int timeout = static_cast<int>(task.timeoutMs);
    WinHttpSetTimeouts(request.get(), timeout, timeout, timeout, timeout);
    if (!WinHttpSendRequest(request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
        !WinHttpReceiveResponse(request.get(), nullptr))
      return ErrorFromWinHttp(GetLastError());
    if (StopRequested()) return Brisa::kQuickDLErrorStopped;

    DWORD status = 0;
    DWORD size = sizeof(status);
    if (!WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX))
      return Brisa::kQuickDLErrorConnect;
    if (status >= 400) return status;
    if (status < 200 || status >= 300) return Brisa::kQuickDLErrorHttpStatus;

    wchar_t lengthText[32] = {};
    size = sizeof(lengthText) - sizeof(wchar_t);
    long long expected = -1;
    if (WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_CONTENT_LENGTH, WINHTTP_HEADER_NAME_BY_INDEX, lengthText,
                            &size, WINHTTP_NO_HEADER_INDEX))
      expected = _wtoi64(lengthText);
    const DWORD total = expected < 0 ? 0 : static_cast<DWORD>(std::min<long long>(expected, MAXDWORD));

    PartialFile partial(PartialPathFor(task));
    if (!partial.Create()) return Brisa::kQuickDLErrorWriteFile;
    std::vector<BYTE> block(kReadBlockBytes);
    long long received = 0;
    DWORD lastProgress = GetTickCount();
    NotifyProgress(task.id, total, 0);
    for (;;) {
      if (StopRequested()) return Brisa::kQuickDLErrorStopped;
      // Asking what has arrived first keeps each read short, so a stop
      // request is seen between the server's chunks.
      DWORD available = 0;
      DWORD read = 0;
      if (!WinHttpQueryDataAvailable(request.get(), &available) ||
          (available != 0 &&
           !WinHttpReadData(request.get(), block.data(), std::min<DWORD>(available, kReadBlockBytes), &read))) {
        const DWORD error = GetLastError();
        return StopRequested() ? Brisa::kQuickDLErrorStopped
                               : error == ERROR_WINHTTP_TIMEOUT ? Brisa::kQuickDLErrorTimeout
                                                                : Brisa::kQuickDLErrorIncomplete;
      }
      if (read == 0) break;
      if (!partial.Write(block.data(), read)) return Brisa::kQuickDLErrorWriteFile;
      received += read;
      if (GetTickCount() - lastProgress >= kProgressIntervalMs) {
        lastProgress = GetTickCount();
        NotifyProgress(task.id, total, static_cast<DWORD>(std::min<long long>(received, MAXDWORD)));
      }
    }
    if (StopRequested()) return Brisa::kQuickDLErrorStopped;
    if (expected >= 0 && received != expected) return Brisa::kQuickDLErrorIncomplete;
    NotifyProgress(task.id, total == 0 ? static_cast<DWORD>(std::min<long long>(received, MAXDWORD)) : total,
                   static_cast<DWORD>(std::min<long long>(received, MAXDWORD)));
    if (!partial.CommitTo(task.localPath, task.replaceExisting)) return Brisa::kQuickDLErrorWriteFile;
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
  ScopedInternetHandle m_session;

  std::recursive_mutex m_sinkMutex;  // held while sinks are called
  std::vector<IDownloadAndUpdateEvent*> m_sinks;
};

DWORD WINAPI WorkerMain(void* parameter) {
  std::unique_ptr<std::shared_ptr<EngineCore>> core(static_cast<std::shared_ptr<EngineCore>*>(parameter));
  (*core)->Run();
  return 0;
}

class QuickDLEngine final : public TStandIn<Brisa::IQuickDLEngine> {
 public:
  QuickDLEngine() : m_core(std::make_shared<EngineCore>()) {}
  ~QuickDLEngine() override {
    m_core->Shutdown();
    if (!m_worker.valid()) return;
    // From a sink call the worker cannot be waited for; it ends on its own
    // once the call returns, holding its own reference to the core.
    if (GetCurrentThreadId() == m_workerId) return;
    if (WaitForSingleObject(m_worker.get(), kReleaseWaitMs) != WAIT_OBJECT_0)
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
    if (m_worker.valid()) return TRUE;
    if (!m_core->Open()) {
      FactoryLog(kFactoryLogError, L"[QuickDLEngine::Start] WinHttpOpen failed (error %lu)", GetLastError());
      return FALSE;
    }
    auto reference = std::make_unique<std::shared_ptr<EngineCore>>(m_core);
    m_worker.reset(CreateThread(nullptr, 0, WorkerMain, reference.get(), 0, &m_workerId));
    if (!m_worker.valid()) {
      FactoryLog(kFactoryLogError, L"[QuickDLEngine::Start] CreateThread failed (error %lu)", GetLastError());
      return FALSE;
    }
    reference.release();  // now the worker's
    return TRUE;
  }

  DWORD CreateTask(const char* url, const char* localPath, DWORD, BOOL replaceExisting, DWORD timeoutSeconds, DWORD,
                   DWORD) override {
    if (!m_worker.valid() || url == nullptr || localPath == nullptr || localPath[0] == '\0')
      return Brisa::kInvalidDLTaskId;
    Task task;
    task.url = Utf8ToWide(url);
    task.localPath = Utf8ToWide(localPath);
    task.replaceExisting = replaceExisting != 0;
    if (timeoutSeconds != 0) task.timeoutMs = timeoutSeconds * 1000;
    if (task.localPath.empty()) return Brisa::kInvalidDLTaskId;
    return m_core->Enqueue(std::move(task));
  }

  void StopTask(DWORD taskId) override { m_core->Stop(taskId); }

 private:
  std::shared_ptr<EngineCore> m_core;
  ScopedHandle m_worker;
  DWORD m_workerId = 0;
  std::wstring m_workDirectory;
};

BRISA_STAND_IN(QuickDLEngine, Brisa::IQuickDLEngine::kComponentId);

}  // namespace
}  // namespace BrisaFactory
