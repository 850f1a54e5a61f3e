// Stand-in download manager (component 1435): tasks over the shared HTTP
// client, each transferred on a thread of its own, at most Command9 of them at
// once. A body goes to "<local path>.part" and replaces the local path only
// when complete; a broken transfer is resumed from its part file up to
// Command17 times.
//
// The task table is shared between the manager and its threads (a manager
// released while transfers run stops them and waits a moment; a thread still
// ending then finishes alone, its table kept alive by the thread). A task's
// callback is called under the task's own lock, which RemoveTask takes too:
// once RemoveTask returns, no callback of that task can start.
#include <windows.h>

#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "HttpClient.h"
#include "core/FactoryLog.h"
#include "core/StandIn.h"
#include "framework/WorkerThread.h"
#include "interfaces/IBrisaDLManager.h"

namespace BrisaFactory {
namespace {

using Brisa::IBrisaDLManager;
using Brisa::IBrisaDLManagerCallBack;
using Brisa::kInvalidDLManagerTaskId;

constexpr DWORD kShutdownWaitMs = 2000;
constexpr DWORD kMaxRetries = 10;

// Strict UTF-8 to UTF-16; false for invalid input.
bool Utf8ToWideStrict(const char* text, std::wstring* out) {
  const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, nullptr, 0);
  if (length <= 1) return false;
  std::wstring wide(static_cast<size_t>(length), L'\0');
  if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, &wide[0], length) != length) return false;
  wide.resize(static_cast<size_t>(length - 1));
  *out = std::move(wide);
  return true;
}

DWORD Clamp32(ULONGLONG value) { return value > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<DWORD>(value); }

struct Task {
  enum class Phase { kAdded, kWaiting, kRunning, kFinished };

  DWORD id = 0;
  std::wstring url;
  std::wstring localPath;
  IBrisaDLManagerCallBack* callback = nullptr;
  std::atomic<bool> stop{false};
  Phase phase = Phase::kAdded;  // guarded by the table's lock
  Brisa::WorkerThread thread;   // guarded by the table's lock

  std::recursive_mutex callbackLock;  // held while calling back; a callback may remove its own task
  bool removed = false;               // guarded by callbackLock

  template <typename Call>
  void Report(Call call) {
    std::lock_guard<std::recursive_mutex> guard(callbackLock);
    if (!removed && callback != nullptr) call(callback);
  }
  void Silence() {
    std::lock_guard<std::recursive_mutex> guard(callbackLock);
    removed = true;
  }
};

struct TaskTable {
  std::mutex lock;  // guards everything below and each task's phase and thread
  std::map<DWORD, std::shared_ptr<Task>> tasks;
  std::deque<std::shared_ptr<Task>> waiting;
  DWORD running = 0;
  DWORD maxRunning = 1;
  DWORD retries = 0;
  DWORD nextId = 1;
  bool closing = false;
};

void RunTask(const std::shared_ptr<TaskTable>& table, const std::shared_ptr<Task>& task);

// Starts waiting tasks while there is room; called with the table locked.
// Answers the tasks whose thread could not start (to be told outside the lock).
std::vector<std::shared_ptr<Task>> StartWaiting(const std::shared_ptr<TaskTable>& table) {
  std::vector<std::shared_ptr<Task>> failed;
  while (!table->closing && table->running < table->maxRunning && !table->waiting.empty()) {
    std::shared_ptr<Task> task = table->waiting.front();
    table->waiting.pop_front();
    task->phase = Task::Phase::kRunning;
    ++table->running;
    if (!task->thread.Start([table, task] { RunTask(table, task); })) {
      FactoryLog(kFactoryLogError, L"[DLManager] task %lu: no thread, error %lu", task->id, GetLastError());
      --table->running;
      task->phase = Task::Phase::kFinished;
      failed.push_back(task);
    }
  }
  return failed;
}

void TellNoThread(const std::vector<std::shared_ptr<Task>>& failed) {
  for (const auto& task : failed)
    task->Report([&](IBrisaDLManagerCallBack* callback) {
      callback->OnTaskError(task->id, ERROR_NOT_ENOUGH_MEMORY);
    });
}

void RunTask(const std::shared_ptr<TaskTable>& table, const std::shared_ptr<Task>& task) {
  DWORD retries = 0;
  {
    std::lock_guard<std::mutex> guard(table->lock);
    retries = table->retries;
  }
  task->Report([&](IBrisaDLManagerCallBack* callback) { callback->OnTaskState(task->id, Brisa::kDLTaskStateConnecting, 0); });

  VexoHttp::DownloadRequest request;
  request.url = task->url;
  request.targetPath = task->localPath;
  request.keepPartOnFailure = true;  // a retry resumes; the part file goes below when none is left
  request.stop = &task->stop;
  request.progress = [&](ULONGLONG received, ULONGLONG) {
    task->Report([&](IBrisaDLManagerCallBack* callback) {
      callback->OnTaskState(task->id, Brisa::kDLTaskStateReceiving, Clamp32(received));
    });
  };
  // `retries` failures in a row that get no further end the task (the
  // client's bounds on attempts and bytes hold besides).
  VexoHttp::FileAttempts attempts(0, retries + 1);
  request.attempts = &attempts;
  VexoHttp::DownloadResult result;
  while (attempts.Start()) {
    request.resume = attempts.attempts() > 1;
    result = VexoHttp::Download(request);
    if (result.error == VexoHttp::kHttpOk || task->stop.load()) break;
    // The server's own refusal does not change on a second try.
    if (result.error >= 400 && result.error < 600) break;
    FactoryLog(kFactoryLogTrace, L"[DLManager] task %lu attempt %lu: error %lu", task->id, attempts.attempts(),
               result.error);
    if (!attempts.Failed(result.bytes)) {
      FactoryLog(kFactoryLogError, L"[DLManager] task %lu given up: %s", task->id, attempts.Reason().c_str());
      break;
    }
  }

  if (result.error == VexoHttp::kHttpOk) {
    task->Report([&](IBrisaDLManagerCallBack* callback) {
      callback->OnTaskState(task->id, Brisa::kDLTaskStateDone, Clamp32(result.bytes));
    });
  } else {
    DeleteFileW((task->localPath + L".part").c_str());
    FactoryLog(kFactoryLogError, L"[DLManager] task %lu %s: error %lu", task->id, task->url.c_str(), result.error);
    task->Report([&](IBrisaDLManagerCallBack* callback) { callback->OnTaskError(task->id, result.error); });
  }

  std::vector<std::shared_ptr<Task>> failed;
  {
    std::lock_guard<std::mutex> guard(table->lock);
    task->phase = Task::Phase::kFinished;
    --table->running;
    failed = StartWaiting(table);
  }
  TellNoThread(failed);
}

