#pragma once
// One update run as a launcher drives it: the update component created
// through the module, given the host objects and a message channel
// (SetMessageChannel, InitWithGame), started with command 0x100 (or
// PreDownload), and the message loop of the calling thread run until the
// component reports success or failure, starts a self-update or a repair
// (which end the loop), or the time is up.
//
// A windowed launcher runs its own message loop instead: Start begins the
// run and the sink's OnFinished tells when it ended (a self-update or a
// repair ends that loop with WM_QUIT, which the launcher itself sees).
//
// Records reach the session on this thread. Host files of their own can act
// on a record kind for every session (UpdateRecordHook, e.g. the repair offer)
// and a command passes a sink for what it shows (UpdateRecordSink).
#include <windows.h>

#include <memory>
#include <string>

#include "CoreModule.h"
#include "HostMessageChannel.h"
#include "LauncherModuleHost.h"
#include "UpdateRecordText.h"
#include "vexo/HostObjectSlots.h"
#include "vexo/IUpdate.h"
#include "vexo/UpdateEvents.h"

struct UpdateOptions {
  std::wstring gameDir;  // full path
  VersionServer server;
  bool preDownload = false;        // download the next versions without installing them
  DWORD speedLimitBytesPerSecond = 0;  // 0: no limit
  ULONGLONG gameId = 0;  // passed to InitWithGame (10 runs the UI freshness check)
};

enum class UpdateOutcome {
  kSucceeded,     // the component reported success
  kFailed,        // the component reported a failure (UPDATEFAILINFO)
  kStopped,       // stopped on request (SetStopEvent): the component ended the run, or was given up on
  kLoopEnded,     // the component ended the message loop (self-update or repair started)
  kTimedOut,      // no end within the time given
  kNotStarted,    // the module has no update component or a channel could not be made
};

struct UpdateResult {
  UpdateOutcome outcome = UpdateOutcome::kNotStarted;
  UpdateFailView failure;            // kFailed
  std::wstring versionBefore;        // mmog_data.xml before and after ("" when unreadable)
  std::wstring versionAfter;
  int progressRecords = 0;
  bool preDownload = false;          // the run only downloaded
  bool speedLimitRefused = false;    // UpdateOptions::speedLimitBytesPerSecond was not taken
};

class UpdateSession;

// What a command shows of a run; every call is on the session's thread.
class UpdateRecordSink {
 public:
  virtual ~UpdateRecordSink() = default;
  virtual void OnProgress(const UpdateProgressView& progress) {}
  virtual void OnFailure(const UpdateFailView& failure) {}
  // Every record, after the session's own handling and the hooks'.
  virtual void OnRecord(UpdateSession& session, const MessageRecord& record) {}
  // The repair offer's text, when no hook took the record: true when the
  // sink has answered it (UpdateSession::AnswerRepairOffer); false leaves the
  // session's default, which declines.
  virtual bool OnRepairOffer(UpdateSession& session, const std::wstring& text) { return false; }
  // The run has ended with this result (once per run, from Finish).
  virtual void OnFinished(UpdateSession& session, const UpdateResult& result) {}
};

// A record handler for every session, registered from its own file:
//   static const UpdateRecordHook g_hook(0x1000010D, &OnRepairOffer);
// It answers true when it has dealt with the record (the session's default
// for that record then does not run). One hook per event id.
using UpdateRecordHookFn = bool (*)(UpdateSession& session, const MessageRecord& record);
struct UpdateRecordHook {
  UpdateRecordHook(DWORD eventId, UpdateRecordHookFn handler);
};

class UpdateSession {
 public:
  UpdateSession(const CoreModule& module, const UpdateOptions& options, UpdateRecordSink* sink);
  ~UpdateSession();  // releases the component
  UpdateSession(const UpdateSession&) = delete;
  UpdateSession& operator=(const UpdateSession&) = delete;

  UpdateResult Run(DWORD timeoutMs);
  // An event (manual reset) that asks for the run to stop once it is
  // signalled: command 0x105 stops the updater at its next read, keeping
  // what it downloaded, and the run ends when the component reports it (or
  // after kStopWaitMs). Set before Run.
  void SetStopEvent(HANDLE event) { m_stopEvent = event; }
  static constexpr DWORD kStopWaitMs = 15000;
  // Starts the run and returns; its records arrive through the calling
  // thread's message loop. False when it could not start (or a PreDownload
  // failed at once: the sink has then been told through OnFinished).
  bool Start();
  bool finished() const { return m_finished; }
  const UpdateResult& result() const { return m_result; }

  // For hooks and sinks.
  Brisa::IUpdate* update() const { return m_update; }
  LauncherModuleHost& host() { return m_host; }
  const UpdateOptions& options() const { return m_options; }
  int uiType() const { return m_uiType; }
  // Sends a command record through Execute; the parameter goes at byte 54.
  int Execute(DWORD command);
  int Execute(DWORD command, DWORD parameter);
  // Ends the run with this outcome (the loop returns after the current record).
  void Finish(UpdateOutcome outcome);
  // Answers the repair offer with Execute 0x1000010D.
  int AnswerRepairOffer(bool yes) { return Execute(Brisa::kRepairAnswerCommand, yes ? 1 : 0); }
  // Asks the component to close the update (command 0x102): 1 when it did,
  // 0 while it cannot be stopped (installing) or after a failure.
  int Close() { return Execute(Brisa::kCloseUpdateCommand); }

 private:
  void OnRecord(const MessageRecord& record);
  bool PumpUntilFinished(DWORD timeoutMs);
  void StartRun();
  void RequestStop();

  // Hears the failure's file text, which the record does not carry.
  class FailureListener final : public Brisa::UpdateListenerSlots {
   public:
    void OnUpdateFail(DWORD, const wchar_t* file) override { this->file = file != nullptr ? file : L""; }
    std::wstring file;
  };

  UpdateOptions m_options;
  UpdateRecordSink* m_sink;
  LauncherModuleHost m_host;
  int m_uiType = 1;
  UpdateResult m_result;
  bool m_finished = false;
  HostMessageChannel m_channel;
  FailureListener m_listener;
  HANDLE m_stopEvent = nullptr;  // not owned
  bool m_stopRequested = false;
  Brisa::IUpdate* m_update = nullptr;  // owned: released in the destructor, before the channel goes
};
