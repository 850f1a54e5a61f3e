#include "versionupdater/UpdateRun.h"

#include <algorithm>
#include <cwchar>
#include <deque>
#include <future>
#include <memory>
#include <map>
#include <vector>

#include "HttpClient.h"
#include "InstallJournal.h"
#include "InstalledVersion.h"
#include "Staging.h"
#include "ManifestTrust.h"
#include "core/FactoryLog.h"
#include "framework/PostedPayload.h"
#include "util/LinkSafety.h"
#include "versionupdater/UpdaterCodes.h"
#include "versionupdater/VersionInstall.h"

namespace BrisaFactory {

// Sets the flag for the whole run and the one for the transfer under way. The mutex is taken
// before notifying so that a waiter which has just tested the flags, but does not sleep yet,
// cannot miss the wake-up.
void RunControl::RequestStop() {
  m_stop.store(true);
  m_transferStop.store(true);
  std::lock_guard<std::mutex> lock(m_mutex);
  m_changed.notify_all();
}

// The go-ahead is kept in a flag, so it also counts when it is given before the run starts to
// wait.
void RunControl::Proceed() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_proceed = true;
  m_changed.notify_all();
}

void RunControl::ContinueRun() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_continue = true;
  m_changed.notify_all();
}

// Sleeps until the flag or a stop is set. A stop wins when both are there, and the flag is cleared
// on the way out, so one go-ahead serves one wait.
bool RunControl::WaitFor(bool& flag) {
  std::unique_lock<std::mutex> lock(m_mutex);
  m_changed.wait(lock, [&] { return flag || m_stop.load(); });
  const bool given = flag && !m_stop.load();
  flag = false;
  return given;
}

bool RunControl::WaitProceed() { return WaitFor(m_proceed); }
bool RunControl::WaitContinue() { return WaitFor(m_continue); }

// wait_for answers its predicate, which is true once a stop was asked for; inverted, true means
// the whole pause went by. A go-ahead also wakes the wait, but the predicate sends it back to
// sleep.
bool RunControl::Pause(DWORD milliseconds) {
  std::unique_lock<std::mutex> lock(m_mutex);
  return !m_changed.wait_for(lock, std::chrono::milliseconds(milliseconds), [&] { return m_stop.load(); });
}

// Gives the next transfer a fresh flag: an abort that was meant for the previous transfer alone is
// forgotten, while a stop of the run that is already set carries over.
std::atomic<bool>* RunControl::BeginTransfer() {
  m_transferStop.store(m_stop.load());
  return &m_transferStop;
}

namespace {

using namespace VexoManifest;

constexpr DWORD kProgressEveryMs = 200;
constexpr DWORD kSpeedWindowMs = 500;
constexpr DWORD kFirstSpeedMs = 100;
constexpr ULONGLONG kFreeSpaceReserve = 1024 * 1024;  // kept free beyond what the run writes
constexpr DWORD kStepDownload = 1;
constexpr DWORD kStepInstall = 2;
constexpr DWORD kLongestPauseMs = 30 * 1000;

// Cuts the text to N - 1 characters so that the terminator fits. N comes from the array itself, so
// a wrong size cannot be passed.
template <size_t N>
void CopyText(wchar_t (&field)[N], const std::wstring& text) {
  const size_t count = std::min(text.size(), N - 1);
  wmemcpy(field, text.c_str(), count);
  field[count] = L'\0';
}

// Stops and local faults are final, because another try would meet them again. Of the 4xx answers
// only 408 and 429, which are temporary, are tried again: 404 ends the file at once, while 503 or
// a broken connection does not.
bool IsRetryable(DWORD error) {
  if (error == VexoHttp::kHttpErrorStopped || error == VexoHttp::kHttpErrorBadAddress ||
      error == VexoHttp::kHttpErrorLocalPath || error == VexoHttp::kHttpErrorWriteFile ||
      error == VexoHttp::kHttpErrorFileExists)
    return false;
  // The server's word on the file: it is not there or not ours to take.
  if (error >= 400 && error < 500) return error == 408 || error == 429;
  return true;
}

// One file the run downloads.
struct PlannedFile {
  // Both pointers lead into the run's manifest, so the manifest must not change once files are
  // planned.
  const Version* version;
  const FileEntry* file;
  const wchar_t* kind;  // second text of the progress records
  bool staged;          // already complete and verified
};

class UpdateRun {
 public:
  UpdateRun(const RunSettings& settings, const std::shared_ptr<RunControl>& control)
      : m_settings(settings), m_control(control) {}

