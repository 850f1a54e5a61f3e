// Stand-in download engine (id 148): one worker thread per task downloads
// what the task's configuration record names through the shared client and
// reports to the sinks. A release ends running tasks within a second.
#include <windows.h>

#include <atomic>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "core/FactoryLog.h"
#include "core/StandIn.h"
#include "downloadconfig/DownloadSettings.h"
#include "downloadengine/DownloadTask.h"
#include "interfaces/IDownloadEngine.h"

using Brisa::DownloadConfigRecord;
using Brisa::IDownloadConfig;
using Brisa::IDownloadEngineEvent;
using Brisa::IEvent;

namespace BrisaFactory {
namespace {

// Re-entrant, so a sink may add or remove sinks while it is being called.
class CriticalSection {
 public:
  CriticalSection() { InitializeCriticalSection(&m_section); }
  ~CriticalSection() { DeleteCriticalSection(&m_section); }
  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;
  CRITICAL_SECTION* get() { return &m_section; }

 private:
  CRITICAL_SECTION m_section;
};

class SectionLock {
 public:
  explicit SectionLock(CriticalSection& section) : m_section(section.get()) { EnterCriticalSection(m_section); }
  ~SectionLock() { LeaveCriticalSection(m_section); }
  SectionLock(const SectionLock&) = delete;
  SectionLock& operator=(const SectionLock&) = delete;

