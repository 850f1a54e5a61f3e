/*
 * Runs a check or a fix of the game file fixer and waits for its end by pumping the calling
 * thread's messages. FixerSession hands its sink to the fixer; the sink's callbacks store what
 * they are told in one shared report and set a finished flag there, which PumpMessagesUntil polls.
 * A check has to come before a fix, since only the check passes the sink and the request.
 */
#include "CheckSession.h"

#include <cstdio>

#include "DemoGame.h"

void RecordingFixerSink::OnCheckProgress(ULONGLONG, int stage, int value) {
  report.checkProgress.emplace_back(stage, value);
  Draw(stage == 1 ? L"check list" : L"checking  ", value, false);
  if (onEvent) onEvent();
}

void RecordingFixerSink::OnFixProgress(ULONGLONG, int percentage) {
  report.fixProgress.push_back(percentage);
  Draw(L"fixing    ", percentage, false);
  if (onEvent) onEvent();
}

void RecordingFixerSink::OnCheckFinished(ULONGLONG, int result, const wchar_t* message, int brokenCount,
                                         const Brisa::BrokenFilesInfo* broken, const wchar_t* currentFile) {
  report.checkFinished = true;
  report.checkResult = result;
  // Assigning a null pointer to a wstring is undefined, so null texts are stored as empty ones.
  report.checkMessage = message ? message : L"";
  report.brokenCount = brokenCount;
  if (broken != nullptr) report.broken = *broken;
  report.checkCurrentFile = currentFile ? currentFile : L"";
  if (result == 0)
    Draw(L"checking  ", 100, true);
  else
    EndLine();
  // Called last, so the callback sees the whole result and not half of it.
  if (onEvent) onEvent();
}

void RecordingFixerSink::OnFixFinished(ULONGLONG, int result, const wchar_t* message, const wchar_t* currentFile) {
  report.fixFinished = true;
  report.fixResult = result;
  report.fixMessage = message ? message : L"";
  report.fixCurrentFile = currentFile ? currentFile : L"";
  if (result == 0)
    Draw(L"fixing    ", 100, true);
  else
    EndLine();
  if (onEvent) onEvent();
}

void RecordingFixerSink::Draw(const wchar_t* phase, int percent, bool done) {
  if (!m_showProgress) return;
  if (percent < 0) percent = 0;
  if (percent > 100) percent = 100;
  wchar_t bar[31];
  // Integer division rounds down: 50 gives 15 marks, 99 gives 29, and the bar is full only at 100.
  for (int i = 0; i < 30; ++i) bar[i] = i < percent * 30 / 100 ? L'#' : L'.';
  bar[30] = L'\0';
  // The carriage return redraws the same line. The phase texts are all ten characters wide, so a
  // shorter one leaves nothing of the last behind.
  fwprintf(stdout, L"\r  %ls [%ls] %3d%%%ls", phase, bar, percent, done ? L"\n" : L"");
  fflush(stdout);
}

void RecordingFixerSink::EndLine() {
  if (!m_showProgress) return;
  fwprintf(stdout, L"\n");
  fflush(stdout);
}

bool PumpMessagesUntil(const std::function<bool()>& done, DWORD timeoutMs) {
  const ULONGLONG deadline = GetTickCount64() + timeoutMs;
  // done() is asked before the clock, so work that has already finished counts as success even
  // with a time-out of 0.
  while (!done()) {
    const ULONGLONG now = GetTickCount64();
    if (now >= deadline) return false;
    // Waits at most 20 ms, so that done() is asked again even when no message comes, and less near
    // the deadline: with 5 ms left it waits 5.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(deadline - now < 20 ? deadline - now : 20),
                              QS_ALLINPUT);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  return true;
}

FixerSession::FixerSession(const CoreModule& module, bool showProgress)
    : m_fixer(module.CreateAs<Brisa::IGameFixer>(Brisa::IGameFixer::kComponentId)), m_sink(showProgress) {}

FixerSession::~FixerSession() {
  // This runs before m_sink is destroyed, so the sink outlives the session's hold on the fixer.
  if (m_fixer != nullptr) m_fixer->Release(FALSE);
}

bool FixerSession::StartCheck(const CheckRequest& request) {
  if (m_fixer == nullptr) return false;
  // Cleared before the call: a flag left from an earlier check would end the next wait at once.
  m_sink.report.checkFinished = false;
  m_fixer->Check(&m_sink, request.gameId, request.gameFolder.c_str(), request.full, request.quoted,
                 request.listUrl.c_str(), request.listMd5.c_str(), request.baseUrl.c_str());
  return true;
}

bool FixerSession::StartFix() {
  if (m_fixer == nullptr) return false;
  m_sink.report.fixFinished = false;
  m_fixer->Fix();
  return true;
}

bool FixerSession::Check(const CheckRequest& request, DWORD timeoutMs) {
  return StartCheck(request) && PumpMessagesUntil([this] { return m_sink.report.checkFinished; }, timeoutMs);
}

bool FixerSession::Fix(DWORD timeoutMs) {
  return StartFix() && PumpMessagesUntil([this] { return m_sink.report.fixFinished; }, timeoutMs);
}

// Create this before the check starts, or the fixer's own folder would count as having been there
// before.
TemporaryFolderKeeper::TemporaryFolderKeeper(const std::wstring& gameFolder)
    : m_path(gameFolder + L"\\FIX_TEMP_DIR"), m_existedBefore(GetFileAttributesW(m_path.c_str()) != INVALID_FILE_ATTRIBUTES) {}

TemporaryFolderKeeper::~TemporaryFolderKeeper() {
  if (!m_existedBefore) demo::RemoveFolderTree(m_path);
}
