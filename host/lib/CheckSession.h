#pragma once
// Drives the game file fixer as a launcher does: creates it through the
// module, hands it a sink, and runs the message loop of the thread that
// created it until the check or the fix has finished.
#include <windows.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "CoreModule.h"
#include "vexo/IGameFixer.h"

// Everything the owner is told, in order.
struct FixerReport {
  std::vector<std::pair<int, int>> checkProgress;  // stage, value
  std::vector<int> fixProgress;
  bool checkFinished = false;
  int checkResult = -1;
  std::wstring checkMessage;
  int brokenCount = 0;
  Brisa::BrokenFilesInfo broken = {};
  std::wstring checkCurrentFile;
  bool fixFinished = false;
  int fixResult = -1;
  std::wstring fixMessage;
  std::wstring fixCurrentFile;
};

// Records the fixer's events; optionally draws them as a progress bar.
class RecordingFixerSink : public Brisa::IGameFixerEvent {
 public:
  explicit RecordingFixerSink(bool showProgress = false) : m_showProgress(showProgress) {}

  void OnCheckProgress(ULONGLONG gameId, int stage, int value) override;
  void OnFixProgress(ULONGLONG gameId, int percentage) override;
  void OnCheckFinished(ULONGLONG gameId, int result, const wchar_t* message, int brokenCount,
                       const Brisa::BrokenFilesInfo* broken, const wchar_t* currentFile) override;
  void OnFixFinished(ULONGLONG gameId, int result, const wchar_t* message, const wchar_t* currentFile) override;

  FixerReport report;
  std::function<void()> onEvent;  // called after each event is recorded

 private:
  void Draw(const wchar_t* phase, int percent, bool done);
  void EndLine();  // ends the progress line of a run that failed
  bool m_showProgress;
};

// Pumps the calling thread's messages until done() or the time is up.
bool PumpMessagesUntil(const std::function<bool()>& done, DWORD timeoutMs);

struct CheckRequest {
  std::wstring gameFolder;
  std::wstring listUrl;
  std::wstring listMd5;
  std::wstring baseUrl;
  bool full = false;
  bool quoted = false;
  ULONGLONG gameId = 1;
};

// The fixer keeps its temporary folder "FIX_TEMP_DIR" in the game folder
// after a check (a fix removes it). This removes it when the object goes,
// unless it was there before.
class TemporaryFolderKeeper {
 public:
  explicit TemporaryFolderKeeper(const std::wstring& gameFolder);
  ~TemporaryFolderKeeper();
  TemporaryFolderKeeper(const TemporaryFolderKeeper&) = delete;
  TemporaryFolderKeeper& operator=(const TemporaryFolderKeeper&) = delete;

 private:
  std::wstring m_path;
  bool m_existedBefore;
};

class FixerSession {
 public:
  FixerSession(const CoreModule& module, bool showProgress);
  ~FixerSession();
  FixerSession(const FixerSession&) = delete;
  FixerSession& operator=(const FixerSession&) = delete;

  Brisa::IGameFixer* fixer() const { return m_fixer; }
  RecordingFixerSink& sink() { return m_sink; }
  const FixerReport& report() const { return m_sink.report; }

  // Starts a check and waits for OnCheckFinished; false on time-out or
  // without a fixer.
  bool Check(const CheckRequest& request, DWORD timeoutMs = 60000);
  // Fix after a check; waits for OnFixFinished.
  bool Fix(DWORD timeoutMs = 120000);
  // The same without waiting, for a host that runs its own message loop:
  // the sink's events (and onEvent) arrive through it. False without a fixer.
  bool StartCheck(const CheckRequest& request);
  bool StartFix();

 private:
  Brisa::IGameFixer* m_fixer = nullptr;
  RecordingFixerSink m_sink;
};
