/*
 * Drives one update run from start to a single recorded outcome. Start connects the channel and
 * listener to the component and launches the run; records then come back through the channel into
 * OnRecord, where a registered hook gets the first chance and the built-in handling follows.
 * Finish closes the run, whether it is reached from a record, WM_QUIT, a stop or a timeout, and
 * later calls to it change nothing. Run adds a message loop for callers that have none.
 */
#include "UpdateSession.h"

#include <cstring>
#include <algorithm>
#include <map>

#include "InstalledVersion.h"
#include "TerminalText.h"
#include "vexo/MessageRecords.h"
#include "vexo/UpdateEvents.h"
#include "vexo/UpdateProgressRecords.h"

namespace {

// The map is built on first use because hooks register from static constructors in other source
// files, whose order across files is not fixed. A plain global might not exist yet at that moment.
std::map<DWORD, UpdateRecordHookFn>& Hooks() {
  static std::map<DWORD, UpdateRecordHookFn> hooks;
  return hooks;
}

std::wstring InstalledVersionOf(const std::wstring& gameDir) {
  std::wstring version, error;
  return VexoManifest::ReadInstalledVersion(gameDir, version, error) ? version : std::wstring();
}

// The text of a "TWOPARAMDWORDSTRING" record (ANSI, not terminated when full).
std::wstring TwoParamText(const MessageRecord& record) {
  if (record.size() < sizeof(Brisa::TwoParamDwordStringRecord)) return std::wstring();
  const auto* fields = reinterpret_cast<const Brisa::TwoParamDwordStringRecord*>(record.data());
  return DecodeField(fields->szText, sizeof(fields->szText), CP_ACP);
}

}  // namespace

// A later registration for the same event id replaces the earlier one.
UpdateRecordHook::UpdateRecordHook(DWORD eventId, UpdateRecordHookFn handler) { Hooks()[eventId] = handler; }

// The UI type is read once here and kept for every progress record of the session. m_update stays
// null when the module cannot create the component, which Start and Execute check.
UpdateSession::UpdateSession(const CoreModule& module, const UpdateOptions& options, UpdateRecordSink* sink)
    : m_options(options),
      m_sink(sink),
      m_host(options.server),
      m_uiType(ReadUiType(options.gameDir)),
      m_channel([this](const MessageRecord& record) { OnRecord(record); }),
      m_update(module.CreateAs<Brisa::IUpdate>(Brisa::IUpdate::kComponentId)) {}

UpdateSession::~UpdateSession() {
  // The component was given pointers to the host, channel and listener, which are members;
  // releasing it in the body comes before they are destroyed.
  if (m_update != nullptr) m_update->Release(FALSE);
}

// A result of 0 also covers the case of no component. The zeroed record together with the size - 1
// copy keeps szKind terminated.
int UpdateSession::Execute(DWORD command) {
  Brisa::EmptyRecord record = {};
  record.header.dwEventId = command;
  strncpy(record.header.szKind, Brisa::kEmptyRecordKind, sizeof(record.header.szKind) - 1);
  return m_update != nullptr ? m_update->Execute(&record, sizeof(record)) : 0;
}

int UpdateSession::Execute(DWORD command, DWORD parameter) {
  Brisa::OneParamDwordRecord record = {};
  record.header.dwEventId = command;
  strncpy(record.header.szKind, Brisa::kOneParamDwordKind, sizeof(record.header.szKind) - 1);
  record.dwParam = parameter;
  return m_update != nullptr ? m_update->Execute(&record, sizeof(record)) : 0;
}

void UpdateSession::Finish(UpdateOutcome outcome) {
  // The first outcome wins, so a timeout noticed after a failure record cannot overwrite it. The
  // flag is set before the sink is called, so a sink that calls Finish again returns here.
  if (m_finished) return;
  m_finished = true;
  m_result.outcome = outcome;
  m_result.failure.file = m_listener.file;
  m_result.versionAfter = InstalledVersionOf(m_options.gameDir);
  if (m_sink != nullptr) m_sink->OnFinished(*this, m_result);
}

bool UpdateSession::Start() {
  m_result = UpdateResult();
  m_result.preDownload = m_options.preDownload;
  m_finished = false;
  // Read before the component is touched, so it can be compared with versionAfter, which Finish
  // reads at the end.
  m_result.versionBefore = InstalledVersionOf(m_options.gameDir);
  // The result keeps its initial kNotStarted and the sink gets no OnFinished call.
  if (m_update == nullptr || !m_channel.ready()) return false;

  // Channel and listener go in before the run begins, so that its first records and a failure's
  // file text have somewhere to arrive. The 64-bit game id is passed as low and high halves: 10
  // becomes 10 and 0.
  m_update->SetMessageChannel(&m_channel);
  m_update->SetUpdateListener(&m_listener);
  m_update->InitWithGame(&m_host, m_options.gameDir.c_str(), static_cast<DWORD>(m_options.gameId),
                         static_cast<DWORD>(m_options.gameId >> 32));
  StartRun();
  return !m_finished;
}

