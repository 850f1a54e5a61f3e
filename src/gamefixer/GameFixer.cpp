#include "gamefixer/GameFixer.h"

#include <cwchar>
#include <mutex>

#include "framework/BrisaPtr.h"
#include "framework/ModuleServices.h"
#include "framework/PostedPayload.h"
#include "gamefixer/FileCheckPool.h"
#include "gamefixer/PipeCheckList.h"
#include "gamefixer/QuotedCheckList.h"
#include "interfaces/IMD5Hash.h"
#include "util/DebugTrace.h"  // kPathChars
#include "util/HexText.h"
#include "util/PathFunctions.h"
#include "util/RegistryFile.h"
#include "util/SafePath.h"
#include "util/ScopedHandle.h"

namespace Brisa {

// What a check thread works on. The thread holds its own reference, so a
// thread that outlives Stop (or the fixer) never touches the fixer: it reads
// its own copy of the list and writes only here, under the lock, and posts
// to the window only while it has not been told to stop.
struct CheckJob {
  CheckFileList files;
  std::wstring gameDir;
  bool quotedList = false;
  HWND window = nullptr;
  DWORD checkRun = 0;
  unsigned hashWorkers = 0;  // 0: as many as the work and the machine call for

  std::mutex lock;  // guards the two below
  bool stopped = false;
  CheckFileList broken;
};

namespace {

constexpr DWORD kStopWaitMs = 5000;

// Whether file `index` of the job passes; read-only on the job, so the hash
// workers call it at the same time.
bool TestFile(const CheckJob& job, size_t index) {
  const CheckFileInfo record = job.files[index];
  const std::wstring path =
      JoinPath(job.gameDir, GameFixer::GetRelativePath(record.szPath.c_str(), job.quotedList), L'\\');
  return record.dwSizeOnly != 0 ? GameFixer::IsFileSizeMatched(path, record.dwSize)
                                : GameFixer::IsFileHashMatched(path, record.szMd5.c_str());
}

bool IsStopped(CheckJob& job) {
  std::lock_guard<std::mutex> locked(job.lock);
  return job.stopped;
}

// The check thread's work: the files are tested by the hash workers (or
// here, with one), and their results are taken in list order. The window
// passes on only a change of the whole percentage (and the end), so the
// count is posted when the percentage changes rather than for every file.
void CheckFiles(CheckJob& job) {
  const size_t count = job.files.size();
  FileCheckPool pool(
      count, job.hashWorkers, [&job](size_t index) { return TestFile(job, index); },
      [&job](size_t index) -> ULONGLONG { return job.files.IsSizeOnly(index) ? 0 : job.files.SizeOf(index); });
  ULONGLONG postedPercent = ~0ull;
  for (size_t i = 0; i < count; ++i) {
    if (IsStopped(job)) return;
    const bool passed = pool.Take(i);
    std::lock_guard<std::mutex> locked(job.lock);
    if (job.stopped) return;
    if (!passed) job.broken.AddFrom(job.files, i);
    const ULONGLONG percent = static_cast<ULONGLONG>(i + 1) * 100 / count;
    if (percent == postedPercent && i + 1 != count) continue;
    postedPercent = percent;
    if (!PostMessageW(job.window, kMsgFileChecked, job.checkRun, static_cast<LPARAM>(i + 1)))
      GameFixer::LogError(L"[E][GameFixer::CheckThreadProc]cannot post the check progress (error %lu)",
                          GetLastError());
  }
}

// [GameFixer] HashWorkers of the component registry file: how many files a
// check hashes at once; absent or 0 means the pool's default (0).
unsigned HashWorkerSetting() {
  wchar_t hint[kPathChars] = {};
  CopyDllRegistryPath(hint, kPathChars);
  wchar_t registryFile[kPathChars] = {};
  const UINT configured = LocateRegistryFile(hint, registryFile)
                              ? GetPrivateProfileIntW(L"GameFixer", L"HashWorkers", 0, registryFile)
                              : 0;
  return configured < kMaxHashWorkers ? configured : kMaxHashWorkers;
}

}  // namespace

GameFixer::GameFixer() {
  // Without a window no result could reach the owner: Check and Fix then
  // report ERROR_CREATE_MESSAGE_WINDOW_FAILED at once.
  if (!CreateMessageWindow(nullptr))
    LogError(L"[E][GameFixer::GameFixer]cannot create the message window (error %lu)", GetLastError());
}

GameFixer::~GameFixer() {
  // Stops only what may still run: a fixer that never started anything goes
  // without a word (and without reaching for the log component).
  const bool running = m_checkJob != nullptr || m_checkThread.HasThread() || m_pDownloadEngine != nullptr;
  if (!m_bStopped && running) Stop();
  // Results still queued for the owner go with the window.
  DrainOwnedPayloads<std::wstring>(m_hWnd, kMsgCheckEnd);
  DrainOwnedPayloads<std::wstring>(m_hWnd, kMsgFixEnd);
  DestroyMessageWindow();
}

void GameFixer::Uninitialize() { ReleaseDownloadEngine(); }

void GameFixer::Check(IGameFixerEvent* sink, ULONGLONG gameId, const wchar_t* gameFolder, bool fullCheck,
                      bool quotedList, const wchar_t* checkListUrl, const wchar_t* checkListMd5,
                      const wchar_t* baseUrl) {
  m_pEventSink = sink;
  m_ullGameId = gameId;
  m_szGameDir = gameFolder ? gameFolder : L"";
  m_bFullCheck = fullCheck;
  m_bQuotedList = quotedList;
  m_szCheckListUrl = checkListUrl ? checkListUrl : L"";
  m_szCheckListMd5 = checkListMd5 ? checkListMd5 : L"";
  m_szFileBaseUrl = baseUrl ? baseUrl : L"";

  m_bStopped = false;
  m_downloadTasks.clear();
  m_fullList.clear();
  m_brokenList.clear();
  m_dwLastPercent = 0;
  m_szCurrentFile.clear();
  m_bCheckPhase = true;
  // A thread of an earlier check must not add to this one.
  StopCheckThread(0, false);
  if (!HasMessageWindow(L"Check")) {
    OnCheckEnd(ERROR_CREATE_MESSAGE_WINDOW_FAILED, L"");
    return;
  }

  Post(kMsgCheckProgress, 1, 0);
  // The list is saved under its own name in FIX_TEMP_DIR: that name must be a
  // plain file name, and address and digest must fit their task fields.
  const std::wstring listName = GetLastPathPart(m_szCheckListUrl);
  const bool usable = !m_szCheckListUrl.empty() && !m_szCheckListMd5.empty() && m_szCheckListUrl.size() < kFixUrlChars &&
                      m_szCheckListMd5.size() < kCheckMd5Chars && IsSafeRelativePath(listName) &&
                      listName.find_first_of(L"\\/") == std::wstring::npos;
  if (usable) {
    DownloadCheckList();
    return;
  }
  m_szCurrentFile = m_szCheckListUrl;
  const std::wstring text = m_szCheckListUrl + L"|" + m_szCheckListMd5;
  LogError(L"[E][GameFixer::Check]ERROR_INVALID_LIST_FILE_INFO: %s", text.c_str());
  OnCheckEnd(ERROR_INVALID_LIST_FILE_INFO, text);
}

void GameFixer::Stop() {
  LogTrace(L"[T][GameFixer::Stop]");
  m_bStopped = true;
  if (m_pDownloadEngine != nullptr) {
    for (const FixDownloadTask& task : m_downloadTasks)
      if (task.dwTaskId != kInvalidDLTaskId) m_pDownloadEngine->StopTask(task.dwTaskId);
  }
  StopCheckThread(kStopWaitMs, true);
  if (m_pDownloadEngine != nullptr) ReleaseDownloadEngine();
}

void GameFixer::SetWhiteListInfo(ULONGLONG gameId, const WhiteListInfo* info) {
  if (gameId == 0 || info == nullptr) return;
  m_whiteLists[gameId] = *info;
  LogTrace(L"[T][GameFixer::SetWhiteListInfo], gameid: %llu, count:%d", gameId, static_cast<int>(info->dwCount));
}

void GameFixer::ParseCheckList(const std::wstring& checkListFile, CheckFileList& fastList, CheckFileList& fullList,
                               std::wstring& version, PathEscapeTable& pathEscapes) {
  ReadPipeCheckList(checkListFile, fastList, fullList, version, pathEscapes);
}

void GameFixer::GetCheckList(const std::wstring& checkListFile, CheckFileList& keyList, CheckFileList& autoList) {
  auto whiteList = m_whiteLists.find(m_ullGameId);
  ReadQuotedCheckList(checkListFile, keyList, autoList, whiteList != m_whiteLists.end() ? &whiteList->second : nullptr);
}

void GameFixer::ParseCheckListSection(const std::wstring& checkListFile, CheckFileList& list,
                                      const wchar_t* sectionKey, DWORD typeCode) {
  auto whiteList = m_whiteLists.find(m_ullGameId);
  ReadQuotedSection(checkListFile, list, sectionKey, typeCode,
                    whiteList != m_whiteLists.end() ? &whiteList->second : nullptr);
}

std::wstring GameFixer::GetRelativePath(const wchar_t* path, bool quotedList) {
  std::wstring relative(path);
  if (quotedList) return relative;
  size_t cut = relative.find(L'\\');
  if (cut == std::wstring::npos) cut = relative.find(L'/');
  return cut == std::wstring::npos ? relative : relative.substr(cut + 1);
}

// The size comes from the file's attributes, which need no handle (and,
// under Wine, no request to its server): a listed size that matches decides
// at once. Only where the attributes cannot decide is the file opened, and
// then the open's outcome decides as it always has: a missing file is
// broken, one that exists but cannot be opened (a folder, a file held
// without sharing) passes, and sizes compare on their low 32 bits.
bool GameFixer::IsFileSizeMatched(const std::wstring& path, DWORD expectedSize) {
  WIN32_FILE_ATTRIBUTE_DATA attributes;
  if (GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &attributes)) {
    if ((attributes.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return true;
    // A link's own size is not its target's, which the open would read.
    const bool link = (attributes.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    if (!link && attributes.nFileSizeLow == expectedSize) return true;
  } else {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return false;
  }
  return IsOpenedFileSizeMatched(path, expectedSize);
}

// The file is opened directly: an existence test first would cost every
// file a request more. Only when that fails does the answer depend on
// whether the path exists at all.
bool GameFixer::IsOpenedFileSizeMatched(const std::wstring& path, DWORD expectedSize) {
  // OPEN_EXISTING: a check never creates a file, even when one vanishes meanwhile.
  ScopedHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return PathExists(path) != FALSE;
  return GetFileSize(file.get(), nullptr) == expectedSize;
}

bool GameFixer::IsFileHashMatched(const std::wstring& path, const wchar_t* expectedMd5) {
  TBrisaPtr<IMD5Hash, 1> hasher;
  BYTE digest[kMD5DigestSize] = {};
  if (!hasher || hasher->HashFile(digest, path.c_str()) != 0) return PathExists(path) != FALSE;
  return _wcsicmp(BytesToHexWide(digest, kMD5DigestSize, HexCase::kUpper).c_str(), expectedMd5) == 0;
}

void GameFixer::ParseCheckListAndCheckFiles() {
  LogTrace(L"[T][GameFixer::ParseCheckListAndCheckFiles]");
  // No exception may leave the fixer: a list too large for its bound, or
  // for memory, ends the check with its own result.
  try {
    if (m_bQuotedList) {
      GetCheckList(m_szLocalCheckList, m_fastList, m_fullList);
    } else {
      std::wstring version;
      ParseCheckList(m_szLocalCheckList, m_fastList, m_fullList, version, m_pathEscapes);
    }
    m_brokenList.clear();
    m_dwRefusedRecords = RefuseUnsafeRecords(m_bFullCheck ? m_fullList : m_fastList);
  } catch (const std::exception& failure) {
    m_fastList.clear();
    m_fullList.clear();
    m_brokenList.clear();
    const bool tooLarge = dynamic_cast<const CheckListTooLarge*>(&failure) != nullptr;
    const std::wstring text = m_szCheckListUrl + L"|" + m_szCheckListMd5;
    if (tooLarge)
      LogError(L"[E][GameFixer::ParseCheckListAndCheckFiles]ERROR_CHECKLIST_TOO_LARGE, more than %u records: %s",
               static_cast<unsigned>(kMaxCheckListRecords), text.c_str());
    else
      LogError(L"[E][GameFixer::ParseCheckListAndCheckFiles]ERROR_CHECKLIST_TOO_LARGE, out of memory: %s",
               text.c_str());
    OnCheckEnd(ERROR_CHECKLIST_TOO_LARGE, text);
    return;
  }

  if (ChosenList().empty()) {
    if (m_dwRefusedRecords != 0) {
      OnCheckFilesEnd();
      return;
    }
    LogTrace(L"[T][GameFixer::ParseCheckListAndCheckFiles] check filelist all empty");
    OnCheckEnd(kFixerSuccess, L"check filelist all empty");
    return;
  }
  if (m_checkThread.HasThread()) {
    StopCheckThread(kStopWaitMs, false);
    LogError(L"[E][GameFixer::ParseCheckListAndCheckFiles]ERROR_CHECKING_THREAD_EXISTS");
  }

  auto job = std::make_shared<CheckJob>();
  // The thread owns the list it checks; it can be large, so it is moved.
  job->files = std::move(ChosenList());
  job->gameDir = m_szGameDir;
  job->quotedList = m_bQuotedList;
  job->window = m_hWnd;
  job->checkRun = ++m_dwCheckRun;
  job->hashWorkers = HashWorkerSetting();

  // The thread holds its own reference to the job.
  if (!m_checkThread.Start([job]() { CheckFiles(*job); })) {
    LogError(L"[E][GameFixer::ParseCheckListAndCheckFiles]ERROR_CREATE_CHECKING_THREAD_FAILED");
    OnCheckEnd(ERROR_CREATE_CHECKING_THREAD_FAILED, L"");
    return;
  }
  m_checkJob = job;
  LogTrace(L"[T][GameFixer::ParseCheckListAndCheckFiles] create thread to check");
}

namespace {

// True when the record's file would lie inside the fixer's own temporary
// folder, which a fix fills and then deletes.
bool IsInTempFolder(const std::wstring& relative) {
  static const wchar_t kTempFolder[] = L"FIX_TEMP_DIR";
  const size_t length = wcslen(kTempFolder);
  return relative.size() >= length && _wcsnicmp(relative.c_str(), kTempFolder, length) == 0 &&
         (relative.size() == length || relative[length] == L'\\' || relative[length] == L'/');
}

}  // namespace

DWORD GameFixer::RefuseUnsafeRecords(CheckFileList& list) {
  // In place: the list is never held twice.
  return static_cast<DWORD>(list.Filter([this](const CheckFileInfo& record) {
    const std::wstring relative = GetRelativePath(record.szPath.c_str(), m_bQuotedList);
    if (IsSafeRelativePath(relative) && !IsInTempFolder(relative)) return true;
    LogError(L"[E][GameFixer::ParseCheckListAndCheckFiles]ERROR_UNSAFE_FILE_PATH, refused: %s",
             !record.szPath.empty() ? record.szPath.c_str() : L"(path too long)");
    return false;
  }));
}

void GameFixer::StopCheckThread(DWORD waitMs, bool takeResults) {
  if (m_checkJob != nullptr) {
    std::lock_guard<std::mutex> locked(m_checkJob->lock);
    m_checkJob->stopped = true;
  }
  if (m_checkThread.HasThread() && !m_checkThread.WaitThenLetGo(waitMs))
    LogError(L"[E][GameFixer::Stop]check thread still busy, left to end on its own");
  if (m_checkJob != nullptr && takeResults) {
    std::lock_guard<std::mutex> locked(m_checkJob->lock);
    m_brokenList = m_checkJob->broken;
  }
  m_checkJob.reset();
}

void GameFixer::UpdateCheckProgress(DWORD checkRun, DWORD checkedCount) {
  // Late messages of a thread that has been stopped or replaced.
  if (m_checkJob == nullptr || checkRun != m_dwCheckRun) return;
  const DWORD total = static_cast<DWORD>(m_checkJob->files.size());
  if (total == 0) return;
  const DWORD percent = static_cast<DWORD>(static_cast<ULONGLONG>(checkedCount) * 100 / total);
  if (percent != m_dwLastPercent && (percent >= m_dwLastPercent + 10 || percent == 100 || percent == 0)) {
    m_dwLastPercent = percent;
    Post(kMsgCheckProgress, 2, percent);
  }
  if (checkedCount == total) OnCheckFilesEnd();
}

void GameFixer::OnCheckFilesEnd() {
  LogTrace(L"[T][GameFixer::OnCheckFilesEnd]");
  if (m_dwRefusedRecords != 0) {
    // The other files were checked; the list itself is not one to trust whole.
    const std::wstring text = m_szCheckListUrl + L"|" + m_szCheckListMd5;
    LogError(L"[E][GameFixer::OnCheckFilesEnd]ERROR_INVAILD_CHECKLIST_FORMAT, refused records: %u, fileinfo: %s",
             m_dwRefusedRecords, text.c_str());
    OnCheckEnd(ERROR_INVAILD_CHECKLIST_FORMAT, text);
    return;
  }
  OnCheckEnd(kFixerSuccess, L"check filelist finished");
}

void GameFixer::OnCheckEnd(DWORD result, const std::wstring& text) {
  LogTrace(L"[T][GameFixer::OnCheckEnd] result: %d, error_msg: %s", static_cast<int>(result), text.c_str());
  PostEnd(kMsgCheckEnd, text, result);
}

void GameFixer::ReportError(DWORD result, const std::wstring& text) {
  if (m_bCheckPhase)
    OnCheckEnd(result, text);
  else
    OnFixEnd(result, text);
}

void GameFixer::OnCheckFinishedMessage(std::unique_ptr<std::wstring> text, DWORD result) {
  Stop();
  BrokenFilesInfo info = {};
  info.dwCount = static_cast<DWORD>(m_brokenList.size() < kBrokenFilesShown ? m_brokenList.size() : kBrokenFilesShown);
  for (DWORD i = 0; i < info.dwCount; ++i) {
    const std::wstring path = m_brokenList.PathOf(i);
    CopyCut(info.szNames[i], GetLastPathPart(path));
    CopyCut(info.szPaths[i], path);
  }
  if (m_pEventSink != nullptr)
    m_pEventSink->OnCheckFinished(m_ullGameId, static_cast<int>(result), text->c_str(),
                                  static_cast<int>(m_brokenList.size()), &info, m_szCurrentFile.c_str());
}

LRESULT GameFixer::OnWindowMessage(HWND, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case kMsgCheckEnd:
      OnCheckFinishedMessage(TakeOwnedPayload<std::wstring>(wParam), static_cast<DWORD>(lParam));
      break;
    case kMsgCheckProgress:
      if (m_pEventSink != nullptr)
        m_pEventSink->OnCheckProgress(m_ullGameId, static_cast<int>(wParam), static_cast<int>(lParam));
      break;
    case kMsgFixEnd:
      OnFixFinishedMessage(TakeOwnedPayload<std::wstring>(wParam), static_cast<DWORD>(lParam));
      break;
    case kMsgFixProgress:
      if (m_pEventSink != nullptr) m_pEventSink->OnFixProgress(m_ullGameId, static_cast<int>(lParam));
      break;
    case kMsgFileChecked:
      UpdateCheckProgress(static_cast<DWORD>(wParam), static_cast<DWORD>(lParam));
      break;
    case kMsgDownloadEnd:
      OnDownloadFileEnd(static_cast<DWORD>(wParam), static_cast<DWORD>(lParam));
      break;
    default:
      break;
  }
  return 0;
}

void GameFixer::OnFixFinishedMessage(std::unique_ptr<std::wstring> text, DWORD result) {
  if (m_pEventSink != nullptr)
    m_pEventSink->OnFixFinished(m_ullGameId, static_cast<int>(result), text->c_str(), m_szCurrentFile.c_str());
}

void GameFixer::PostEnd(UINT message, const std::wstring& text, DWORD result) {
  if (IsWindow(m_hWnd) &&
      PostOwnedPayload(m_hWnd, message, std::make_unique<std::wstring>(text), static_cast<LPARAM>(result)))
    return;
  // The owner is told all the same, at once, on this (the owner's) thread.
  LogError(L"[E][GameFixer::PostEnd]cannot post the result %u to the message window (error %lu), reported at once",
           static_cast<unsigned>(result), GetLastError());
  auto copy = std::make_unique<std::wstring>(text);
  if (message == kMsgCheckEnd)
    OnCheckFinishedMessage(std::move(copy), result);
  else
    OnFixFinishedMessage(std::move(copy), result);
}

bool GameFixer::HasMessageWindow(const wchar_t* operation) {
  if (IsWindow(m_hWnd)) return true;
  LogError(L"[E][GameFixer::%s]ERROR_CREATE_MESSAGE_WINDOW_FAILED", operation);
  return false;
}

void GameFixer::Post(UINT message, WPARAM wParam, LPARAM lParam) {
  if (IsWindow(m_hWnd) && !PostMessageW(m_hWnd, message, wParam, lParam))
    LogError(L"[E][GameFixer::Post]cannot post message %u (error %lu)", message, GetLastError());
}

// Engine events: the task's end is handled on the window's thread, like
// every other state change of the fixer.
void GameFixer::OnDownloadSuccess(DWORD taskId, DWORD) { PostDownloadEnd(taskId, 0); }

void GameFixer::OnDownloadError(DWORD taskId, DWORD errorCode) {
  LogError(L"[GameFixer::OnDownloadError]No need to deal with");
  PostDownloadEnd(taskId, errorCode);
}

void GameFixer::PostDownloadEnd(DWORD taskId, DWORD result) {
  if (!PostToMessageWindow(kMsgDownloadEnd, taskId, static_cast<LPARAM>(result)))
    LogError(L"[E][GameFixer::OnDownloadFileEnd]cannot post the end of task %u (error %lu)",
             static_cast<unsigned>(taskId), GetLastError());
}

void GameFixer::OnProgressChanged(DWORD taskId, DWORD total, DWORD downloaded, DWORD, DWORD, DWORD) {
  LogTrace(L"[GameFixer::OnProgressChanged]nTaskID:%d, downloaded:%d/%d", static_cast<int>(taskId),
           static_cast<int>(downloaded), static_cast<int>(total));
}
void GameFixer::OnProgressVerify(DWORD taskId, DWORD, DWORD, DWORD, DWORD) {
  LogTrace(L"[GameFixer::OnProgressVerify]nTaskID:%d, No need to deal with", static_cast<int>(taskId));
}
void GameFixer::OnProgressFixing(DWORD taskId, DWORD, DWORD, DWORD, DWORD) {
  LogTrace(L"[GameFixer::OnProgressFixing]nTaskID:%d, No need to deal with", static_cast<int>(taskId));
}
void GameFixer::OnProgressUpdating(DWORD taskId, DWORD, DWORD, DWORD, DWORD) {
  LogTrace(L"[GameFixer::OnProgressUpdating]nTaskID:%d, No need to deal with", static_cast<int>(taskId));
}
void GameFixer::OnUpdateSuccess(DWORD) { LogTrace(L"[GameFixer::OnUpdateSuccess]No need to deal with"); }
void GameFixer::OnUpdateFail(DWORD, DWORD) { LogError(L"[GameFixer::OnUpdateFail]No need to deal with"); }

}  // namespace Brisa
