// The smallest launcher host of VexoCore.dll: loads the module, creates the
// update component, serves the host objects an update needs and updates one
// game, printing the progress and the result. It includes nothing but the
// public headers, so it builds with any C++11 compiler for 32-bit Windows:
//
//   i686-w64-mingw32-g++ -std=c++11 -O2 -I include main.cpp -o minimal-host.exe -static -municode
//
// Run it beside VexoCore.dll, BrisaFact.dll and Brisa.ini:
//
//   minimal-host.exe GAME_FOLDER SERVER_HOST PORT
//
// Exit code 0: the game is up to date; 1: the update failed; 2: bad arguments
// or no module. docs/integrating.md explains every call below.
#include <stdio.h>
#include <string.h>
#include <wchar.h>
#include <windows.h>

#include <vexo/VexoCore.h>

namespace {

// Answers of the thread's own messages, posted from inside SendRecord so that
// the component is called again only once its call has returned.
const UINT kAnswerRepairOffer = WM_APP + 1;

// The update component asks its host only for what it uses; everything else
// answers "none". The version server is the chosen connection entry.
class MinimalModuleHost : public Brisa::ModuleHostSlots {
 public:
  MinimalModuleHost(const wchar_t* serverHost, WORD port) : m_port(port) {
    wcsncpy(m_serverHost, serverHost, 127);
    m_serverHost[127] = L'\0';
  }
  BOOL VEXO_METHOD QueryService(DWORD, void** object) override {
    if (object != NULL) *object = NULL;  // no service 5: its value is passed on as 0
    return FALSE;
  }
  BOOL VEXO_METHOD GetSessionInfo(Brisa::SessionRecord*) override { return FALSE; }
  BOOL VEXO_METHOD GetConnectionSettings(Brisa::ConnectionSettings* settings) override {
    settings->nChosenEntry = 0;
    wcscpy(settings->entries[0].szName, m_serverHost);
    settings->entries[0].wPort = m_port;
    return TRUE;
  }
  void VEXO_METHOD PreparePhase(DWORD) override {}
  Brisa::IReportRecord* VEXO_METHOD GetReportRecord() override { return NULL; }  // no statistics kept
  Brisa::ILaunchSettings* VEXO_METHOD GetLaunchSettings() override { return NULL; }
  void VEXO_METHOD NotifyPhase(DWORD) override {}

 private:
  wchar_t m_serverHost[128];
  WORD m_port;
};

// A field of a record: ANSI or code-page text, zero-padded, not terminated
// when full. Printed as UTF-8.
void PrintField(const char* field, size_t size, UINT codePage) {
  wchar_t wide[1024];
  const int length = MultiByteToWideChar(codePage, 0, field, static_cast<int>(strnlen(field, size)), wide, 1023);
  char utf8[3072];
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide, length, utf8, sizeof(utf8), NULL, NULL);
  fwrite(utf8, 1, bytes, stdout);
}

// Every record of the update component arrives here, on this thread, from
// inside the component's own calls (its event handlers run from the message
// loop below).
class ConsoleChannel : public Brisa::IMessageChannel {
 public:
  ConsoleChannel() : finished(false), exitCode(1), m_lastPercent(-1) {}

  int VEXO_METHOD SendRecord(const void* record, DWORD size) override {
    if (record == NULL || size < sizeof(Brisa::MessageRecordHeader)) return 0;
    const Brisa::MessageRecordHeader* header = static_cast<const Brisa::MessageRecordHeader*>(record);
    switch (header->dwEventId) {
      case Brisa::kVersionUpdateInfoEvent:
        if (size >= sizeof(Brisa::VersionUpdateInfoRecord))
          OnProgress(*static_cast<const Brisa::VersionUpdateInfoRecord*>(record));
        break;
      case Brisa::kUpdateSuccessEvent:
        printf("minimal-host: the game is up to date\n");
        Finish(0);
        break;
      case Brisa::kUpdateFailEvent:
        if (size >= sizeof(Brisa::UpdateFailInfoRecord))
          OnFailure(*static_cast<const Brisa::UpdateFailInfoRecord*>(record));
        Finish(1);
        break;
      case Brisa::kRepairPromptEvent:
        // A launcher asks the user; this one declines, and the component
        // reports the failure instead.
        printf("minimal-host: a repair was offered; declined\n");
        PostThreadMessageW(GetCurrentThreadId(), kAnswerRepairOffer, 0, 0);
        break;
      default:
        break;
    }
    return 1;
  }

  bool finished;  // the run's final record arrived
  int exitCode;

 private:
  void OnProgress(const Brisa::VersionUpdateInfoRecord& progress) {
    if (progress.wShownPercent == m_lastPercent) return;
    m_lastPercent = progress.wShownPercent;
    printf("minimal-host: %3u%%  ", static_cast<unsigned>(progress.wShownPercent));
    PrintField(progress.szItemName, sizeof(progress.szItemName), CP_ACP);
    printf("\n");
  }
  void OnFailure(const Brisa::UpdateFailInfoRecord& failure) {
    printf("minimal-host: the update failed with error %lu (0x%08lX)\n  tip: ",
           static_cast<unsigned long>(failure.dwErrorCode), static_cast<unsigned long>(failure.dwErrorCode));
    PrintField(failure.szTip, sizeof(failure.szTip), 936);  // tips are in code page 936
    printf("\n");
  }
  void Finish(int code) {
    finished = true;
    exitCode = code;
    PostQuitMessage(0);
  }