class DLManager final : public TStandIn<IBrisaDLManager> {
 public:
  DLManager() : m_table(std::make_shared<TaskTable>()) {}

  ~DLManager() override {
    std::vector<std::shared_ptr<Task>> tasks;
    {
      std::lock_guard<std::mutex> guard(m_table->lock);
      m_table->closing = true;
      m_table->waiting.clear();
      for (auto& entry : m_table->tasks) tasks.push_back(entry.second);
      m_table->tasks.clear();
    }
    for (const auto& task : tasks) {
      task->Silence();
      task->stop = true;
    }
    // Closing starts no thread any more, so the thread owners are ours alone;
    // the lock stays free for the ending threads.
    const DWORD deadline = GetTickCount() + kShutdownWaitMs;
    for (const auto& task : tasks) {
      const DWORD now = GetTickCount();
      const DWORD left = static_cast<LONG>(deadline - now) > 0 ? deadline - now : 0;
      task->thread.WaitThenLetGo(left);
    }
  }

  void Reserved8() override {}
  void Reserved10() override {}
  void Reserved11() override {}
  void Reserved12() override {}

  DWORD Command9(DWORD maxRunningTasks) override {
    std::vector<std::shared_ptr<Task>> failed;
    DWORD inForce = 0;
    {
      std::lock_guard<std::mutex> guard(m_table->lock);
      if (maxRunningTasks >= 1) m_table->maxRunning = maxRunningTasks;
      inForce = m_table->maxRunning;
      failed = StartWaiting(m_table);
    }
    TellNoThread(failed);
    return inForce;
  }

  DWORD Command17(DWORD retries) override {
    std::lock_guard<std::mutex> guard(m_table->lock);
    m_table->retries = retries < kMaxRetries ? retries : kMaxRetries;
    return m_table->retries;
  }

  DWORD AddTask(const char* url, const char* localPath, IBrisaDLManagerCallBack* callback) override {
    if (url == nullptr || localPath == nullptr || callback == nullptr) return kInvalidDLManagerTaskId;
    auto task = std::make_shared<Task>();
    if (!Utf8ToWideStrict(url, &task->url) || !Utf8ToWideStrict(localPath, &task->localPath)) {
      FactoryLog(kFactoryLogError, L"[DLManager::AddTask] an empty or invalid UTF-8 argument");
      return kInvalidDLManagerTaskId;
    }
    task->callback = callback;
    std::lock_guard<std::mutex> guard(m_table->lock);
    if (m_table->nextId == kInvalidDLManagerTaskId || m_table->nextId == 0) m_table->nextId = 1;
    task->id = m_table->nextId++;
    m_table->tasks[task->id] = task;
    return task->id;
  }

  void RemoveTask(DWORD taskId, IBrisaDLManagerCallBack* callback) override {
    std::shared_ptr<Task> task;
    {
      std::lock_guard<std::mutex> guard(m_table->lock);
      auto found = m_table->tasks.find(taskId);
      if (found == m_table->tasks.end() || found->second->callback != callback) return;
      task = found->second;
      m_table->tasks.erase(found);
      for (auto it = m_table->waiting.begin(); it != m_table->waiting.end(); ++it) {
        if (*it != task) continue;
        m_table->waiting.erase(it);
        break;
      }
    }
    task->Silence();
    task->stop = true;
  }

  BOOL StartTask(DWORD taskId) override {
    std::vector<std::shared_ptr<Task>> failed;
    BOOL started = FALSE;
    {
      std::lock_guard<std::mutex> guard(m_table->lock);
      auto found = m_table->tasks.find(taskId);
      if (found == m_table->tasks.end()) return FALSE;
      Task& task = *found->second;
      if (task.phase == Task::Phase::kAdded) {
        task.phase = Task::Phase::kWaiting;
        m_table->waiting.push_back(found->second);
        failed = StartWaiting(m_table);
      }
      started = task.phase == Task::Phase::kFinished ? FALSE : TRUE;
    }
    // This task's own failure is the answer; only others hear of theirs.
    for (auto it = failed.begin(); it != failed.end(); ++it) {
      if ((*it)->id != taskId) continue;
      failed.erase(it);
      break;
    }
    TellNoThread(failed);
    return started;
  }

  BOOL HasTask(DWORD taskId) override {
    std::lock_guard<std::mutex> guard(m_table->lock);
    return m_table->tasks.count(taskId) != 0 ? TRUE : FALSE;
  }

 private:
  std::shared_ptr<TaskTable> m_table;
};

BRISA_STAND_IN(DLManager, IBrisaDLManager::kComponentId);

}  // namespace
}  // namespace BrisaFactory
