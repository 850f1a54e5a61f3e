#pragma once
// The client update flow: the launcher's own files are replaced by the
// assistant program once the launcher has ended. CheckAndUpdateClient waits
// for an old assistant, restores the assistant itself from the backup folder
// and starts it with the command line of AssistantCommandLine.h; the host
// ends the launcher only when the assistant was started. The flow also keeps
// the game start ahead of time (PreStartGame, which nothing calls).
//
// The flow owns its own state; the settings, the statistics record and the
// failure report are the orchestrator's, reached through ClientUpdateObserver;
// the system is reached through UpdateEnvironment.
#include <windows.h>

#include <string>

#include "framework/Log.h"
#include "update/AssistantCommandLine.h"
#include "update/UpdateEnvironment.h"
#include "util/FileOperator.h"
#include "util/ScopedHandle.h"
#include "util/StringManipulate.h"
#include "vexo/IReportRecord.h"

namespace Brisa {

// The old assistant did not end in time.
constexpr DWORD kAssistantStillRunningCode = 0x2C0001E6;
// The assistant could not be started.
constexpr DWORD kAssistantNotStartedCode = 0x2C0001E7;

// What the client update asks of the update orchestrator.
class ClientUpdateObserver {
 public:
  virtual ~ClientUpdateObserver() = default;
  // section\key of commonconfig.cfg (at most capacity - 1 characters); empty when absent.
  virtual std::wstring CommonSettingText(const wchar_t* section, const wchar_t* key, size_t capacity) = 0;
  // section\key of commonconfig.cfg as a number, 0 when absent.
  virtual int CommonSettingNumber(const wchar_t* section, const wchar_t* key) = 0;
  // updateconfig.cfg's ProjectOption\projectname (at most capacity - 1 characters).
  virtual std::wstring ProjectName(size_t capacity) = 0;
  // The host's statistics record; null when there is none.
  virtual IReportRecord* Report() = 0;
  // The client update did not hand over: code and the file concerned.
  virtual void OnClientUpdateFailed(DWORD code, const wchar_t* file) = 0;
};

class ClientUpdateFlow : private FileOperator<ClientUpdateFlow>,
                         private StringManipulate<ClientUpdateFlow>,
                         private TLogHelp<ClientUpdateFlow, 1374> {
 public:
  // gameDirectory is the orchestrator's buffer: read at every call.
  ClientUpdateFlow(ClientUpdateObserver& observer, UpdateEnvironment& environment, const wchar_t* gameDirectory)
      : m_observer(observer), m_environment(environment), m_gameDirectory(gameDirectory) {}
  ClientUpdateFlow(const ClientUpdateFlow&) = delete;
  ClientUpdateFlow& operator=(const ClientUpdateFlow&) = delete;

  // 0 when the assistant was started and takes over; 1 otherwise (a failure
  // is then reported, except when the backup folder is missing or a path
  // setting leads outside the game folder). "-s" in the
  // command line skips the wait for an old assistant.
  int CheckAndUpdateClient(const wchar_t* commandLine);
  void GetGameProcessInfo(DWORD* processId, DWORD* process, DWORD* startEvent);
  void PreStartGame();

 private:
  BOOL StartAssistant(const wchar_t* assistantPath, const wchar_t* pattern, const wchar_t* gameDirectory);
  // The old assistant, when one runs, ended within the configured time.
  bool OldAssistantEnded(const wchar_t* assistantPath);
  void RestoreAssistant(const wchar_t* backupDirectory, const wchar_t* assistantPath);
  // A path from the settings file (`setting` names it) lies inside the game
  // folder; else the refusal is logged with the setting's name.
  bool SettingStaysInGame(const wchar_t* setting, const wchar_t* path);
  void FillConfiguredValues(AssistantCommandLineValues* values, const wchar_t* gameDirectory);
  // The game's working folder of PreStartGame: the configured one, else the game file's folder.
  std::wstring GameWorkPath(const wchar_t* gameFile);

  ClientUpdateObserver& m_observer;
  UpdateEnvironment& m_environment;
  const wchar_t* m_gameDirectory;
  DWORD m_dwAssistantExitTimeout = 30000;
  // Game start ahead of time: filled only by PreStartGame.
  DWORD m_dwGameProcessId = 0;
  ScopedHandle m_hGameProcess;
  ScopedHandle m_hGameStartEvent;
};

}  // namespace Brisa