  void Run() {
    if (m_settings.gameDir.empty())
      return Fail(kUpdaterNoGameFolder, std::wstring(), L"no game folder was given to the updater");
    if (m_settings.serverHost.empty() || m_settings.serverPort == 0)
      return Fail(kUpdaterNoServer, std::wstring(), L"no version server was given to the updater");
    if (!RecoverInstall() || !ReadManifest() || !ReadInstalled()) return;

    auto read = NewEvent(UpdaterEvent::Kind::kManifestRead);
    read->updateName = m_manifest.product.empty() ? Newest().key : m_manifest.product + L" " + Newest().key;
    Post(std::move(read));
    if (Stopped()) return;
    if (!m_settings.preDownload) SendConfigData();

    if (m_chain.empty()) {
      return Succeed((m_manifest.product.empty() ? std::wstring(L"The game") : m_manifest.product) + L" " +
                     m_installed + L" is up to date");
    }
    PlanDownloads();
    if (!CheckFreeSpace() || !CheckStagingFolders() || !DownloadAll()) return;
    if (m_settings.preDownload) return Succeed(L"Pre-downloaded " + RunSummary() + MirrorsUsedText());

    auto task = NewEvent(UpdaterEvent::Kind::kTaskRecord);
    task->task.reset(new Brisa::UpdateTaskRecord());
    WriteSummary(task->task->data, sizeof(task->task->data), L"from=" + m_installed + L";to=" + Newest().key +
                                                                  L";versions=" + std::to_wstring(m_chain.size()) +
                                                                  L";files=" + std::to_wstring(InstallFileCount()));
    Post(std::move(task));
    if (!m_control->WaitProceed()) return Stopped(), void();
    if (!InstallAll()) return;

    bool background = false, launcher = false;
    for (const Version* version : m_chain) {
      background = background || !version->backgroundFiles.empty();
      launcher = launcher || !version->launcherFiles.empty();
    }
    if (background) Post(NewEvent(UpdaterEvent::Kind::kNeedBackground));
    const std::wstring text = L"Updated " + RunSummary() + MirrorsUsedText();
    if (launcher) {
      auto self = NewEvent(UpdaterEvent::Kind::kNeedSelfUpdate);
      self->resultText = text + L"; the launcher's own files wait in ClientBack";
      return Post(std::move(self));
    }
    Succeed(text);
  }

 private:
  // --- Events -------------------------------------------------------------

  std::unique_ptr<UpdaterEvent> NewEvent(UpdaterEvent::Kind kind) const {
    auto event = std::make_unique<UpdaterEvent>();
    event->kind = kind;
    // The id lets the receiver tell the events of this run from those of another.
    event->runId = m_settings.runId;
    return event;
  }

  void Post(std::unique_ptr<UpdaterEvent> event) {
    // The run leaves no empty folder of its own behind (a version's backup
    // folder once it is in, a failed version's folder); what is left to
    // resume stays. Done before the end is told: the launcher may exit on it.
    if (event->EndsRun()) RemoveEmptyStagingFolders(m_settings.gameDir);
    if (!Brisa::PostOwnedPayload(m_settings.window, m_settings.message, std::move(event)))
      FactoryLog(kFactoryLogError, L"[VersionUpdater] event not delivered (error %lu)", GetLastError());
  }

  // The size is in bytes: 64 bytes take at most 31 characters. No terminator is written, so the
  // block must already be zero behind the text.
  static void WriteSummary(BYTE* data, size_t size, const std::wstring& text) {
    const size_t chars = std::min(text.size(), size / sizeof(wchar_t) - 1);
    memcpy(data, text.c_str(), chars * sizeof(wchar_t));
  }

  void Succeed(const std::wstring& text) {
    FactoryLog(kFactoryLogTrace, L"[VersionUpdater] %s", text.c_str());
    auto event = NewEvent(UpdaterEvent::Kind::kSuccess);
    event->result.reset(new Brisa::UpdateResultBlock());
    WriteSummary(event->result->data, sizeof(event->result->data), text);
    event->resultText = text;
    Post(std::move(event));
  }

  void Fail(DWORD code, const std::wstring& fileText, const std::wstring& reason,
            std::unique_ptr<Brisa::UpdateFailureDetail> detail = nullptr) {
    FactoryLog(kFactoryLogError, L"[VersionUpdater] failed with %lu: %s", code, reason.c_str());
    auto event = NewEvent(UpdaterEvent::Kind::kFailure);
    event->errorCode = code;
    event->fileText = fileText;
    event->failureText = reason;
    // The chain is empty until the installed version was found on the list; until then the text
    // has no versions to name.
    event->resultText = (m_chain.empty() ? std::wstring(L"Update") : L"Update " + RunSummary()) + L" failed: " + reason;
    event->result.reset(new Brisa::UpdateResultBlock());
    WriteSummary(event->result->data, sizeof(event->result->data), event->resultText);
    // A failure event carries a detail block in every case, an empty one when the caller has none,
    // so the receiver need not test for null.
    event->detail = detail ? std::move(detail) : std::make_unique<Brisa::UpdateFailureDetail>();
    Post(std::move(event));
  }

  // Asking has a side effect: the first call after a stop posts the failure. Several steps ask
  // again while the run unwinds, and m_stopReported keeps them from posting it twice.
  bool Stopped() {
    if (!m_control->StopRequested()) return false;
    if (!m_stopReported) {
      m_stopReported = true;
      Fail(kUpdaterStopped, std::wstring(), L"the update was stopped");
    }
    return true;
  }

