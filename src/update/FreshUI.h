#pragma once
// The user-interface resource freshness check: makes sure the game folder
// holds the "freshui.lst" named by the update's configuration (a prepared
// copy from "ui\new" or a download), downloads every listed file that is
// missing or differs into "ui\new" through the download manager, and moves
// them into place once all of them arrived with their digests.
//
// Guarantees, for the whole class:
// - Nothing downloaded replaces an installed file before its MD5 digest
//   matched the list; a check that fails leaves the installed files as they
//   were (downloads stay in "ui\new", which the next check deletes first).
//   Only the list itself is fetched onto its own path (a cut transfer stays
//   a part file); one that arrives with the wrong digest is deleted unread.
// - List paths decide where files are written: a path that could leave the
//   folder it is joined to (absolute, drive, colon, UNC, "..", device names)
//   or does not fit its buffer is refused, and a refused entry fails the check.
// - Every check ends with exactly one OnFreshUIDone, called from the object's
//   own window on the thread that created it, never from inside the caller.
#include <windows.h>

#include <cstddef>
#include <list>
#include <string>

#include "framework/Component.h"
#include "framework/WndMsgReceiver.h"
#include "interfaces/IBrisaDLManager.h"
#include "util/StringManipulate.h"

namespace Brisa {

// The two configuration texts the check needs, kept together as one record
// by the update component: the address of "freshui.lst" (or of its folder)
// and the list's MD5 digest as hexadecimal text.
struct FreshListTexts {
  wchar_t szListUrl[256];
  wchar_t szListMd5[128];
};
static_assert(offsetof(FreshListTexts, szListUrl) == 0, "layout");
static_assert(offsetof(FreshListTexts, szListMd5) == 512, "layout");
static_assert(sizeof(FreshListTexts) == 768, "layout");

// One queued download.
struct FreshTaskRecord {
  wchar_t szUrl[520];
  wchar_t szLocalPath[520];
  wchar_t szMd5[128];
  DWORD dwTaskId;  // kInvalidDLManagerTaskId until the manager took the task
};
static_assert(offsetof(FreshTaskRecord, szUrl) == 0, "layout");
static_assert(offsetof(FreshTaskRecord, szLocalPath) == 1040, "layout");
static_assert(offsetof(FreshTaskRecord, szMd5) == 2080, "layout");
static_assert(offsetof(FreshTaskRecord, dwTaskId) == 2336, "layout");
static_assert(sizeof(FreshTaskRecord) == 2340, "layout");

class FreshUIListener {
 public:
  virtual ~FreshUIListener() = default;           // slot 0
  virtual void OnFreshUIDone(BOOL bSuccess) = 0;  // slot 1
};

class FreshUI : public IBrisaDLManagerCallBack,
                public StringManipulate<FreshUI>,
                public TBrisa<FreshUI>,
                public WndMsgReceiver {
 public:
  // Messages the object posts to its own window (wParam 0).
  enum : UINT {
    kMsgFreshDone = 0x464,   // lParam: 1 success, 0 failure
    kMsgTaskDone = 0x465,    // lParam: task id
    kMsgTaskFailed = 0x466,  // lParam: task id
  };
  static constexpr wchar_t kListName[] = L"freshui.lst";
  static constexpr wchar_t kNewFolder[] = L"ui\\new";

  // Creates the window on the calling thread, which must pump messages.
  FreshUI();
  ~FreshUI() override;
  FreshUI(const FreshUI&) = delete;
  FreshUI& operator=(const FreshUI&) = delete;

  // Starts a check of `baseDirectory` (the game folder); the end is reported
  // to `listener`. A check still running is abandoned first (its downloads
  // are removed).
  void StartFreshCheck(const wchar_t* baseDirectory, const FreshListTexts* texts, FreshUIListener* listener);

  // IBrisaDLManagerCallBack: called on the manager's threads; they only post.
  void OnTaskState(DWORD taskId, DWORD state, DWORD value) override;
  void OnTaskError(DWORD taskId, DWORD errorCode) override;
  void OnTaskOther(DWORD value1, DWORD value2) override;

  LRESULT OnWindowMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) override;

  // 1 when the MD5 digest of the file equals `expected` (hexadecimal, any case).
  BOOL VerifyFileMd5(const wchar_t* path, const wchar_t* expected);
  // The list's address, and the address its entries are relative to.
  std::wstring GetListUrl() const;
  std::wstring GetListBaseUrl() const;
  // Deletes a folder tree without following links; 1 when nothing is left.
  static BOOL DeleteDirectory(const std::wstring& path);

  // The queue (front = the download in progress), for the owner's teardown
  // and for tests.
  const std::list<FreshTaskRecord>& Tasks() const { return m_tasks; }

 private:
  void DownloadStaleFiles(const std::wstring& listPath, const std::wstring& baseUrl);
  BOOL StartNextDownload();
  void OnTaskFinished(const std::wstring& localPath, BOOL success);
  void NotifyFreshDone(BOOL success);
  // Removes every task the manager still runs for this object and empties
  // the queue; no callback of those tasks follows.
  void DropTasks();
  // The front record's task is done with: the manager forgets it.
  void PopFrontTask();
  std::wstring NewFolder() const;

  IBrisaDLManager* m_pDLManager = nullptr;
  wchar_t m_szBaseDir[520] = {};
  wchar_t m_szListUrl[256] = {};
  wchar_t m_szListMd5[128] = {};
  std::list<FreshTaskRecord> m_tasks;
  FreshUIListener* m_pFreshListener = nullptr;
  // The front task is the list itself (fetched onto the game folder's list,
  // read once verified), not one of its entries.
  BOOL m_bFetchingList = FALSE;
};

}  // namespace Brisa
