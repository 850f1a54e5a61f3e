#pragma once
// The game file fixer (component 65537): downloads a check list, checks the
// game's files against it on a worker thread (by size or by MD5 digest),
// downloads the broken files into "FIX_TEMP_DIR", verifies them and moves
// them into place. Every result reaches the owner's sink on the thread that
// created the fixer, through the fixer's hidden message window; a fixer
// without a window (or whose end could not be posted) tells the owner at
// once, on the calling thread.
#include <windows.h>

#include <list>
#include <map>
#include <memory>
#include <string>

#include "framework/Component.h"
#include "framework/EventImpl.h"
#include "framework/Log.h"
#include "framework/WndMsgReceiver.h"
#include "framework/WorkerThread.h"
#include "gamefixer/CheckList.h"
#include "interfaces/IDownloadAndUpdateEvent.h"
#include "vexo/IGameFixer.h"
#include "interfaces/IQuickDLEngine.h"
#include "util/StringManipulate.h"

namespace Brisa {

// Characters of a download task's address, terminating zero included.
constexpr size_t kFixUrlChars = 520;

// One queued download; the front task of the queue is the one running.
struct FixDownloadTask {
  wchar_t szUrl[kFixUrlChars];          // empty when the address did not fit: the task fails
  wchar_t szRelPath[kCheckPathChars];  // relative to the game folder and to FIX_TEMP_DIR
  wchar_t szMd5[kCheckMd5Chars];
  DWORD dwTaskId;
};

// Messages the fixer posts to its own window.
enum : UINT {
  kMsgCheckEnd = 1124,       // wParam: owned text copy (PostOwnedPayload<std::wstring>), lParam: result
  kMsgCheckProgress = 1125,  // stage, value
  kMsgFixEnd = 1126,         // wParam: owned text copy (PostOwnedPayload<std::wstring>), lParam: result
  kMsgFixProgress = 1127,    // 0, percentage
  kMsgFileChecked = 1128,    // check run number, files checked so far
  kMsgDownloadEnd = 1129,    // task id, result: an engine event carried to the window's thread
};

struct CheckJob;

class GameFixer : public TComponentImpl<IGameFixer, GameFixer, 65537, 1, 0>,
                  public IEventImpl<IDownloadAndUpdateEvent, 1>,
                  public StringManipulate<GameFixer>,
                  public WndMsgReceiver,
                  public TLogHelp<GameFixer, 1> {
 public:
  GameFixer();
  ~GameFixer() override;

  // IGameFixer
  void Check(IGameFixerEvent* sink, ULONGLONG gameId, const wchar_t* gameFolder, bool fullCheck, bool quotedList,
             const wchar_t* checkListUrl, const wchar_t* checkListMd5, const wchar_t* baseUrl) override;
  void Fix() override;
  void Stop() override;
  void SetWhiteListInfo(ULONGLONG gameId, const WhiteListInfo* info) override;
  void Uninitialize() override;

  // IDownloadAndUpdateEvent: called on the engine's thread; task ends are
  // posted to the window's thread, the rest is only logged.
  void OnDownloadSuccess(DWORD taskId, DWORD unused) override;
  void OnDownloadError(DWORD taskId, DWORD errorCode) override;
  void OnProgressChanged(DWORD taskId, DWORD total, DWORD downloaded, DWORD, DWORD, DWORD) override;
  void OnProgressVerify(DWORD taskId, DWORD, DWORD, DWORD, DWORD) override;
  void OnProgressFixing(DWORD taskId, DWORD, DWORD, DWORD, DWORD) override;
  void OnProgressUpdating(DWORD taskId, DWORD, DWORD, DWORD, DWORD) override;
  void OnUpdateSuccess(DWORD) override;
  void OnUpdateFail(DWORD, DWORD) override;

  // Readers of the two check-list formats.
  static void ParseCheckList(const std::wstring& checkListFile, CheckFileList& fastList, CheckFileList& fullList,
                             std::wstring& version, PathEscapeTable& pathEscapes);
  void GetCheckList(const std::wstring& checkListFile, CheckFileList& keyList, CheckFileList& autoList);
  void ParseCheckListSection(const std::wstring& checkListFile, CheckFileList& list, const wchar_t* sectionKey,
                             DWORD typeCode);

  // File tests of the check thread.
  static bool IsFileSizeMatched(const std::wstring& path, DWORD expectedSize);
  static bool IsOpenedFileSizeMatched(const std::wstring& path, DWORD expectedSize);
  static bool IsFileHashMatched(const std::wstring& path, const wchar_t* expectedMd5);
  // Where a record's file lies below the game folder: the quoted list's path
  // as it stands, the pipe list's without its first component.
  static std::wstring GetRelativePath(const wchar_t* path, bool quotedList);
  // Percent-encodes every byte but letters, digits and "-_.~:/\"; a space
  // becomes "+".
  static std::string UrlEncode(const std::string& text);

 private:
  LRESULT OnWindowMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) override;

