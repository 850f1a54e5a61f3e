/*
 * Brings the listed files up to date in two stages, driven by messages to the object's own window.
 * A check first obtains a list with the right digest, in place, from the prepared copy or by
 * download, then queues the entries whose installed file is missing or differs and fetches them
 * one at a time. Download callbacks only post a task id; the window handler matches it with the
 * front of the queue, and OnTaskFinished verifies the file and picks the next step. No lock is
 * taken, so the queue and the list flag belong to the window's thread alone.
 */
#include "update/FreshUI.h"

#include <cwchar>
#include <vector>

#include "framework/Log.h"
#include "gamefixer/ParseList.h"
#include "interfaces/IMD5Hash.h"
#include "util/FixedBuffer.h"
#include "util/LinkSafety.h"
#include "util/PathFunctions.h"
#include "util/SafePath.h"
#include "util/TextConvert.h"
#include "vexo/ComponentIds.h"

namespace Brisa {
namespace {

using Log = TLogHelp<FreshUI, 0>;

constexpr DWORD kMaxRunningDownloads = 1;  // Command9: one file at a time
constexpr DWORD kDownloadRetries = 2;      // Command17: a broken transfer is resumed twice
constexpr DWORD kListTypeCode = 1;

// A record's text field may fill its whole array without a terminating zero.
template <size_t N>
size_t FieldLength(const wchar_t (&field)[N]) {
  // Never looks past the array: a completely filled szListUrl gives 256.
  return wcsnlen(field, N);
}

bool EndsWithListName(const std::wstring& path) {
  return _wcsicmp(GetLastPathPart(path).c_str(), FreshUI::kListName) == 0;
}

}  // namespace

FreshUI::FreshUI() {
  if (!CreateMessageWindow(nullptr))
    Log::LogError(L"[Update][FreshUI::FreshUI] cannot create the message window (error %lu)", GetLastError());
}

FreshUI::~FreshUI() {
  // The tasks go first, because removing them needs the manager. The window goes last, as
  // callbacks post to it for as long as tasks exist.
  DropTasks();
  ReleaseBrisaComponent(&m_pDLManager);
  DestroyMessageWindow();
}

void FreshUI::StartFreshCheck(const wchar_t* baseDirectory, const FreshListTexts* texts,
                              FreshUIListener* listener) {
  DropTasks();
  m_bFetchingList = FALSE;
  m_pFreshListener = listener;
  // Cleared first because the folder copy below leaves its target untouched when the text does not
  // fit; the previous check's folder would otherwise remain.
  m_szBaseDir[0] = m_szListUrl[0] = m_szListMd5[0] = L'\0';
  if (texts != nullptr) {
    CopyCut(m_szListUrl, _countof(m_szListUrl), texts->szListUrl, FieldLength(texts->szListUrl));
    CopyCut(m_szListMd5, _countof(m_szListMd5), texts->szListMd5, FieldLength(texts->szListMd5));
  }
  if (baseDirectory == nullptr || !CopyIfFitsElseUntouched(m_szBaseDir, baseDirectory) || m_szBaseDir[0] == L'\0') {
    Log::LogError(L"[Update][FreshUI::StartFreshCheck] no usable game folder");
    NotifyFreshDone(FALSE);
    return;
  }
  // Without both an address and a digest no list can be fetched or verified, so the check ends as
  // failed.
  if (m_szListUrl[0] == L'\0' || m_szListMd5[0] == L'\0') {
    NotifyFreshDone(FALSE);
    return;
  }

  const std::wstring list = JoinPath(m_szBaseDir, kListName, L'\\');
  const std::wstring newFolder = NewFolder();
  const std::wstring preparedList = JoinPath(newFolder, kListName, L'\\');

  BOOL listGood = PathExists(list) && VerifyFileMd5(list.c_str(), m_szListMd5);
  // The prepared copy is considered only when the installed list is missing or differs. It has to
  // be copied out now, since the folder holding it is deleted just below.
  if (!listGood && PathExists(preparedList) && VerifyFileMd5(preparedList.c_str(), m_szListMd5)) {
    if (!CopyFileW(preparedList.c_str(), list.c_str(), FALSE)) {
      Log::LogError(L"[Update][FreshUI::StartFreshCheck] copy %s to %s fail!LastErrorCode = %d",
                    preparedList.c_str(), list.c_str(), static_cast<int>(GetLastError()));
      NotifyFreshDone(FALSE);
      return;
    }
    listGood = TRUE;
  }
  // Old content must be gone before any download: the last step moves this whole folder into
  // place, and a leftover file would be installed without having been checked against the current
  // list.
  if (PathExists(newFolder) && !DeleteDirectory(newFolder)) {
    Log::LogError(L"[Update][FreshUI::StartFreshCheck] cannot delete %s", newFolder.c_str());
    NotifyFreshDone(FALSE);
    return;
  }
  if (listGood) {
    DownloadStaleFiles(list, GetListBaseUrl());
    return;
  }

  // The list is fetched onto its own path: the download manager writes a
  // part file and renames it only once complete, and the list is read only
  // after its digest matched.
  FreshTaskRecord record = {};
  record.dwTaskId = kInvalidDLManagerTaskId;
  if (!CopyIfFitsElseUntouched(record.szUrl, GetListUrl()) || !CopyIfFitsElseUntouched(record.szLocalPath, list)) {
    Log::LogError(L"[Update][FreshUI::StartFreshCheck] list address or path too long");
    NotifyFreshDone(FALSE);
    return;
  }
  CopyCut(record.szMd5, m_szListMd5);
  // DropTasks emptied the queue above, so the list is its only task. The flag tells OnTaskFinished
  // to read this file rather than move the folder into place.
  m_tasks.push_front(record);
  m_bFetchingList = TRUE;
  if (!StartNextDownload()) NotifyFreshDone(FALSE);
}

void FreshUI::DownloadStaleFiles(const std::wstring& listPath, const std::wstring& baseUrl) {
  DropTasks();
  m_bFetchingList = FALSE;
  CheckListFileTable table;
  DWORD cutLines = 0;
  {
    CParseList reader;
    reader.ParseCheckList(GetParentPath(listPath).c_str(), GetLastPathPart(listPath).c_str(), L"[AutoCheck]",
                          kListTypeCode);
    reader.GetFileList(table);
    cutLines = reader.RefusedEntries();
  }
  // An empty table is a failure, not "nothing to do": a list without usable entries says nothing
  // about the installed files. A single line that was too long also fails the check, since that
  // file would go unverified.
  if (table.empty() || cutLines != 0) {
    Log::LogError(L"[Update][FreshUI::DownloadStaleFiles] %s: %d entries, %d lines too long", listPath.c_str(),
                  static_cast<int>(table.size()), static_cast<int>(cutLines));
    NotifyFreshDone(FALSE);
    return;
  }

  const std::wstring installRoot = GetParentPath(m_szBaseDir);
  const std::wstring newFolder = NewFolder();
  // Filled apart from m_tasks and swapped in only after the last entry passed, so a refused entry
  // ends the check with an empty queue and no download started.
  std::list<FreshTaskRecord> queued;
  for (const auto& entry : table) {
    const std::wstring path(entry.first);
    // Must come before the path is joined to any folder, because the joined result decides which
    // file is read and later written.
    if (!IsSafeRelativePath(path)) {
      Log::LogError(L"[Update][FreshUI::DownloadStaleFiles] unsafe path refused: %s", path.c_str());
      NotifyFreshDone(FALSE);
      return;
    }
    const std::wstring localPart = ReplaceSeparators(path, L'\\');
    const std::wstring installed = JoinPath(installRoot, localPart, L'\\');
    const wchar_t* digest = entry.second.szMd5.data();  // the table's texts end with a NUL
    // Files that already match are not queued, so an interrupted update fetches only what is still
    // missing or different.
    if (PathExists(installed) && VerifyFileMd5(installed.c_str(), digest)) continue;

    FreshTaskRecord record = {};
    record.dwTaskId = kInvalidDLManagerTaskId;
    if (!CopyIfFitsElseUntouched(record.szUrl, JoinPath(baseUrl, ReplaceSeparators(path, L'/'), L'/')) ||
        !CopyIfFitsElseUntouched(record.szLocalPath, JoinPath(newFolder, localPart, L'\\'))) {
      Log::LogError(L"[Update][FreshUI::DownloadStaleFiles] address or path too long: %s", path.c_str());
      NotifyFreshDone(FALSE);
      return;
    }
    CopyCut(record.szMd5, digest);  // a longer digest cannot match anyway
    queued.push_front(record);  // the downloads run in reverse list order
  }
  m_tasks.swap(queued);
  // Every listed file is already installed with its digest, so the check succeeds without a
  // download.
  if (m_tasks.empty()) {
    NotifyFreshDone(TRUE);
    return;
  }
  if (!StartNextDownload()) NotifyFreshDone(FALSE);
}

BOOL FreshUI::StartNextDownload() {
  if (m_tasks.empty()) return FALSE;
  // The manager is created at the first download and kept for later checks; its limits are
  // therefore set only once, and the destructor releases it.
  if (m_pDLManager == nullptr && CreateBrisaComponent(&m_pDLManager, kBrisaDLManagerId, nullptr)) {
    m_pDLManager->Command9(kMaxRunningDownloads);
    m_pDLManager->Command17(kDownloadRetries);
  }
  if (m_pDLManager == nullptr) {
    Log::LogError(L"[Update][FreshUI::StartNextDownload] no download manager");
    return FALSE;
  }
  // A reference, not a copy: the id assigned below has to land in the queued record, where the
  // window handler and DropTasks look for it.
  FreshTaskRecord& record = m_tasks.front();
  if (!CreatePath(GetParentPath(record.szLocalPath), TRUE)) {
    Log::LogError(L"[Update][FreshUI::StartNextDownload] cannot create the folder of %s", record.szLocalPath);
    return FALSE;
  }
  // The id is stored before StartTask runs, so the record can be matched when the first message of
  // this task is handled. If starting fails, the record keeps its id and DropTasks can still
  // remove the task.
  record.dwTaskId =
      m_pDLManager->AddTask(WideToUtf8(record.szUrl).c_str(), WideToUtf8(record.szLocalPath).c_str(), this);
  if (record.dwTaskId == kInvalidDLManagerTaskId) {
    Log::LogError(L"[Update][FreshUI::StartNextDownload] AddTask %s fail", record.szUrl);
    return FALSE;
  }
  return m_pDLManager->StartTask(record.dwTaskId) ? TRUE : FALSE;
}

void FreshUI::OnTaskState(DWORD taskId, DWORD state, DWORD value) {
  // Runs on a manager thread, so it passes on only the id and leaves the queue alone. States other
  // than "done" are ignored.
  if (state == kDLTaskStateDone && IsWindow(m_hWnd)) PostMessageW(m_hWnd, kMsgTaskDone, 0, taskId);
}

void FreshUI::OnTaskError(DWORD taskId, DWORD errorCode) {
  if (IsWindow(m_hWnd)) PostMessageW(m_hWnd, kMsgTaskFailed, 0, taskId);
}

void FreshUI::OnTaskOther(DWORD value1, DWORD value2) {}

LRESULT FreshUI::OnWindowMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case kMsgTaskDone:
    case kMsgTaskFailed:
      // A message posted before its task was dropped can still arrive afterwards. Its id is then
      // compared with the current front, and without a match it is ignored. Only the front is ever
      // downloading, so no other record needs checking.
      if (!m_tasks.empty() && m_tasks.front().dwTaskId == static_cast<DWORD>(lParam)) {
        // Copied because OnTaskFinished removes the front record while it still needs the path.
        const std::wstring localPath = m_tasks.front().szLocalPath;
        OnTaskFinished(localPath, message == kMsgTaskDone);
      }
      break;
    case kMsgFreshDone:
      if (m_pFreshListener != nullptr) m_pFreshListener->OnFreshUIDone(lParam != 0);
      break;
    default:
      break;
  }
  return 0;
}

