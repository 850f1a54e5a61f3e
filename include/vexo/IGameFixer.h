#pragma once
// The game file fixer (component 65537) as its owner sees it, the owner's
// event sink, and the records both exchange.
#include <stddef.h>

#include "Abi.h"
#include "IComponent.h"
#include "IEvent.h"

namespace Brisa {

// Result codes handed to IGameFixerEvent::OnCheckFinished and OnFixFinished.
// The names in capitals are the framework's own.
enum GameFixerResult : DWORD {
  kFixerSuccess = 0,
  ERROR_DOWNLOAD_FILE_FAILED = 48,              // a download failed (the check list or a game file)
  ERROR_REPLACE_FILE_FAILED = 49,               // a downloaded file could not be moved over the installed one
  ERROR_INVALID_LIST_FILE_INFO = 50,            // the check list's address or MD5 is missing or unusable
  ERROR_FILE_HASH_NOT_MATCHED = 51,             // a downloaded file (or the list) has the wrong MD5 digest
  ERROR_MAKE_GAMEPATH_DIR_FAILED = 52,          // a folder of the game could not be created
  ERROR_REMOVE_READONLY_ATTR_FAILED = 53,       // an installed file's read-only attribute could not be removed
  ERROR_CREATE_DOWNLOAD_PATH_FAILED = 54,       // the temporary folder "FIX_TEMP_DIR" could not be created
  ERROR_INVALID_BRISADL_CALLBACK_TASK_ID = 56,  // the download engine reported an invalid task
  ERROR_BRISA_CALLBACK_NOT_MATCH = 57,          // the download engine reported a task that is not the running one
  ERROR_CREATE_MESSAGE_WINDOW_FAILED = 58,      // no message window: reported at once, on the calling thread
  ERROR_CREATE_CHECKING_THREAD_FAILED = 59,     // the checking thread could not be started
  ERROR_INVAILD_CHECKLIST_FORMAT = 60,          // the list is unusable (no ".lst" in its name, unsafe paths)
  ERROR_CHECKLIST_TOO_LARGE = 61,               // more than 2,000,000 records, or no memory for them
  kErrorCreateDownloadEngine = 220,             // the download engine component is missing
  kErrorStartDownloadEngine = 221,              // the download engine did not start
  ERROR_INVALID_BRISADL_TASK_ID = 6101019,      // 0x5D181B: the download engine refused to start a download
};

// Field widths of BrokenFilesInfo and WhiteListInfo.
constexpr int kBrokenFilesShown = 5;
constexpr int kWhiteListEntries = 5;

#pragma pack(push, 1)
// Files of one game that a quoted check list must not check: each entry is a
// path fragment (NUL-terminated UTF-8, at most 259 bytes); a record whose
// path contains one, ignoring case, is dropped. 330 32-bit words.
struct WhiteListInfo {
  DWORD dwReserved;
  DWORD dwCount;  // entries in use; only the first five are read
  char szEntries[kWhiteListEntries][260];
  DWORD dwTail[3];
};

struct BrokenFilesInfo {
  DWORD dwCount;
  wchar_t szNames[kBrokenFilesShown][260];
  wchar_t szPaths[kBrokenFilesShown][520];
};
#pragma pack(pop)
static_assert(sizeof(WhiteListInfo) == 330 * 4, "WhiteListInfo is 330 words");
static_assert(sizeof(BrokenFilesInfo) == 4 + 5 * 260 * 2 + 5 * 520 * 2, "BrokenFilesInfo layout");
static_assert(offsetof(WhiteListInfo, dwCount) == 4, "layout");
static_assert(offsetof(WhiteListInfo, szEntries) == 8, "layout");
static_assert(offsetof(WhiteListInfo, dwTail) == 1308, "layout");
static_assert(offsetof(BrokenFilesInfo, szNames) == 4, "layout");
static_assert(offsetof(BrokenFilesInfo, szPaths) == 2604, "layout");

// The owner's sink; called on the thread that created the fixer, from its
// window (so from that thread's message loop).
struct IGameFixerEvent {
  // slot 0: while the list is read and the files are checked (stage, its value).
  virtual void VEXO_METHOD OnCheckProgress(ULONGLONG gameId, int stage, int value) = 0;
  virtual void VEXO_METHOD OnFixProgress(ULONGLONG gameId, int percentage) = 0;  // slot 1: 0-100
  // slot 2: the check's end: result (GameFixerResult), a message, how many
  // files are broken, the first ones (BrokenFilesInfo) and the file it was at.
  virtual void VEXO_METHOD OnCheckFinished(ULONGLONG gameId, int result, const wchar_t* message, int brokenCount,
                                           const BrokenFilesInfo* broken, const wchar_t* currentFile) = 0;
  // slot 3: the fix's end: result (GameFixerResult), a message, the file it was at.
  virtual void VEXO_METHOD OnFixFinished(ULONGLONG gameId, int result, const wchar_t* message,
                                         const wchar_t* currentFile) = 0;
};

struct IGameFixer : IComponent {
  static constexpr DWORD kComponentId = 65537;
  // slot 8: downloads the check list `checkListUrl` (whose MD5 must be
  // `checkListMd5`) and checks `gameFolder` against it on a worker thread:
  // the list's full part with `fullCheck`, else its fast part; `quotedList`
  // selects the quoted list format; Fix fetches broken files from below
  // `baseUrl`. Results go to `sink`, which must outlive the fixer.
  virtual void VEXO_METHOD Check(IGameFixerEvent* sink, ULONGLONG gameId, const wchar_t* gameFolder, bool fullCheck,
                                 bool quotedList, const wchar_t* checkListUrl, const wchar_t* checkListMd5,
                                 const wchar_t* baseUrl) = 0;
  virtual void VEXO_METHOD Fix() = 0;   // slot 9: after OnCheckFinished, repairs the broken files
  virtual void VEXO_METHOD Stop() = 0;  // slot 10: ends a check or a fix at any time
  // slot 11: files the quoted list of this game must not check.
  virtual void VEXO_METHOD SetWhiteListInfo(ULONGLONG gameId, const WhiteListInfo* info) = 0;
};

}  // namespace Brisa