  std::unique_ptr<Brisa::UpdateFailureDetail> Detail(const std::wstring& url, const VexoHttp::DownloadResult& result,
                                                      const std::wstring& where, int attempts) const {
    auto detail = std::make_unique<Brisa::UpdateFailureDetail>();
    CopyText(detail->szFailingAddress, url);
    const std::wstring status = result.httpStatus != 0 ? L"HTTP " + std::to_wstring(result.httpStatus) + L", "
                                                       : std::wstring();
    CopyText(detail->szDownloadPart, status + VexoHttp::DescribeError(result.error) + L" (" +
                                         std::to_wstring(result.error) + L")");
    CopyText(detail->szHostPart, CurrentServer().Text());
    CopyText(detail->szWherePart, where);
    detail->nLPart = static_cast<LONG>(result.error);
    detail->nEPart = attempts;
    return detail;
  }

  // An install cut short last time is completed or rolled back before the
  // run looks at anything; one that cannot be undone ends the run.
  bool RecoverInstall() {
    std::wstring report;
    switch (RecoverInterruptedInstall(m_settings.gameDir, &report)) {
      case InstallRecovery::kNone:
        return true;
      case InstallRecovery::kCompleted:
      case InstallRecovery::kRolledBack:
        FactoryLog(kFactoryLogTrace, L"[VersionUpdater] %s", report.c_str());
        return true;
      case InstallRecovery::kFailed:
        break;
    }
    Fail(kUpdaterReplaceFailed, InstallJournalPath(m_settings.gameDir), report);
    return false;
  }

  // --- Reading the version server and the installed game ------------------

  // The entry's own server first, then its mirrors.
  ServerAddress CurrentServer() const {
    if (m_serverIndex == 0) return {m_settings.serverHost, m_settings.serverPort};
    return m_settings.mirrors[m_serverIndex - 1];
  }

  std::wstring Url(const std::wstring& path) const { return L"http://" + CurrentServer().Text() + path; }

  // After a transfer that failed on the server's side (or brought the wrong
  // bytes), the next one goes to the next server, when there is one.
  void NextServerAfter(DWORD error) {
    if (m_settings.mirrors.empty()) return;
    const std::wstring failed = CurrentServer().Text();
    m_serverIndex = (m_serverIndex + 1) % (m_settings.mirrors.size() + 1);
    FactoryLog(kFactoryLogTrace, L"[VersionUpdater] %s failed (%lu); going on from %s", failed.c_str(), error,
               CurrentServer().Text().c_str());
  }

  void NoteServerUsed() {
    if (m_serverIndex != 0 && std::find(m_mirrorsUsed.begin(), m_mirrorsUsed.end(), m_serverIndex) == m_mirrorsUsed.end())
      m_mirrorsUsed.push_back(m_serverIndex);
  }

  // "" when the entry's own server served everything.
  std::wstring MirrorsUsedText() const {
    std::wstring text;
    for (size_t index : m_mirrorsUsed) text += (text.empty() ? L"; from the mirror " : L", ") + m_settings.mirrors[index - 1].Text();
    return text;
  }

  // A small file from the version server (at `path` below it), tried again on
  // transient faults, from the next mirror when there is one; `url` is where
  // it came from, or the last address tried.
  VexoHttp::DownloadResult FetchSmall(const std::wstring& path, size_t maxBytes, std::string& body, int& attempts,
                                      std::wstring& url) {
    VexoHttp::DownloadResult result;
    attempts = 0;
    DWORD pause = m_settings.retry.firstPauseMs;
    for (;;) {
      ++attempts;
      url = Url(path);
      result = VexoHttp::FetchToMemory(url, VexoHttp::DownloadLimits(), maxBytes, &body, m_control->BeginTransfer());
      if (result.error == VexoHttp::kHttpOk || Stopped()) break;
      if (!IsRetryable(result.error) || result.error == VexoHttp::kHttpErrorTooLarge ||
          attempts > static_cast<int>(m_settings.retry.retries))
        break;
      NextServerAfter(result.error);
      if (!m_control->Pause(pause)) break;
      pause *= 2;
    }
    return result;
  }

  bool ReadManifest() {
    TrustSettings trust;
    std::wstring error;
    if (!LoadTrustSettings(m_settings.gameDir, trust, error)) {
      Fail(kUpdaterNotSigned, std::wstring(), L"the launcher's trusted keys cannot be used: " + error);
      return false;
    }
    const std::wstring path = ManifestAddressPath(m_settings.basePath);
    std::wstring url;
    std::string body;
    int attempts = 0;
    VexoHttp::DownloadResult result = FetchSmall(path, kMaxManifestBytes, body, attempts, url);
    if (Stopped()) return false;
    if (result.error == VexoHttp::kHttpOk) NoteServerUsed();
    if (result.error != VexoHttp::kHttpOk) {
      Fail(kUpdaterManifestDownloadFailed, url,
           L"the version list cannot be downloaded: " + std::wstring(VexoHttp::DescribeError(result.error)),
           Detail(url, result, L"manifest", attempts));
      return false;
    }
    std::string signature;
    if (trust.configured) {
      std::wstring signatureUrl;
      result = FetchSmall(path + L".sig", kMaxSignatureFileBytes, signature, attempts, signatureUrl);
      if (Stopped()) return false;
      if (result.error != VexoHttp::kHttpOk && result.error != 404) {
        Fail(kUpdaterManifestDownloadFailed, signatureUrl,
             L"the version list's signature cannot be downloaded: " +
                 std::wstring(VexoHttp::DescribeError(result.error)),
             Detail(signatureUrl, result, L"manifest signature", attempts));
        return false;
      }
      if (result.error != VexoHttp::kHttpOk) signature.clear();  // not there: refused as unsigned below
    } else {
      FactoryLog(kFactoryLogError, L"[VersionUpdater] no trusted key is configured (%s\\config\\%s): the version "
                 L"list is used without a signature check", m_settings.gameDir.c_str(), kTrustedKeysFileName);
    }
    switch (AcceptManifest(body, signature, trust, UtcTimeText(), m_manifest, error)) {
      case ManifestVerdict::kAccepted:
        break;
      case ManifestVerdict::kMalformed:
        Fail(kUpdaterManifestInvalid, std::wstring(), L"the version list is refused: " + error);
        return false;
      case ManifestVerdict::kNotSigned:
        Fail(kUpdaterNotSigned, url, L"the version list is not signed by a trusted key: " + error);
        return false;
      case ManifestVerdict::kRollback:
      case ManifestVerdict::kExpired:
        Fail(kUpdaterStaleManifest, url, L"the version list is refused: " + error);
        return false;
    }
    if (trust.configured && !RecordAcceptedManifest(m_settings.gameDir, m_manifest))
      FactoryLog(kFactoryLogError, L"[VersionUpdater] the accepted version list's date cannot be kept (error %lu)",
                 GetLastError());
    return true;
  }

