// The fixer's downloads: the check list at the start of a check, the broken
// files during a fix, one at a time through the quick download engine into
// "FIX_TEMP_DIR" inside the game folder.
#include <windows.h>

#include <cstdio>
#include <cwchar>

#include "framework/PostedPayload.h"
#include "gamefixer/GameFixer.h"
#include "util/EmptyClass.h"
#include "util/FileOperator.h"
#include "util/LinkSafety.h"
#include "util/PathFunctions.h"
#include "util/SafePath.h"
#include "util/TextConvert.h"
#include "vexo/ComponentIds.h"

namespace Brisa {
namespace {

// Room for the address while escapes lengthen it: the path starts below 260 characters, and one
// pass writes its whole result into a buffer of this size.
constexpr size_t kEscapedPathChars = 2048;

// The address path of a broken file: "/" separators, then the list's path
// escapes in key order. Empty when the path does not fit 259 characters.
std::wstring AddressPath(const wchar_t* path, const PathEscapeTable& escapes) {
  if (wcslen(path) >= MAX_PATH) return std::wstring();
  std::wstring address = ReplaceSeparators(path, L'/');
  // Each pass works on the output of the one before, so text put in by one escape can be matched
  // again by a later key. The order of the table is therefore part of the result.
  for (const auto& escape : escapes) {
    wchar_t replaced[kEscapedPathChars];
    // The buffer starts uninitialised and is taken over only on a positive answer; otherwise the
    // address stays as the previous pass left it.
    if (EmptyClass::ReplaceAll(address.c_str(), escape.first.c_str(), escape.second.c_str(), replaced,
                               kEscapedPathChars) > 0)
      address = replaced;
  }
  return address;
}

}  // namespace

// Works on bytes, not characters, so callers convert to UTF-8 first: "é" arrives as C3 A9 and
// leaves as "%C3%A9". A percent sign is encoded too, so "a b%" becomes "a+b%25". The reserve
// covers the worst case of three characters for each byte.
std::string GameFixer::UrlEncode(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  encoded.reserve(text.size() * 3);
  // The unsigned type matters: as a negative char, a byte from 0x80 up would make the shift below
  // index before the start of kHex.
  for (unsigned char c : text) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        c == '.' || c == '~' || c == ':' || c == '/' || c == '\\') {
      encoded += static_cast<char>(c);
    } else if (c == ' ') {
      encoded += '+';
    } else {
      encoded += '%';
      encoded += kHex[c >> 4];
      encoded += kHex[c & 0xF];
    }
  }
  return encoded;
}

std::wstring GameFixer::TempFolder() const { return JoinPath(m_szGameDir, L"FIX_TEMP_DIR", L'\\'); }

// The "address|digest" form shared by the log lines and the error texts sent to the owner.
std::wstring GameFixer::FormatFileInfo(const FixDownloadTask& task) const {
  return std::wstring(task.szUrl) + L"|" + task.szMd5;
}

// Queues the list as an ordinary task, so its end comes back through OnDownloadFileEnd, where
// m_bCheckPhase tells it from a game file. The task is added at the back but the front one is
// started, so the queue must be empty on entry. True means only that the engine took the task; on
// false DownloadFile has already reported the error.
bool GameFixer::DownloadCheckList() {
  LogTrace(L"[T][GameFixer::DownloadCheckList] url: %s", m_szCheckListUrl.c_str());
  const std::wstring listName = GetLastPathPart(m_szCheckListUrl);
  // Must name the same file that DownloadFile builds from the temporary folder and szRelPath,
  // because this is where the list lands.
  m_szLocalCheckList = JoinPath(TempFolder(), listName, L'\\');
  FixDownloadTask task = {};
  CopyIfFitsElseEmpty(task.szUrl, m_szCheckListUrl);  // Check made sure all three fit
  CopyIfFitsElseEmpty(task.szRelPath, listName);
  CopyIfFitsElseEmpty(task.szMd5, m_szCheckListMd5);
  task.dwTaskId = kInvalidDLTaskId;
  m_downloadTasks.push_back(task);
  return DownloadFile(m_downloadTasks.front());
}