 private:
  CRITICAL_SECTION* m_section;
};

std::wstring CurrentDirectory() {
  wchar_t path[MAX_PATH] = {};
  DWORD length = GetCurrentDirectoryW(MAX_PATH, path);
  // A buffer that is too small makes the call return the size needed, so that case and a failure
  // (0) both give an empty string.
  return length == 0 || length >= MAX_PATH ? std::wstring() : std::wstring(path, length);
}

// Local paths are built as folder + "\" + file, so "C:\dl\/" has to become "C:\dl" here.
std::wstring WithoutTrailingBackslash(std::wstring path) {
  while (!path.empty() && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
  return path;
}

// Held by unique_ptr so its address stays put when the list grows: the worker keeps a reference to
// it. `finished` is atomic because the worker sets it while the caller's thread polls it.
struct Task {
  int id = -1;
  DWORD key = 0;
  DownloadRequest request;
  std::atomic<bool> finished{false};
  std::thread worker;
};

// SetTaskConfig files a record under a key, CreateTask turns it into a request and starts a
// thread, and Run reports to the sinks from there. Workers touch their own Task, m_stopping and,
// under m_sinkLock, the sinks; the other members have no lock and rely on the calls coming from
// one thread.
class CDownloadEngine final : public TStandIn<Brisa::IDownloadEngine> {
 public:
  // The [Download] limits of the registry file the request names.
  explicit CDownloadEngine(const wchar_t* registryPath) : m_limits(ReadDownloadLimits(registryPath)) {}
  ~CDownloadEngine() override {
    // The flag goes up before the joins, else each join would wait for a whole download. Joining
    // here also keeps the sinks, their lock and the flag alive until the last Run has returned;
    // registered sinks can still be called meanwhile.
    m_stopping = true;
    for (auto& task : m_tasks)
      if (task->worker.joinable()) task->worker.join();
  }

  // IEventProducer
  void AddEventSink(IEvent* sink, DWORD value) override {
    if (sink == nullptr) return;
    SectionLock lock(m_sinkLock);
    // Adding a sink twice keeps one entry with the newer value, so it still gets each event once.
    m_sinks[sink] = value;
  }
  int RemoveEventSink(IEvent* sink) override {
    // Waits for a call in progress to the sink: it may be gone after this.
    SectionLock lock(m_sinkLock);
    return static_cast<int>(m_sinks.erase(sink));
  }

  // IDownloadEngine
  void EngineReserved1() override {}
  int PrepareEngine(const wchar_t* downloadFolder) override {
    std::wstring folder = downloadFolder != nullptr && downloadFolder[0] != L'\0' ? downloadFolder : L"";
    m_downloadFolder = WithoutTrailingBackslash(folder);
    const DWORD attributes = GetFileAttributesW(Folder().c_str());
    // INVALID_FILE_ATTRIBUTES has all bits set and would pass the directory test on its own.
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (!exists) FactoryLog(kFactoryLogError, L"[DownloadEngine] download folder %s does not exist", Folder().c_str());
    return exists ? 1 : 0;
  }
  void EngineReserved3() override {}

  int CreateTask(DWORD taskKey, DWORD replaceExisting, int, DWORD, DWORD, DWORD, DWORD) override {
    JoinFinishedTasks();
    auto config = m_configs.find(taskKey);
    if (config == m_configs.end()) {
      FactoryLog(kFactoryLogError, L"[DownloadEngine] task key %lu has no configuration: no task", taskKey);
      return -1;
    }
    auto task = std::make_unique<Task>();
    if (const wchar_t* fault = RequestFromRecord(*config->second, Folder(), replaceExisting != 0, &task->request)) {
      FactoryLog(kFactoryLogError, L"[DownloadEngine] task key %lu: %s: no task", taskKey, fault);
      return -1;
    }
    // Has to follow RequestFromRecord, which fills in timeoutMs.
    task->request.limits = LimitsForTask(m_limits, task->request.timeoutMs);
    task->id = m_nextTaskId++;
    task->key = taskKey;
    Task* running = task.get();
    m_tasks.push_back(std::move(task));
    FactoryLog(kFactoryLogTrace, L"[DownloadEngine] task %d: %s://%s:%u%s -> %s", running->id,
               running->request.secure ? L"https" : L"http", running->request.host.c_str(), running->request.port,
               running->request.object.c_str(), running->request.localPath.c_str());
    // Started last, since the worker reads the id, key and request without a lock. A sink may hear
    // OnTaskStart for this id before CreateTask has returned it.
    running->worker = std::thread([this, running] { Run(*running); });
    return running->id;
  }

  void EngineReserved5() override {}
  void EngineReserved6() override {}
  void EngineReserved7() override {}

  int SetTaskConfig(DWORD taskKey, IDownloadConfig* config) override {
    auto record = std::make_unique<DownloadConfigRecord>();
    // A null config, or one that yields no record, also removes what was stored under the key, so
    // a later CreateTask answers -1. Running tasks are not affected: they work from their own copy
    // of the fields.
    if (config == nullptr || !config->GetConfigRecord(record.get())) {
      m_configs.erase(taskKey);
      return 0;
    }
    m_configs[taskKey] = std::move(record);
    return 1;
  }

 private:
  // Worked out on each call, so without a set folder a task uses the current directory of the
  // moment it is created.
  std::wstring Folder() const { return m_downloadFolder.empty() ? CurrentDirectory() : m_downloadFolder; }

  void JoinFinishedTasks() {
    for (auto it = m_tasks.begin(); it != m_tasks.end();) {
      // The flag is the last thing Run sets, so the join hardly waits. It must come before the
      // erase: destroying a joinable std::thread terminates the process.
      if ((*it)->finished.load()) {
        (*it)->worker.join();
        it = m_tasks.erase(it);
      } else {
        ++it;
      }
    }
  }

  void Run(Task& task) {
    Fire([&](IDownloadEngineEvent* sink) { sink->OnTaskStart(task.id, task.key); });
    const DWORD failure = RunDownload(task.request, m_stopping, [&](ULONGLONG downloaded, ULONGLONG total) {
      Fire([&](IDownloadEngineEvent* sink) { sink->OnTaskProgress(task.id, downloaded, total); });
    });
    if (failure == 0) {
      FactoryLog(kFactoryLogTrace, L"[DownloadEngine] task %d done: %s", task.id, task.request.localPath.c_str());
      Fire([&](IDownloadEngineEvent* sink) { sink->OnTaskSuccess(task.id, task.request.localPath.c_str()); });
    } else {
      FactoryLog(kFactoryLogError, L"[DownloadEngine] task %d failed: %lu", task.id, failure);
      Fire([&](IDownloadEngineEvent* sink) { sink->OnTaskFail(task.id, failure); });
    }
    task.finished = true;
  }

  // Calls every registered sink under the sink lock; a sink removed by an
  // earlier one in the same round is skipped.
  template <typename Call>
  void Fire(const Call& call) {
    SectionLock lock(m_sinkLock);
    // A copy of the pointers, because a sink may change m_sinks during its call and invalidate an
    // iterator. If A removes B, count(B) is 0 and B is passed over; a sink added now waits for the
    // next event. The lock is held throughout, so a slow sink holds back the events of all tasks.
    std::vector<IEvent*> sinks;
    for (const auto& entry : m_sinks) sinks.push_back(entry.first);
    for (IEvent* sink : sinks)
      if (m_sinks.count(sink) != 0) call(static_cast<IDownloadEngineEvent*>(sink));
  }

  CriticalSection m_sinkLock;
  std::map<IEvent*, DWORD> m_sinks;
  // Used on the caller's thread only.
  std::map<DWORD, std::unique_ptr<DownloadConfigRecord>> m_configs;
  std::wstring m_downloadFolder;
  std::vector<std::unique_ptr<Task>> m_tasks;
  int m_nextTaskId = 0;
  std::atomic<bool> m_stopping{false};
  const VexoHttp::DownloadLimits m_limits;
};

}  // namespace

BRISA_STAND_IN(CDownloadEngine, Brisa::IDownloadEngine::kComponentId);

}  // namespace BrisaFactory