  bool ReadInstalled() {
    std::wstring error;
    if (!ReadInstalledVersion(m_settings.gameDir, m_installed, error)) {
      Fail(kUpdaterInstalledVersionUnknown, VersionFilePath(m_settings.gameDir), error);
      return false;
    }
    // Fills m_chain with pointers to versions inside m_manifest. An empty chain is no failure; Run
    // takes it as up to date.
    if (!VersionsAfter(m_manifest, m_installed, m_chain)) {
      Fail(kUpdaterInstalledVersionUnknown, VersionFilePath(m_settings.gameDir),
           L"the installed version " + m_installed + L" is not on the version list");
      return false;
    }
    return true;
  }

  // Needs a list with at least one version; call it only after ReadManifest succeeded.
  const Version& Newest() const { return m_manifest.versions.back(); }

  // For a product "Game" that goes from 1.0 to 1.2 in two steps with five files: "Game 1.0 -> 1.2
  // (2 versions, 5 files)". With an empty chain both ends show the installed version.
  std::wstring RunSummary() const {
    std::wstring text = m_manifest.product.empty() ? std::wstring() : m_manifest.product + L" ";
    text += m_installed + L" -> " + (m_chain.empty() ? m_installed : m_chain.back()->key);
    return text + L" (" + std::to_wstring(m_chain.size()) + (m_chain.size() == 1 ? L" version, " : L" versions, ") +
           std::to_wstring(InstallFileCount()) + (InstallFileCount() == 1 ? L" file)" : L" files)");
  }

  size_t InstallFileCount() const {
    size_t count = 0;
    for (const Version* version : m_chain) count += version->DownloadFileCount();
    return count;
  }

  // The newest configuration data of the list (the launcher matches its rows
  // against the installed version itself).
  void SendConfigData() {
    // Walks from the newest version back and stops at the first that has data; when none has, no
    // event is sent.
    for (auto version = m_manifest.versions.rbegin(); version != m_manifest.versions.rend(); ++version) {
      if (!version->config.present) continue;
      auto event = NewEvent(UpdaterEvent::Kind::kConfigData);
      // A copy, because the event may be read after the run and its manifest are gone.
      event->config = std::make_shared<const ConfigData>(version->config);
      Post(std::move(event));
      return;
    }
  }

  // --- Downloading --------------------------------------------------------

  // A game file that a later version of the chain lists again, or removes, is
  // neither downloaded nor put in place in its older form: the versions from
  // the one that lists it to the one that replaces it install as one group
  // (one transaction, mmog_data.xml naming the group's last version), so the
  // game is never left at a version with a file it does not have.
  void GroupChain() {
    std::vector<size_t> replacedUpTo;
    std::vector<Version> newest = NewestFilesOfChain(m_chain, replacedUpTo);
    std::vector<Version> group;
    size_t groupEnd = 0;
    for (size_t i = 0; i < newest.size(); ++i) {
      groupEnd = std::max(groupEnd, replacedUpTo[i]);
      group.push_back(std::move(newest[i]));
      if (groupEnd <= i) m_groups.push_back(std::move(group)), group.clear();
    }
  }

  void PlanDownloads() {
    // Plug-ins of every version first: the launcher may go on with them
    // while the game's own files still arrive.
    GroupChain();
    std::vector<const Version*> versions;
    for (const std::vector<Version>& group : m_groups)
      for (const Version& version : group) versions.push_back(&version);
    for (const Version* version : versions)
      for (const FileEntry& file : version->plugins) m_plugins.push_back({version, &file, L"plug-in", false});
    for (const Version* version : versions) {
      for (const FileEntry& file : version->files) m_files.push_back({version, &file, L"game file", false});
      for (const FileEntry& file : version->launcherFiles)
        m_files.push_back({version, &file, L"launcher file", false});
    }
    for (std::vector<PlannedFile>* list : {&m_plugins, &m_files}) {
      for (PlannedFile& planned : *list) {
        m_totalBytes += planned.file->size;
        // Left by an earlier run or the background downloader.
        planned.staged = IsStagedFileVerified(m_settings.gameDir, planned.version->key, *planned.file,
                                              m_control->BeginTransfer());
        if (planned.staged)
          m_doneBytes += planned.file->size;
        else
          m_requiredBytes += planned.file->size;
      }
    }
  }