// Turns m_brokenList into download tasks and starts only the first. From then on each finished
// file starts the next through OnDownloadFileEnd and ReplaceGameFile, until the queue is empty or
// a step fails.
void GameFixer::Fix() {
  // Must be off before a download ends, or OnDownloadFileEnd would take the first game file for a
  // check list.
  m_bCheckPhase = false;
  m_bStopped = false;
  m_dwLastPercent = 0;
  m_szCurrentFile.clear();
  if (!HasMessageWindow(L"Fix")) {
    OnFixEnd(ERROR_CREATE_MESSAGE_WINDOW_FAILED, L"");
    return;
  }
  Post(kMsgFixProgress, 0, 0);
  // An empty list counts as success and still shows 100 percent. Returning here also keeps front()
  // below from being called on an empty queue.
  if (m_brokenList.empty()) {
    Post(kMsgFixProgress, 0, 100);
    OnFixEnd(kFixerSuccess, L"no files need to fix");
    return;
  }
  for (const CheckFileInfo& record : m_brokenList) {
    FixDownloadTask task = {};
    const std::wstring address = AddressPath(record.szPath.c_str(), m_pathEscapes);
    if (address.empty() || !CopyIfFitsElseEmpty(task.szUrl, JoinPath(m_szFileBaseUrl, address, L'/')))
      task.szUrl[0] = L'\0';  // DownloadFile reports it
    // The address keeps the record's whole path while the local path may lose its first part. With
    // the pipe list, "Game\bin\a.dll" is fetched from base/Game/bin/a.dll but stored as bin\a.dll.
    CopyIfFitsElseEmpty(task.szRelPath, GetRelativePath(record.szPath.c_str(), m_bQuotedList));
    CopyIfFitsElseEmpty(task.szMd5, record.szMd5);
    task.dwTaskId = kInvalidDLTaskId;
    m_downloadTasks.push_back(task);
  }
  m_dwFixTotal = static_cast<DWORD>(m_brokenList.size());
  DownloadFile(m_downloadTasks.front());
}

// Starts one download and reports its own failures, so callers need not report again. The task
// must be the element in the queue, not a copy, because the engine's id is written into it and
// OnDownloadFileEnd compares against that. m_szCurrentFile names the file during the checks and is
// cleared only once the task has started.
bool GameFixer::DownloadFile(FixDownloadTask& task) {
  const std::wstring fileInfo = FormatFileInfo(task);
  LogTrace(L"[T][GameFixer::DownloadFile] fileinfo: %s", fileInfo.c_str());
  m_szCurrentFile = task.szRelPath;
  if (task.szUrl[0] == L'\0') {
    // The record's path is too long to form its address: never cut and used.
    wchar_t code[16];
    // The code is padded to ten places, enough for the largest DWORD, so the prefix always takes
    // eleven characters: 206 gives seven spaces, "206" and the bar.
    _snwprintf(code, 15, L"%10lu|", static_cast<unsigned long>(ERROR_FILENAME_EXCED_RANGE));
    code[15] = L'\0';
    LogError(L"[E][GameFixer::DownloadFile]ERROR_FILENAME_EXCED_RANGE, path: %s", task.szRelPath);
    ReportError(ERROR_DOWNLOAD_FILE_FAILED, code + fileInfo);
    return false;
  }

  const DWORD engineError = CheckAndCreateDownloadEngine();
  if (engineError != 0) {
    LogError(L"[E][GameFixer::DownloadFile]CheckAndCreateDownloadEngine Error, error_code: %d, fileinfo: %s",
             static_cast<int>(engineError), fileInfo.c_str());
    ReportError(engineError, fileInfo);
    return false;
  }

  const std::wstring tempPath = JoinPath(TempFolder(), task.szRelPath, L'\\');
  // A link planted as FIX_TEMP_DIR (or inside it) would take the download,
  // and later the folder's deletion, elsewhere: refused, never followed.
  if (HasLinkBelow(m_szGameDir, tempPath)) {
    const std::wstring text = L"fullpath: " + tempPath + L"|" + fileInfo;
    LogError(L"[E][GameFixer::DownloadFile]ERROR_CREATE_DOWNLOAD_PATH_FAILED, a link is in the way: %s", text.c_str());
    ReportError(ERROR_CREATE_DOWNLOAD_PATH_FAILED, text);
    return false;
  }
  // The path test comes first and short-circuits, so no folder is created for a path that is
  // refused.
  if (!IsSafeRelativePath(task.szRelPath) || !CreatePath(GetParentPath(tempPath), TRUE)) {
    const std::wstring text = L"fullpath: " + tempPath + L"|" + fileInfo;
    LogError(L"[E][GameFixer::DownloadFile]ERROR_CREATE_DOWNLOAD_PATH_FAILED: %s", text.c_str());
    ReportError(ERROR_CREATE_DOWNLOAD_PATH_FAILED, text);
    return false;
  }

  // Only the address is percent-encoded; the local path goes to the engine as plain UTF-8.
  const std::string url = UrlEncode(WideToUtf8(task.szUrl));
  const std::string localPath = WideToUtf8(tempPath);
  task.dwTaskId = m_pDownloadEngine->CreateTask(url.c_str(), localPath.c_str(), 0, 1, 0, 0, 0);
  if (task.dwTaskId != kInvalidDLTaskId) {
    m_szCurrentFile.clear();
    LogTrace(L"[T][GameFixer::DownloadFile] start task success, fileinfo: %s", fileInfo.c_str());
    return true;
  }
  LogError(L"[E][GameFixer::DownloadFile]ERROR_INVALID_BRISADL_TASK_ID: %s", fileInfo.c_str());
  ReportError(ERROR_INVALID_BRISADL_TASK_ID, fileInfo);
  return false;
}