  int m_lastPercent;
};

// Sends a command record into the update component (kRepairAnswerCommand
// carries its answer as the parameter).
int SendCommand(Brisa::IUpdate* update, DWORD command, DWORD parameter) {
  Brisa::OneParamDwordRecord record;
  memset(&record, 0, sizeof(record));
  record.header.dwEventId = command;
  strcpy(record.header.szKind, Brisa::kOneParamDwordKind);
  record.dwParam = parameter;
  return update->Execute(&record, sizeof(record));
}

// The user-interface thread's loop: the module's windows, timers and the
// updater's events all run from it. It ends with the run's final record, or
// when the component ends the launcher (self-update, repair tool).
void RunMessageLoop(Brisa::IUpdate* update) {
  MSG message;
  while (GetMessageW(&message, NULL, 0, 0) > 0) {
    if (message.hwnd == NULL && message.message == kAnswerRepairOffer) {
      SendCommand(update, Brisa::kRepairAnswerCommand, 0);
      continue;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

// The module's exports, found by name.
struct ModuleExports {
  Brisa::CreateComponentFunction createComponent;
  Brisa::BrisaDllCanUnloadNowFunction canUnloadNow;
};

// GetProcAddress answers a generic function pointer; through void* it
// becomes the export's own type.
template <typename Function>
Function FindExport(HMODULE module, const char* name) {
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

bool BindExports(HMODULE module, ModuleExports* exports) {
  exports->createComponent = FindExport<Brisa::CreateComponentFunction>(module, "CreateComponent");
  exports->canUnloadNow = FindExport<Brisa::BrisaDllCanUnloadNowFunction>(module, "BrisaDllCanUnloadNow");
  return exports->createComponent != NULL && exports->canUnloadNow != NULL;
}

int UpdateGame(const ModuleExports& exports, const wchar_t* gameFolder, const wchar_t* serverHost, WORD port) {
  Brisa::IUpdate* update =
      static_cast<Brisa::IUpdate*>(exports.createComponent(Brisa::kUpdateId, 0));
  if (update == NULL) {
    fprintf(stderr, "minimal-host: the module has no update component\n");
    return 2;
  }
  MinimalModuleHost host(serverHost, port);
  ConsoleChannel channel;
  update->SetMessageChannel(&channel);
  update->InitWithGame(&host, gameFolder, 0, 0);  // reads GAME_FOLDER\config; game id 0
  // A start that fails at once is reported through the channel as well.
  SendCommand(update, Brisa::kStartUpdateCommand, 0);
  RunMessageLoop(update);
  if (!channel.finished) {
    // The component ended the loop: it handed over to the assistant program
    // (self-update) or the repair tool, and the launcher exits now.
    printf("minimal-host: the launcher hands over to another program and ends\n");
    channel.exitCode = 0;
  }
  // The host and the channel must outlive the component.
  update->Release(FALSE);
  return channel.exitCode;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 4 || _wtoi(argv[3]) <= 0 || _wtoi(argv[3]) > 65535) {
    fprintf(stderr, "usage: minimal-host.exe GAME_FOLDER SERVER_HOST PORT\n");
    return 2;
  }
  wchar_t gameFolder[MAX_PATH];
  const DWORD folderLength = GetFullPathNameW(argv[1], MAX_PATH, gameFolder, NULL);
  if (folderLength == 0 || folderLength >= MAX_PATH) {
    fprintf(stderr, "minimal-host: the game folder's path is too long\n");
    return 2;
  }
  // The module is loaded from beside this program; it finds BrisaFact.dll
  // through Brisa.ini there.
  wchar_t modulePath[MAX_PATH];
  const DWORD length = GetModuleFileNameW(NULL, modulePath, MAX_PATH);
  wchar_t* lastSlash = wcsrchr(modulePath, L'\\');
  if (length == 0 || length >= MAX_PATH || lastSlash == NULL ||
      lastSlash + 1 + wcslen(Brisa::kModuleFileName) >= modulePath + MAX_PATH) {
    fprintf(stderr, "minimal-host: this program's folder cannot be named\n");
    return 2;
  }
  wcscpy(lastSlash + 1, Brisa::kModuleFileName);
  HMODULE module = LoadLibraryW(modulePath);
  ModuleExports exports;
  if (module == NULL || !BindExports(module, &exports)) {
    fprintf(stderr, "minimal-host: VexoCore.dll cannot be loaded (error %lu)\n", GetLastError());
    return 2;
  }
  const int exitCode = UpdateGame(exports, gameFolder, argv[2], static_cast<WORD>(_wtoi(argv[3])));
  // Unload only once nothing of the module is alive any more.
  if (exports.canUnloadNow()) FreeLibrary(module);
  return exitCode;
}