void FreshUI::OnTaskFinished(const std::wstring& localPath, BOOL success) {
  // A finished transfer is not enough: the digest must match as well. It is read from the front
  // record, so this test has to come before PopFrontTask.
  if (!success || m_tasks.empty() || !VerifyFileMd5(localPath.c_str(), m_tasks.front().szMd5)) {
    Log::LogError(L"[Update][FreshUI::OnTaskFinished] %s %s", localPath.c_str(),
                  success ? L"has the wrong digest" : L"could not be downloaded");
    // A body with the wrong digest is never used: a list that arrived wrong
    // does not stand for the next check either.
    if (success) DeleteFileW(localPath.c_str());
    NotifyFreshDone(FALSE);
    return;
  }
  PopFrontTask();

  // The list has arrived and matched. The flag is cleared and the same path is now read as the
  // list, which fills the queue with the second stage's downloads.
  if (m_bFetchingList) {
    m_bFetchingList = FALSE;
    DownloadStaleFiles(localPath, GetListBaseUrl());
    return;
  }
  if (!m_tasks.empty()) {
    if (!StartNextDownload()) NotifyFreshDone(FALSE);
    return;
  }

  // Reached only when the queue has run empty, so every queued file has been verified. The folder
  // repeats the layout below the parent of the game folder, which is why one copy of the tree puts
  // each file in its place.
  const std::wstring newFolder = NewFolder();
  if (!CopyDirectory(newFolder, GetParentPath(m_szBaseDir), newFolder, TRUE, nullptr, nullptr)) {
    Log::LogError(L"[Update][FreshUI::OnTaskFinished] moving %s into place fail!LastErrorCode = %d",
                  newFolder.c_str(), static_cast<int>(GetLastError()));
    NotifyFreshDone(FALSE);
    return;
  }
  // The result does not change the outcome: the files are already in place, and the next check
  // deletes a leftover folder before it downloads.
  DeleteDirectory(newFolder);
  NotifyFreshDone(TRUE);
}