DWORD GameFixer::CheckAndCreateDownloadEngine() {
  if (m_pDownloadEngine != nullptr) return 0;
  if (!CreateBrisaComponent(&m_pDownloadEngine, kQuickDLEngineId, nullptr)) return kErrorCreateDownloadEngine;
  m_pDownloadEngine->Initialize(EmptyClass::GetExeDir(), 0);
  // The sink is registered before Start, so it is in place when the engine begins to run.
  static_cast<IEventProducer*>(m_pDownloadEngine)->AddEventSink(static_cast<IDownloadAndUpdateEvent*>(this), 0);
  if (!m_pDownloadEngine->Start()) return kErrorStartDownloadEngine;
  return 0;
}

void GameFixer::ReleaseDownloadEngine() {
  if (m_pDownloadEngine == nullptr) return;
  // Needs the same cast as AddEventSink: with several base classes, the pointer to this interface
  // can differ from the fixer's own address.
  static_cast<IEventProducer*>(m_pDownloadEngine)->RemoveEventSink(static_cast<IDownloadAndUpdateEvent*>(this));
  ReleaseBrisaComponent(&m_pDownloadEngine);
  // Comes last, after the sink is gone, so that the queue is emptied when no further ends are
  // expected.
  DropPendingDownloadEnds();
}

// A leftover end would otherwise reach OnDownloadFileEnd later and be reported to the owner as a
// mismatch. These messages carry plain numbers, so dropping them frees nothing.
void GameFixer::DropPendingDownloadEnds() {
  if (m_hWnd == nullptr) return;
  MSG message;
  while (TakeQueuedMessage(m_hWnd, kMsgDownloadEnd, &message)) {
    LogTrace(L"[T][GameFixer::OnDownloadFileEnd] taskID: %u, result: %u", static_cast<unsigned>(message.wParam),
             static_cast<unsigned>(message.lParam));
    LogError(L"[E][GameFixer::OnDownloadFileEnd]already stoped by Up-layer");
  }
}