  bool CheckFreeSpace() {
    if (Stopped()) return false;
    ULARGE_INTEGER freeToCaller = {};
    const bool known =
        GetDiskFreeSpaceExW(m_settings.gameDir.c_str(), &freeToCaller, nullptr, nullptr) != 0;
    // An unreadable figure counts as too little space: the run fails here rather than halfway
    // through a download.
    if (known && freeToCaller.QuadPart >= m_requiredBytes + kFreeSpaceReserve) return true;
    // Free space is rounded down and the need rounded up, so the text does not contradict itself:
    // 10.5 MiB free against 10.7 MiB needed reads as 10 and 11.
    const std::wstring reason =
        known ? L"the game's drive has " + std::to_wstring(freeToCaller.QuadPart >> 20) + L" MiB free, the update needs " +
                    std::to_wstring((m_requiredBytes + kFreeSpaceReserve + (1 << 20) - 1) >> 20) + L" MiB"
              : L"the free space of the game's drive cannot be read (error " + std::to_wstring(GetLastError()) + L")";
    // The component learns what the run needs from the record's required size.
    if (!m_files.empty() || !m_plugins.empty())
      SendProgress(m_files.empty() ? m_plugins.front() : m_files.front(), 0, 0, true);
    Fail(kUpdaterDiskFull, m_settings.gameDir, reason);
    return false;
  }

  // The staging folders are ours: one that is a link (put there by anyone who
  // can write into the game folder) would carry the downloads elsewhere.
  bool CheckStagingFolders() {
    // The root is tested as well as each version's folder, since a link at either level would
    // divert the files.
    std::vector<std::wstring> folders{StagingRoot(m_settings.gameDir)};
    for (const Version* version : m_chain) folders.push_back(StagedVersionFolder(m_settings.gameDir, version->key));
    for (const std::wstring& folder : folders) {
      if (!Brisa::IsLinkPath(folder)) continue;
      Fail(kUpdaterStagingWriteFailed, folder, folder + L" is a link; the update does not write through it");
      return false;
    }
    return true;
  }

  bool DownloadAll() {
    // Plug-ins are checked at once, not deferred, so kPluginsDone is posted only when all of them
    // are complete and verified.
    for (const PlannedFile& planned : m_plugins)
      if (!DownloadOne(planned)) return false;
    if (!m_plugins.empty() && !m_settings.preDownload) {
      Post(NewEvent(UpdaterEvent::Kind::kPluginsDone));
      if (!m_control->WaitContinue()) return Stopped(), false;
    }
    // After each file the checks that are ready are taken, so a bad file is fetched again early
    // and the queue stays short. The call after the loop waits for the rest, so nothing unverified
    // reaches the install step.
    for (const PlannedFile& planned : m_files)
      if (!DownloadOne(planned, true) || !FinishChecks(false)) return false;
    if (!FinishChecks(true)) return false;
    // Records are sent at most every kProgressEveryMs; the last one always.
    if (!m_files.empty() || !m_plugins.empty())
      SendProgress(m_files.empty() ? m_plugins.back() : m_files.back(), 0, m_speed, true);
    return true;
  }

  std::wstring VersionText(const Version& version) const {
    const std::wstring* from = &m_installed;
    for (const Version* step : m_chain) {
      if (step->key == version.key) break;
      from = &step->key;
    }
    return *from + L"->" + version.key;
  }

  void SendProgress(const PlannedFile& planned, ULONGLONG fileBytes, DWORD speed, bool force) {
    // Every version shows up at least once: the launcher counts the versions
    // it installs from the keys of these records.
    const DWORD now = GetTickCount();
    if (!force && planned.version == m_lastProgressVersion && now - m_lastProgressTick < kProgressEveryMs) return;
    m_lastProgressTick = now;
    m_lastProgressVersion = planned.version;
    auto event = NewEvent(UpdaterEvent::Kind::kProgress);
    event->progress.reset(new Brisa::VersionProgressRecord());
    Brisa::VersionProgressRecord& record = *event->progress;
    CopyText(record.szItemName, planned.file->path);
    CopyText(record.szSecondText, planned.kind);
    CopyText(record.szVersionLabel, planned.version->label);
    CopyText(record.szVersionKey, planned.version->key);
    CopyText(record.szProjectText, m_manifest.product);
    const ULONGLONG done = m_doneBytes + fileBytes;
    record.dwTotalSize = static_cast<DWORD>(std::min<ULONGLONG>(m_totalBytes, MAXDWORD));
    record.ullRequiredSize = m_requiredBytes + kFreeSpaceReserve;
    record.dwSpeed = speed;
    record.ullDownloaded = m_fetchedBytes;
    record.dwTotalProgress = m_totalBytes == 0 ? 100 : static_cast<DWORD>(done * 100 / m_totalBytes);
    record.dwSingleProgress =
        planned.file->size == 0 ? 100 : static_cast<DWORD>(std::min<ULONGLONG>(fileBytes, planned.file->size) * 100 /
                                                           planned.file->size);
    record.dwStep = kStepDownload;
    event->versionText = VersionText(*planned.version);
    Post(std::move(event));
  }