BOOL FreshUI::VerifyFileMd5(const wchar_t* path, const wchar_t* expected) {
  IMD5Hash* hasher = nullptr;
  if (!CreateBrisaComponent(&hasher, kMD5HashId, nullptr)) return FALSE;
  BYTE digest[kMD5DigestSize] = {};
  // A file that cannot be read has no digest: its zero-filled buffer must
  // not match a list that happens to say all zeros.
  const DWORD hashed = hasher->HashFile(digest, path);
  ReleaseBrisaComponent(&hasher);
  // HashFile returns 0 on success; any other value makes the digest unusable and counts as a
  // mismatch.
  if (hashed != 0) return FALSE;
  static const wchar_t kHex[] = L"0123456789ABCDEF";
  // Two digits for each byte and a terminator: MD5's 16 bytes need 33 characters. The byte 0x3F
  // gives index 3 and then 15, so "3F".
  wchar_t text[2 * kMD5DigestSize + 1] = {};
  for (DWORD i = 0; i < kMD5DigestSize; ++i) {
    text[2 * i] = kHex[digest[i] >> 4];
    text[2 * i + 1] = kHex[digest[i] & 0xF];
  }
  return expected != nullptr && _wcsicmp(text, expected) == 0;
}

std::wstring FreshUI::GetListUrl() const {
  // The configured address may name the list or its folder: "a/b" and "a/b/freshui.lst" both lead
  // to "a/b/freshui.lst" here and to the base "a/b" in GetListBaseUrl.
  if (EndsWithListName(m_szListUrl)) return m_szListUrl;
  return JoinPath(m_szListUrl, kListName, L'/');
}