// Handles the end of the front task. The id is matched first, then the stop flag, the engine's
// result and the digest, so a file is parsed or installed only after its digest matched.
void GameFixer::OnDownloadFileEnd(DWORD taskId, DWORD result) {
  LogTrace(L"[T][GameFixer::OnDownloadFileEnd] taskID: %u, result: %u", taskId, result);
  const std::wstring fileInfo = m_downloadTasks.empty() ? L"|" : FormatFileInfo(m_downloadTasks.front());
  if (taskId == kInvalidDLTaskId) {
    LogError(L"[E][GameFixer::OnDownloadFileEnd]ERROR_INVALID_BRISADL_CALLBACK_TASK_ID, taskID: %u, fileinfo: %s",
             taskId, fileInfo.c_str());
    ReportError(ERROR_INVALID_BRISADL_CALLBACK_TASK_ID, fileInfo);
    return;
  }
  // Tasks run one at a time, so a valid end can only belong to the front one. The empty test must
  // stay first, since front() needs an element.
  if (m_downloadTasks.empty() || m_downloadTasks.front().dwTaskId != taskId) {
    LogError(L"[E][GameFixer::OnDownloadFileEnd]ERROR_BRISA_CALLBACK_NOT_MATCH, taskID: %u, fileinfo: %s", taskId,
             fileInfo.c_str());
    ReportError(ERROR_BRISA_CALLBACK_NOT_MATCH, fileInfo);
    return;
  }
  if (m_bStopped) {
    LogError(L"[E][GameFixer::OnDownloadFileEnd]already stoped by Up-layer");
    return;
  }
  const FixDownloadTask& task = m_downloadTasks.front();
  m_szCurrentFile = task.szRelPath;
  if (result != 0) {
    LogError(L"[E][GameFixer::OnDownloadFileEnd]ERROR_DOWNLOAD_FILE_FAILED, taskID: %u, result: %u, fileinfo: %s",
             taskId, result, fileInfo.c_str());
    wchar_t code[16];
    _snwprintf(code, 15, L"%10lu|", static_cast<unsigned long>(result));
    code[15] = L'\0';
    ReportError(ERROR_DOWNLOAD_FILE_FAILED, code + fileInfo);
    return;
  }
  const std::wstring tempPath = JoinPath(TempFolder(), task.szRelPath, L'\\');
  if (!IsFileHashMatched(tempPath, task.szMd5)) {
    LogError(L"[E][GameFixer::OnDownloadFileEnd]ERROR_FILE_HASH_NOT_MATCHED, taskID: %u, result: %u, fileinfo: %s",
             taskId, result, fileInfo.c_str());
    ReportError(ERROR_FILE_HASH_NOT_MATCHED, fileInfo);
    return;
  }

  if (m_bCheckPhase) {
    // Looks for the lower-case text anywhere in the name: "check.lst.zip" passes, "CHECK.LST" does
    // not.
    if (GetLastPathPart(task.szUrl).find(L".lst") == std::wstring::npos) {
      LogError(L"[E][GameFixer::OnDownloadFileEnd]ERROR_INVAILD_CHECKLIST_FORMAT, taskID: %u, result: %u, fileinfo: %s",
               taskId, result, fileInfo.c_str());
      OnCheckEnd(ERROR_INVAILD_CHECKLIST_FORMAT, fileInfo);
      return;
    }
    // Ends the life of the task reference, so nothing below may use it. Fix later appends its own
    // tasks and starts the front one, which must not be the list.
    m_downloadTasks.pop_front();
    Post(kMsgCheckProgress, 1, 100);
    ParseCheckListAndCheckFiles();
    return;
  }
  ReplaceGameFile(task);
}