  // Bytes per second over the last half second or more.
  DWORD MeasureSpeed(ULONGLONG totalReceived) {
    const DWORD now = GetTickCount();
    // A tick of zero means that measuring has not begun: the first call only sets the starting
    // point.
    if (m_speedTick == 0) {
      m_speedTick = now;
      m_speedBytes = totalReceived;
      return m_speed;
    }
    const DWORD elapsed = now - m_speedTick;
    // A first figure as soon as there is a little to go on, then one per window.
    if (elapsed >= kSpeedWindowMs || (m_speed == 0 && elapsed >= kFirstSpeedMs)) {
      // 1,500,000 bytes in 500 ms give 3,000,000 per second. The condition above keeps elapsed at
      // 100 or more, so the division is never by zero. Between two windows the last figure is
      // repeated.
      m_speed = static_cast<DWORD>(std::min<ULONGLONG>((totalReceived - m_speedBytes) * 1000 / elapsed, MAXDWORD));
      m_speedTick = now;
      m_speedBytes = totalReceived;
    }
    return m_speed;
  }

  // Takes the results of the checks in order: all of them, or only those
  // that are ready while fewer than kChecksInFlight wait. A file whose content
  // is wrong is fetched again (that being its first failed try).
  bool FinishChecks(bool all) {
    while (!m_checks.empty()) {
      PendingCheck& front = m_checks.front();
      if (!all && m_checks.size() < kChecksInFlight &&
          front.matches.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return true;
      bool matches = false;
      try {
        matches = front.matches.get();
      } catch (...) {
        matches = false;
      }
      const PlannedFile& planned = *front.planned;
      const size_t server = front.server;
      m_checks.pop_front();
      if (matches) continue;
      if (Stopped()) return false;
      // The server that sent the wrong bytes is not asked again first.
      if (server == m_serverIndex) NextServerAfter(VexoHttp::kHttpOk);
      DeleteFileW(StagedFilePath(m_settings.gameDir, planned.version->key, planned.file->path).c_str());
      m_doneBytes -= planned.file->size;
      if (!AttemptsOf(planned).Rejected(planned.file->size)) {
        GiveUp(planned, Url(FileAddressPath(m_settings.basePath, planned.version->key, planned.file->path)),
               VexoHttp::DownloadResult(), true);
        return false;
      }
      if (!m_control->Pause(m_settings.retry.firstPauseMs)) return Stopped(), false;
      if (!DownloadOne(planned, false)) return false;
    }
    return true;
  }

  // deferCheck: the MD5 check of a complete body ends on another thread while
  // the next file downloads; FinishChecks takes its result.
  bool DownloadOne(const PlannedFile& planned, bool deferCheck = false) {
    if (Stopped()) return false;
    const FileEntry& file = *planned.file;
    if (planned.staged) {
      m_doneBytes -= file.size;  // counted when planned; the record below counts it again
      SendProgress(planned, file.size, m_speed, false);
      m_doneBytes += file.size;
      return true;
    }
    const std::wstring staged = StagedFilePath(m_settings.gameDir, planned.version->key, file.path);
    const std::wstring part = PartFilePath(staged);
    if (staged.empty() || part.empty()) {
      Fail(kUpdaterStagingWriteFailed, file.path, file.path + L": the path is too long for the staging folder");
      return false;
    }
    const std::wstring link = ClearStagingLinks(m_settings.gameDir, staged, part);
    if (!link.empty()) {
      Fail(kUpdaterStagingWriteFailed, link, link + L" is a link; the update does not write through it");
      return false;
    }
    if (!CreateParentFolders(staged)) {
      const DWORD error = GetLastError();
      Fail(kUpdaterStagingWriteFailed, staged,
           staged + L": its folder cannot be made (system error " + std::to_wstring(error) + L")");
      return false;
    }
    const std::wstring path = FileAddressPath(m_settings.basePath, planned.version->key, file.path);
    std::wstring url;
    SendProgress(planned, 0, m_speed, false);

    VexoHttp::FileAttempts& attempts = AttemptsOf(planned);
    VexoHttp::DownloadResult result;
    bool verifyFailure = false;
    while (attempts.Start()) {
      url = Url(path);
      VexoHttp::DownloadRequest request;
      request.url = url;
      request.targetPath = staged;
      request.partPath = part;
      request.resume = true;
      request.keepPartOnFailure = true;
      request.maxBytesPerSecond = m_control->MaxBytesPerSecond();
      request.attempts = &attempts;
      std::atomic<bool>* stop = m_control->BeginTransfer();
      request.stop = stop;
      // The digest is taken while the body arrives (a resumed part first).
      auto md5 = std::make_shared<VexoHttp::BodyMd5>();
      request.observer = md5.get();
      // The first report comes when the answer is accepted and counts what
      // the part file already held (or 0 when the server starts over): only
      // what arrives after it was fetched in this run.
      bool answered = false;
      ULONGLONG lastReceived = 0;
      request.progress = [&](ULONGLONG received, ULONGLONG total) {
        // A body longer than the file it should be is not waited for.
        if (total > file.size || received > file.size) m_control->AbortTransfer();
        if (answered && received > lastReceived) m_fetchedBytes += received - lastReceived;
        answered = true;
        lastReceived = received;
        SendProgress(planned, std::min<ULONGLONG>(received, file.size), MeasureSpeed(m_fetchedBytes), false);
      };
      result = VexoHttp::Download(request);
      if (Stopped()) return false;

      bool again = false;
      verifyFailure = false;
      if (result.error == VexoHttp::kHttpOk) {
        NoteServerUsed();
        if (deferCheck && DeferCheck(planned, staged, md5, result.bytes)) return Downloaded(planned);
        if (DownloadMatches(*md5, result.bytes, staged, file, stop)) return Downloaded(planned);
        if (Stopped()) return false;  // the check was cut short; the file may be whole
        // Wrong content: start the file over on the next try.
        DeleteFileW(staged.c_str());
        verifyFailure = true;
        again = attempts.Rejected(result.bytes);
      } else if (result.error == VexoHttp::kHttpErrorStopped) {
        // Ended by the run itself (an oversized body): not worth resuming.
        DeleteFileW(part.c_str());
        verifyFailure = true;
        again = attempts.Rejected(file.size);
      } else if (result.error == VexoHttp::kHttpErrorWriteFile || result.error == VexoHttp::kHttpErrorLocalPath) {
        Fail(kUpdaterStagingWriteFailed, staged, staged + L" cannot be written: " +
                                                     std::wstring(VexoHttp::DescribeError(result.error)));
        return false;
      } else if (!IsRetryable(result.error)) {
        Fail(kUpdaterFileDownloadFailed, url, file.path + L" cannot be downloaded: " + Reason(result),
             Detail(url, result, file.path, attempts.attempts()));
        return false;
      } else {
        again = attempts.Failed(result.bytes);
      }
      if (!again) break;
      // Faults in a row wait longer each time; progress starts the wait afresh.
      const DWORD doublings = std::min<DWORD>(attempts.failuresInRow() - 1, 7);
      const DWORD pause = std::min<DWORD>(m_settings.retry.firstPauseMs << doublings, kLongestPauseMs);
      FactoryLog(kFactoryLogTrace, L"[VersionUpdater] %s: attempt %lu failed (%lu), again in %lu ms", url.c_str(),
                 attempts.attempts(), result.error, pause);
      NextServerAfter(result.error);
      if (!m_control->Pause(pause)) return Stopped(), false;
    }
    GiveUp(planned, url, result, verifyFailure);
    return false;
  }

  bool Downloaded(const PlannedFile& planned) {
    m_doneBytes += planned.file->size;
    SendProgress(planned, 0, m_speed, false);
    return true;
  }

  // The file's attempts are spent: the failure names the last fault and the bound.
  void GiveUp(const PlannedFile& planned, const std::wstring& url, const VexoHttp::DownloadResult& result,
              bool verifyFailure) {
    const VexoHttp::FileAttempts& attempts = AttemptsOf(planned);
    const std::wstring& path = planned.file->path;
    auto detail = Detail(url, result, path, attempts.attempts());
    if (verifyFailure) {
      Fail(kUpdaterVerifyFailed, InstalledFilePath(m_settings.gameDir, path),
           path + L" does not match its size and MD5 after " + std::to_wstring(attempts.attempts()) +
               L" downloads (" + attempts.Reason() + L")",
           std::move(detail));
      return;
    }
    const std::wstring last = result.error != VexoHttp::kHttpOk ? Reason(result) + L"; " : std::wstring();
    Fail(kUpdaterFileDownloadFailed, url, path + L" cannot be downloaded: " + last + attempts.Reason(),
         std::move(detail));
  }

  // One ledger a file for the whole run: a download the deferred check
  // refused goes on counting where the first one ended.
  VexoHttp::FileAttempts& AttemptsOf(const PlannedFile& planned) {
    auto found = m_attempts.find(&planned);
    if (found == m_attempts.end()) {
      if (!m_allowance) m_allowance = std::make_unique<VexoHttp::RunAllowance>(m_plugins.size() + m_files.size(),
                                                                               m_requiredBytes);
      found = m_attempts
                  .emplace(&planned, VexoHttp::FileAttempts(planned.file->size, m_settings.retry.retries + 1,
                                                            m_allowance.get()))
                  .first;
    }
    return found->second;
  }

  // The digest taken on the way finishes on another thread (what the hashing
  // did not keep up with is read back from the page cache) while the next
  // file downloads.
  bool DeferCheck(const PlannedFile& planned, const std::wstring& staged,
                  const std::shared_ptr<VexoHttp::BodyMd5>& digest, ULONGLONG bytes) {
    try {
      const FileEntry entry = *planned.file;
      const std::atomic<bool>* stop = m_control->StopFlag();
      m_checks.push_back({&planned, std::async(std::launch::async, [staged, entry, stop, digest, bytes] {
                            return DownloadMatches(*digest, bytes, staged, entry, stop);
                          }), m_serverIndex});
      return true;
    } catch (...) {
      return false;  // no thread for it: checked here instead
    }
  }

  static std::wstring Reason(const VexoHttp::DownloadResult& result) {
    // Codes from 400 to 599 are the server's own HTTP answers; others are described by the HTTP
    // client.
    if (result.error >= 400 && result.error < 600) return L"the server answered " + std::to_wstring(result.error);
    return VexoHttp::DescribeError(result.error);
  }

  // --- Installing ---------------------------------------------------------

  // `stepDone`: the end of an install step, sent whatever the time since the last record.
  void SendInstallProgress(const Version& version, size_t done, size_t total, const std::wstring& path,
                           bool stepDone = false) {
    // Each version's first file always shows: the launcher counts versions by these keys.
    const DWORD now = GetTickCount();
    if (!stepDone && version.key == m_lastInstallKey && now - m_lastProgressTick < kProgressEveryMs) return;
    m_lastProgressTick = now;
    m_lastInstallKey = version.key;
    auto event = NewEvent(UpdaterEvent::Kind::kProgress);
    event->progress.reset(new Brisa::VersionProgressRecord());
    Brisa::VersionProgressRecord& record = *event->progress;
    CopyText(record.szItemName, path);
    CopyText(record.szSecondText, stepDone ? L"installed" : L"installing");
    CopyText(record.szVersionLabel, version.label);
    CopyText(record.szVersionKey, version.key);
    CopyText(record.szProjectText, m_manifest.product);
    record.dwTotalSize = static_cast<DWORD>(std::min<ULONGLONG>(m_totalBytes, MAXDWORD));
    record.ullDownloaded = m_fetchedBytes;
    record.ullRequiredSize = m_requiredBytes + kFreeSpaceReserve;
    record.dwTotalProgress = total == 0 ? 100 : static_cast<DWORD>(done * 100 / total);
    record.dwSingleProgress = 0;
    record.dwStep = kStepInstall;
    event->versionText = VersionText(version);
    Post(std::move(event));
  }

  bool InstallAll() {
    size_t total = 0, installed = 0;
    for (const std::vector<Version>& group : m_groups)
      for (const Version& version : group) total += version.DownloadFileCount();
    for (const std::vector<Version>& group : m_groups) {
      if (Stopped()) return false;
      InstallFailure failure;
      const bool ok = InstallVersions(m_settings.gameDir, group,
                                      [&](const Version& version, size_t index, size_t, const std::wstring& path) {
                                        SendInstallProgress(version, installed + index, total, path);
                                      },
                                      m_control->StopFlag(), failure);
      if (!ok && failure.code == kUpdaterStopped) return Stopped(), false;
      const std::wstring keys = group.size() == 1 ? L"version " + group.front().key + L" is"
                                                  : L"versions " + group.front().key + L"-" + group.back().key + L" are";
      if (!ok) {
        Fail(failure.code, failure.fileText, keys + L" not installed: " + failure.text);
        return false;
      }
      for (const Version& version : group) installed += version.DownloadFileCount();
      // Every step ends with a record of its own, so the last one shown is
      // the newest version, complete.
      SendInstallProgress(group.back(), installed, total, std::wstring(), true);
      FactoryLog(kFactoryLogTrace, L"[VersionUpdater] %s installed", keys.c_str());
    }
    return true;
  }

  RunSettings m_settings;
  std::shared_ptr<RunControl> m_control;
  Manifest m_manifest;
  std::wstring m_installed;
  std::vector<const Version*> m_chain;
  size_t m_serverIndex = 0;          // 0: the entry's own server, else mirrors[index - 1]
  std::vector<size_t> m_mirrorsUsed;  // server indexes that served something
  std::vector<std::vector<Version>> m_groups;  // the chain as it installs (GroupChain)
  std::vector<PlannedFile> m_plugins;
  std::vector<PlannedFile> m_files;  // game and launcher files
  ULONGLONG m_totalBytes = 0;     // every file the run downloads
  ULONGLONG m_doneBytes = 0;      // of files complete (staged before or now)
  ULONGLONG m_requiredBytes = 0;  // of files still to download
  ULONGLONG m_fetchedBytes = 0;   // received from the server in this run (resumed parts not counted)
  DWORD m_lastProgressTick = 0;
  const Version* m_lastProgressVersion = nullptr;
  std::wstring m_lastInstallKey;
  DWORD m_speedTick = 0;
  ULONGLONG m_speedBytes = 0;
  DWORD m_speed = 0;
  bool m_stopReported = false;

  struct PendingCheck {
    const PlannedFile* planned;
    std::future<bool> matches;
    size_t server;  // m_serverIndex of the transfer
  };
  // Files just written are read back from the page cache, so a few checks at
  // once keep up with a fast download.
  static constexpr size_t kChecksInFlight = 4;
  std::unique_ptr<VexoHttp::RunAllowance> m_allowance;  // made with the first file's attempts
  std::map<const PlannedFile*, VexoHttp::FileAttempts> m_attempts;
  std::deque<PendingCheck> m_checks;  // last member: waited for before the rest goes
};

}  // namespace

// Blocks the calling thread until the run has ended. There is no return value: the outcome arrives
// as an event in the window given in the settings.
void RunUpdate(const RunSettings& settings, const std::shared_ptr<RunControl>& control) {
  UpdateRun run(settings, control);
  run.Run();
}

}  // namespace BrisaFactory
