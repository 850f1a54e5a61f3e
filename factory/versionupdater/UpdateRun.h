#pragma once
// One update run of the version updater, on its worker thread: read the
// manifest from the version server, walk from the installed version to the
// newest, download every changed file into the staging folder (verified by
// MD5, resumed with range requests, transient faults retried with a growing
// pause), then, after the updater's thread said go on, install version by
// version. The run never touches the updater object: it posts UpdaterEvent
// payloads to the updater's window and waits on RunControl for the answers
// it needs (Command25, Continue) or for a stop.
#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "VersionManifest.h"
#include "vexo/UpdateProgressRecords.h"
#include "vexo/UpdateRecords.h"

namespace BrisaFactory {

// What the run tells the updater's thread: one posted message each.
struct UpdaterEvent {
  enum class Kind {
    kManifestRead,    // OnUpdaterSignal6: the version check is done
    kConfigData,      // OnRecvConfigData
    kProgress,        // OnVersionUpdateInfo
    kPluginsDone,     // OnPluginDownloadAllSuccess; the run waits for Continue
    kTaskRecord,      // OnTaskRecord; the run waits for Command25
    kNeedBackground,  // OnNeedBackgroundUpdate
    kNeedSelfUpdate,  // OnNeedSelfUpdate; ends the run
    kSuccess,         // OnUpdateSuccess; ends the run
    kFailure,         // OnUpdateFail; ends the run
  };
  Kind kind = Kind::kProgress;
  DWORD runId = 0;

  std::wstring updateName;   // kManifestRead: for GetUpdateName
  std::wstring versionText;  // kProgress: for GetVersionText
  std::shared_ptr<const VexoManifest::ConfigData> config;  // kConfigData
  std::unique_ptr<Brisa::VersionProgressRecord> progress;  // kProgress
  std::unique_ptr<Brisa::UpdateTaskRecord> task;           // kTaskRecord
  std::unique_ptr<Brisa::UpdateResultBlock> result;        // the three final kinds
  std::wstring resultText;   // final kinds: for GetResultText
  DWORD errorCode = 0;       // kFailure
  std::wstring fileText;     // kFailure
  std::wstring failureText;  // kFailure: for GetFailureText
  std::unique_ptr<Brisa::UpdateFailureDetail> detail;      // kFailure: for GetFailureDetail

  bool EndsRun() const { return kind == Kind::kSuccess || kind == Kind::kFailure || kind == Kind::kNeedSelfUpdate; }
};

// Signals between the updater's thread and its run. Every wait ends early
// when the run is stopped.
class RunControl {
 public:
  void RequestStop();
  bool StopRequested() const { return m_stop.load(); }
  const std::atomic<bool>* StopFlag() const { return &m_stop; }

  void Proceed();         // Command25: install
  void ContinueRun();     // Continue: go on after the plug-ins
  bool WaitProceed();     // false when stopped first
  bool WaitContinue();    // false when stopped first
  bool Pause(DWORD milliseconds);  // false when stopped meanwhile

  // The flag one transfer watches: set by a stop, or by the run itself to
  // end a transfer that went wrong (a body larger than announced).
  std::atomic<bool>* BeginTransfer();
  void AbortTransfer() { m_transferStop.store(true); }

  void SetMaxBytesPerSecond(ULONGLONG value) { m_maxBytesPerSecond.store(value); }
  ULONGLONG MaxBytesPerSecond() const { return m_maxBytesPerSecond.load(); }

 private:
  bool WaitFor(bool& flag);

  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_transferStop{false};
  std::atomic<ULONGLONG> m_maxBytesPerSecond{0};
  std::mutex m_mutex;  // guards the two flags below
  std::condition_variable m_changed;
  bool m_proceed = false;
  bool m_continue = false;
};

// How often a failing transfer is tried again, and how long the run waits
// before each retry (doubled every time).
struct RetryPolicy {
  DWORD retries = 3;
  DWORD firstPauseMs = 250;
};

// A version server: the connection settings entry's own, or a mirror of it.
struct ServerAddress {
  std::wstring host;
  WORD port = 0;
  std::wstring Text() const { return host + L":" + std::to_wstring(port); }
};

struct RunSettings {
  DWORD runId = 0;
  HWND window = nullptr;  // receives `message` with an owned UpdaterEvent
  UINT message = 0;
  bool preDownload = false;  // download only: no task record, no install
  std::wstring gameDir;
  std::wstring serverHost;  // empty: no usable connection settings
  WORD serverPort = 0;
  std::wstring basePath;    // below which the manifest and the versions are
  // Servers with the same content, tried in turn when one cannot be reached,
  // answers 5xx or sends a file that does not match.
  std::vector<ServerAddress> mirrors;
  RetryPolicy retry;
};

// The whole run; posts exactly one event that ends it (unless stopped, when
// it ends with kFailure kUpdaterStopped, or the window is gone).
void RunUpdate(const RunSettings& settings, const std::shared_ptr<RunControl>& control);

}  // namespace BrisaFactory