// Moves the verified download of the front task over the installed file.
void GameFixer::ReplaceGameFile(const FixDownloadTask& task) {
  const std::wstring tempPath = JoinPath(TempFolder(), task.szRelPath, L'\\');
  const std::wstring destPath = JoinPath(m_szGameDir, task.szRelPath, L'\\');
  const std::wstring paths = destPath + L"|" + tempPath;
  // Only a path that stays inside the game folder once links are resolved
  // may be written: a linked folder must not carry the file elsewhere.
  if (!StaysInsideFolder(m_szGameDir, destPath)) {
    LogError(L"[E][GameFixer::OnDownloadFileEnd]ERROR_REPLACE_FILE_FAILED, the path leaves the game folder through a "
             L"link, localPath %s, destPath: %s",
             tempPath.c_str(), destPath.c_str());
    OnFixEnd(ERROR_REPLACE_FILE_FAILED, paths);
    return;
  }
  if (!IsSafeRelativePath(task.szRelPath) || !CreatePath(GetParentPath(destPath), TRUE)) {
    LogError(L"[E][GameFixer::OnDownloadFileEnd]ERROR_MAKE_GAMEPATH_DIR_FAILED, localPath %s, destPath: %s",
             tempPath.c_str(), destPath.c_str());
    OnFixEnd(ERROR_MAKE_GAMEPATH_DIR_FAILED, paths);
    return;
  }
  // Read before ClearReadOnly changes them, so a failed move can put them back. A file not yet
  // installed gives INVALID_FILE_ATTRIBUTES, and nothing is restored.
  const DWORD oldAttributes = GetFileAttributesW(destPath.c_str());
  if (PathExists(destPath) && !ClearReadOnly(destPath)) {
    LogError(L"[E][GameFixer::OnDownloadFileEnd]ERROR_REMOVE_READONLY_ATTR_FAILED, localPath %s, destPath: %s",
             tempPath.c_str(), destPath.c_str());
    OnFixEnd(ERROR_REMOVE_READONLY_ATTR_FAILED, paths);
    return;
  }
  // Replacing a read-only file would be denied, hence the clearing above.
  if (!MoveFileExW(tempPath.c_str(), destPath.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    // The installed file stays as it was, read-only bit included.
    if (oldAttributes != INVALID_FILE_ATTRIBUTES && (oldAttributes & FILE_ATTRIBUTE_READONLY))
      SetFileAttributesW(destPath.c_str(), oldAttributes);
    LogError(L"[E][GameFixer::OnDownloadFileEnd]ERROR_REPLACE_FILE_FAILED, localPath %s, destPath: %s",
             tempPath.c_str(), destPath.c_str());
    OnFixEnd(ERROR_REPLACE_FILE_FAILED, paths);
    return;
  }
  LogTrace(L"[T][GameFixer::OnDownloadFileEnd] MoveFileEx success, localPath %s, destPath: %s", tempPath.c_str(),
           destPath.c_str());

  // Counted before the finished task leaves the queue; tasks left over from
  // an earlier failed fix count as none done.
  const DWORD queued = static_cast<DWORD>(m_downloadTasks.size());
  // With 4 files, the first end still sees 4 queued: 4 + 1 - 4 = 1 done, 25 percent. With 3 older
  // tasks left, 5 is not above 7 and the answer is 0, where the unsigned subtraction would wrap.
  const DWORD done = m_dwFixTotal + 1 > queued ? m_dwFixTotal + 1 - queued : 0;
  const DWORD percent = m_dwFixTotal != 0 ? done * 100 / m_dwFixTotal : 100;
  // Limits posts to steps of at least ten points: with 30 files, 3 and 6 percent are skipped and
  // 10 is posted.
  if (percent >= m_dwLastPercent + 10 || percent == 100 || percent == 0) {
    m_dwLastPercent = percent;
    Post(kMsgFixProgress, 0, percent);
  }
  // Destroys the element that task refers to, so it must not be read after this.
  m_downloadTasks.pop_front();
  if (m_downloadTasks.empty())
    OnFixEnd(kFixerSuccess, L"download files all finished");
  else
    DownloadFile(m_downloadTasks.front());
}

// Common end of a fix, good or bad. The whole temporary folder goes, with the downloaded check
// list and any files not yet moved. A failed deletion is only logged and does not change the
// result.
void GameFixer::OnFixEnd(DWORD result, const std::wstring& text) {
  LogTrace(L"[T][GameFixer::OnFixEnd] result: %d, error_msg: %s", static_cast<int>(result), text.c_str());
  // Deleted without following links: a link found inside (or as the folder)
  // stays where it is, and what it points at is never touched.
  std::wstring blockedBy;
  if (!DeleteTreeWithoutFollowingLinks(TempFolder(), &blockedBy)) {
    LogError(L"[E][GameFixer::OnFixEnd], SHFileOperation() failed.");
    if (!blockedBy.empty()) LogError(L"[E][GameFixer::OnFixEnd] link left in place: %s", blockedBy.c_str());
  }
  // Posted after the deletion, so the cleanup has been tried before the owner hears of the end.
  PostEnd(kMsgFixEnd, text, result);
}

}  // namespace Brisa
