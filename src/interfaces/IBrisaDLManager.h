#pragma once
#include "vexo/IComponent.h"

namespace Brisa {

// States reported through IBrisaDLManagerCallBack::OnTaskState.
enum : DWORD {
  kDLTaskStateConnecting = 2,   // started: the request is on its way
  kDLTaskStateReceiving = 3,    // value: bytes received so far (capped at 0xFFFFFFFF)
  kDLTaskStateDone = 4,         // the body is complete at the local path; value: its size
};

constexpr DWORD kInvalidDLManagerTaskId = 0xFFFFFFFF;

// The download manager's callback interface, implemented by its users. The
// manager calls it on its own threads, never after RemoveTask returned for
// the task. A started task ends with exactly one OnTaskState(kDLTaskStateDone)
// or one OnTaskError, whose code is an HTTP status of 400 or more or one of the
// download client's error codes (libs/httpclient).
struct IBrisaDLManagerCallBack {
  virtual void OnTaskState(DWORD taskId, DWORD state, DWORD value) = 0;  // slot 0
  virtual void OnTaskError(DWORD taskId, DWORD errorCode) = 0;           // slot 1
  virtual void OnTaskOther(DWORD value1, DWORD value2) = 0;              // slot 2
};

// The framework's download manager (component id 1435): several tasks at once,
// each body written to a temporary file beside its local path and renamed onto
// it only when complete. Texts are UTF-8.
struct IBrisaDLManager : IComponent {
  static constexpr DWORD kComponentId = 1435;
  virtual void Reserved8() = 0;  // slot 8
  // slot 9: how many tasks transfer at once (1 or more; started tasks beyond
  // that wait their turn). Answers the value in force.
  virtual DWORD Command9(DWORD maxRunningTasks) = 0;
  virtual void Reserved10() = 0;  // slot 10
  virtual void Reserved11() = 0;  // slot 11
  virtual void Reserved12() = 0;  // slot 12
  // slot 13: a new task for `url` (http or https) to `localPath`; an existing
  // file there is replaced only by a complete body. Answers the task id,
  // kInvalidDLManagerTaskId for a missing argument or a path that is not
  // valid UTF-8.
  virtual DWORD AddTask(const char* url, const char* localPath, IBrisaDLManagerCallBack* callback) = 0;
  // slot 14: stops and forgets the task of `callback` (another caller's task
  // is left alone); once it returns, `callback` is not called again for it.
  // The part file of a stopped transfer is deleted.
  virtual void RemoveTask(DWORD taskId, IBrisaDLManagerCallBack* callback) = 0;
  // slot 15: nonzero when the task was queued for transfer (also when it was
  // started already); 0 for an unknown or finished task.
  virtual BOOL StartTask(DWORD taskId) = 0;
  // slot 16: nonzero while the manager knows the task (until RemoveTask).
  virtual BOOL HasTask(DWORD taskId) = 0;
  // slot 17: how many times a failed transfer is tried again, resuming from
  // what it had received (0 = never). Answers the value in force.
  virtual DWORD Command17(DWORD retries) = 0;
};

}  // namespace Brisa