UpdateResult UpdateSession::Run(DWORD timeoutMs) {
  // When Start returns false the result is already complete, so there is nothing to pump. Finish
  // is needed here only when the loop ran out of time, and a stop asked for earlier decides which
  // outcome that is.
  if (Start() && !PumpUntilFinished(timeoutMs))
    Finish(m_stopRequested ? UpdateOutcome::kStopped : UpdateOutcome::kTimedOut);
  return m_result;
}

void UpdateSession::StartRun() {
  bool started = false;
  if (m_options.preDownload) {
    Brisa::UpdateFailureRecord failure = {};
    started = m_update->PreDownload(0, &failure) != 0;
    // The error code comes back directly in the failure structure, so the run ends here without
    // waiting for a failure record.
    if (!started && failure.dwErrorCode != 0) {
      m_result.failure.errorCode = failure.dwErrorCode;
      Finish(UpdateOutcome::kFailed);
    }
  } else {
    started = Execute(Brisa::kStartUpdateCommand) != 0;
  }
  // The component has no version updater before the start creates it, and
  // answers a limit set earlier with a refusal: the limit goes to the
  // updater of this run, which keeps it to the end.
  if (started && m_options.speedLimitBytesPerSecond != 0 && !m_finished)
    m_result.speedLimitRefused = !m_update->SetSpeedLimit(m_options.speedLimitBytesPerSecond);
}

// Only asks for the end: the run is finished later by the component's record or by the shortened
// deadline in the loop. Repeated calls send nothing.
void UpdateSession::RequestStop() {
  if (m_stopRequested) return;
  m_stopRequested = true;
  Execute(Brisa::kUpdaterCommand23Command);  // the updater stops its run
}

// The loop of the host's user-interface thread. WM_QUIT is how the component
// ends a launcher that hands over to the assistant or the repair tool.
bool UpdateSession::PumpUntilFinished(DWORD timeoutMs) {
  ULONGLONG deadline = GetTickCount64() + timeoutMs;
  while (!m_finished) {
    const ULONGLONG now = GetTickCount64();
    if (now >= deadline) return false;
    const bool watchStop = m_stopEvent != nullptr && !m_stopRequested;
    const DWORD woken = MsgWaitForMultipleObjects(watchStop ? 1 : 0, &m_stopEvent, FALSE,
                                                  static_cast<DWORD>(deadline - now), QS_ALLINPUT);
    // With no handle to watch the count is 0, and WAIT_OBJECT_0 then means a message has arrived.
    // Testing watchStop first keeps that from being taken for a stop.
    if (watchStop && woken == WAIT_OBJECT_0) {
      RequestStop();
      // The stop can only shorten the wait: with 5 seconds left it stays at 5, with a minute left
      // it drops to 15.
      deadline = std::min(deadline, GetTickCount64() + kStopWaitMs);
    }
    MSG message;
    // The queue is emptied before waiting again, because MsgWaitForMultipleObjects does not wake
    // for messages that were already seen in the queue. m_finished is checked each time, since a
    // dispatched message may deliver the record that ends the run.
    while (!m_finished && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) {
        Finish(UpdateOutcome::kLoopEnded);
        break;
      }
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  return true;
}

// A hook that returns false leaves the record to the handling below, just as if no hook were
// registered.
void UpdateSession::OnRecord(const MessageRecord& record) {
  const DWORD eventId = RecordEventId(record);
  const auto hook = Hooks().find(eventId);
  const bool hooked = hook != Hooks().end() && hook->second(*this, record);
  if (!hooked) {
    if (eventId == Brisa::kVersionUpdateInfoEvent) {
      UpdateProgressView progress;
      if (ReadVersionUpdateInfo(record, m_uiType, &progress)) {
        ++m_result.progressRecords;
        if (m_sink != nullptr) m_sink->OnProgress(progress);
      }
    } else if (eventId == Brisa::kUpdateFailEvent) {
      // The file text is added in Finish, so OnFailure sees the code and tips without it, while
      // OnFinished sees all of them.
      if (ReadUpdateFailInfo(record, &m_result.failure) && m_sink != nullptr) m_sink->OnFailure(m_result.failure);
      Finish(m_stopRequested ? UpdateOutcome::kStopped : UpdateOutcome::kFailed);
    } else if (eventId == Brisa::kUpdateSuccessEvent) {
      Finish(UpdateOutcome::kSucceeded);
    } else if (eventId == Brisa::kRepairPromptEvent) {
      // Without a prompt of the host's own the offer is declined, and the
      // component reports the failure instead.
      const std::wstring text = TwoParamText(record);
      if (m_sink == nullptr || !m_sink->OnRepairOffer(*this, text)) {
        PrintTerminal(stdout, L"\nupdate: the repair tool was offered (%ls); declined\n", text.c_str());
        AnswerRepairOffer(false);
      }
    }
  }
  // Runs for hooked records too. For a record that ends the run, OnFinished has already been
  // called by this point.
  if (m_sink != nullptr) m_sink->OnRecord(*this, record);
}