  // Check
  void ParseCheckListAndCheckFiles();
  // Drops the records whose path could not be read whole or would leave the
  // game folder; answers how many went.
  DWORD RefuseUnsafeRecords(CheckFileList& list);
  void UpdateCheckProgress(DWORD checkRun, DWORD checkedCount);
  void OnCheckFilesEnd();
  void OnCheckEnd(DWORD result, const std::wstring& text);
  void ReportError(DWORD result, const std::wstring& text);
  // Tells the check thread to stop and waits for it up to waitMs; a thread
  // that is still busy is left to end on its own (it owns its data). With
  // takeResults the broken files it found become m_brokenList.
  void StopCheckThread(DWORD waitMs, bool takeResults);
  void OnCheckFinishedMessage(std::unique_ptr<std::wstring> text, DWORD result);
  void OnFixFinishedMessage(std::unique_ptr<std::wstring> text, DWORD result);
  CheckFileList& ChosenList() { return m_bFullCheck ? m_fullList : m_fastList; }

  // Downloads and fix
  bool DownloadCheckList();
  bool DownloadFile(FixDownloadTask& task);
  DWORD CheckAndCreateDownloadEngine();
  void ReleaseDownloadEngine();
  void OnDownloadFileEnd(DWORD taskId, DWORD result);
  void ReplaceGameFile(const FixDownloadTask& task);
  void OnFixEnd(DWORD result, const std::wstring& text);
  std::wstring FormatFileInfo(const FixDownloadTask& task) const;
  std::wstring TempFolder() const;
  // Engine events left in the window's queue once the engine is gone.
  void DropPendingDownloadEnds();

  // Posts the end of a check or fix (kMsgCheckEnd, kMsgFixEnd) with a copy
  // of its text; when that fails the owner is told at once instead.
  void PostEnd(UINT message, const std::wstring& text, DWORD result);
  // Progress posts: dropped when there is no window, logged when they fail.
  void Post(UINT message, WPARAM wParam, LPARAM lParam);
  void PostDownloadEnd(DWORD taskId, DWORD result);
  // Logs ERROR_CREATE_MESSAGE_WINDOW_FAILED for operation when there is no
  // window to carry results.
  bool HasMessageWindow(const wchar_t* operation);

  std::wstring m_szCheckListUrl;
  std::wstring m_szCheckListMd5;
  std::wstring m_szLocalCheckList;
  std::wstring m_szFileBaseUrl;
  std::list<FixDownloadTask> m_downloadTasks;
  DWORD m_dwFixTotal = 0;
  IGameFixerEvent* m_pEventSink = nullptr;
  std::wstring m_szGameDir;
  IQuickDLEngine* m_pDownloadEngine = nullptr;
  bool m_bStopped = false;
  ULONGLONG m_ullGameId = 0;
  bool m_bCheckPhase = false;
  CheckFileList m_fastList;
  CheckFileList m_fullList;
  CheckFileList m_brokenList;
  PathEscapeTable m_pathEscapes;
  std::wstring m_szCurrentFile;
  WorkerThread m_checkThread;
  DWORD m_dwLastPercent = 0;
  bool m_bFullCheck = false;
  std::map<ULONGLONG, WhiteListInfo> m_whiteLists;
  bool m_bQuotedList = false;

  std::shared_ptr<CheckJob> m_checkJob;  // shared with the running check thread
  DWORD m_dwCheckRun = 0;                // numbers the check threads, so late messages are told apart
  DWORD m_dwRefusedRecords = 0;          // records of the chosen list refused by this check
};

}  // namespace Brisa