std::wstring FreshUI::GetListBaseUrl() const {
  if (EndsWithListName(m_szListUrl)) return GetParentPath(m_szListUrl);
  return m_szListUrl;
}

BOOL FreshUI::DeleteDirectory(const std::wstring& path) {
  // Never through a link: a "ui\new" that is one is left where it is and
  // the check fails, so nothing outside the game folder is deleted or written.
  std::wstring blockedBy;
  if (DeleteTreeWithoutFollowingLinks(path, &blockedBy)) return TRUE;
  Log::LogError(L"[Update][FreshUI::DeleteDirectory] %s not deleted%s%s", path.c_str(),
                blockedBy.empty() ? L"" : L", a link: ", blockedBy.c_str());
  return FALSE;
}

void FreshUI::NotifyFreshDone(BOOL success) {
  Log::LogTrace(L"[Update][FreshUI::NotifyFreshDone] success=%d", success ? 1 : 0);
  if (IsWindow(m_hWnd)) {
    // Posting lets the current call return before the listener hears of the end, so a listener may
    // start a new check from its callback.
    if (PostMessageW(m_hWnd, kMsgFreshDone, 0, success ? 1 : 0)) return;
  }
  // Without a window the end can only be told at once; a check that never
  // ended would hold the update up for good.
  Log::LogError(L"[Update][FreshUI::NotifyFreshDone] no window, telling the listener at once");
  if (m_pFreshListener != nullptr) m_pFreshListener->OnFreshUIDone(success);
}

void FreshUI::DropTasks() {
  for (const FreshTaskRecord& record : m_tasks) {
    // Records still waiting behind the front have never been given to the manager and carry the
    // invalid id, so there is nothing to remove for them.
    if (m_pDLManager == nullptr || record.dwTaskId == kInvalidDLManagerTaskId) continue;
    if (m_pDLManager->HasTask(record.dwTaskId)) m_pDLManager->RemoveTask(record.dwTaskId, this);
  }
  m_tasks.clear();
}

void FreshUI::PopFrontTask() {
  // The id is read first because pop_front destroys the record. The queue must not be empty here;
  // OnTaskFinished has checked that.
  const DWORD taskId = m_tasks.front().dwTaskId;
  m_tasks.pop_front();
  if (m_pDLManager != nullptr && taskId != kInvalidDLManagerTaskId && m_pDLManager->HasTask(taskId))
    m_pDLManager->RemoveTask(taskId, this);
}

std::wstring FreshUI::NewFolder() const { return JoinPath(m_szBaseDir, kNewFolder, L'\\'); }

}  // namespace Brisa
