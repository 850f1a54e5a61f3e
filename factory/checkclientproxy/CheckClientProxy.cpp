// Check client proxy (33554456): checks the launcher's client files against a
// check list, checks the repair tool against its hash, and downloads the
// repair tool again. One object lives as long as the library, so the last
// check and a running download outlast the users, who obtain and release the
// proxy around every call.
//
// The repair tool lives in the launcher's folder (this process's executable
// folder) under the file name of its download address. A download goes to
// "<tool>.download", is verified against the hash and only then moved over
// the tool: a tool that fails its hash never replaces anything and is never
// left where the launcher would start it.
#include <windows.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "ClientCheck.h"
#include "HttpClient.h"
#include "core/FactoryLog.h"
#include "core/FactoryObjectBase.h"
#include "core/StandIn.h"
#include "framework/WorkerThread.h"
#include "interfaces/ICheckClientProxy.h"
#include "vexo/IUpdate.h"
#include "util/ScopedHandle.h"

namespace BrisaFactory {
namespace {

constexpr size_t kMaxListBytes = 16 * 1024 * 1024;
constexpr UINT kMessageProgress = WM_APP + 1;  // wParam: run, lParam: percentage
constexpr UINT kMessageDone = WM_APP + 2;      // wParam: run, lParam: 0 or an error code
constexpr wchar_t kWindowClass[] = L"VexoCheckClientProxy";

// Repair tool download failures reported through OnRepairEXEFail.
enum : int {
  kRepairExeNoAddress = 1,   // no download address known (no check ran)
  kRepairExeBadName = 2,     // the address names no plain file name
  kRepairExeHashMismatch = 3,  // the downloaded file does not match the hash
  kRepairExeMoveFailed = 4,  // verified, but it could not be moved into place
  kRepairExeNoWorker = 5,    // the download thread could not be started
  kRepairExeDownloadBase = 100,  // 100 + the HTTP client's error (1001...) or status
};

std::wstring ClientFolder() {
  wchar_t path[MAX_PATH * 2] = {};
  DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH * 2);
  if (length == 0 || length >= MAX_PATH * 2) return std::wstring();
  std::wstring folder(path, length);
  return folder.substr(0, folder.find_last_of(L"\\/"));
}

// The last path part of an address (before any query), or empty when it is
// no plain file name: the name comes from outside and must not point
// anywhere but the launcher's folder.
std::wstring FileNameOfAddress(const std::wstring& address) {
  std::wstring path = address.substr(0, address.find_first_of(L"?#"));
  std::wstring name = path.substr(path.find_last_of(L'/') + 1);
  if (name.empty() || name == L"." || name == L".." || name.find_first_of(L"\\:*?\"<>|%") != std::wstring::npos)
    return std::wstring();
  return name;
}

bool EqualNoCase(const std::wstring& a, const std::wstring& b) { return _wcsicmp(a.c_str(), b.c_str()) == 0; }

// One download, owned by its thread.
struct DownloadJob {
  std::wstring url, hash, target;
  HWND window = nullptr;
  WPARAM run = 0;
};

class CheckClientProxy final : public TLibraryComponent<Brisa::ICheckClientProxy> {
 public:
  void SetUpdateComponent(Brisa::IUpdate* update) override { m_update = update; }

  BOOL StartClientCheck(DWORD repairFlag, const wchar_t* checkListUrl, const wchar_t* checkListHash,
                        const wchar_t* checkExeUrl, const wchar_t* checkExeHash) override {
    m_repairFlag = repairFlag;
    m_exeUrl = checkExeUrl != nullptr ? checkExeUrl : L"";
    m_exeHash = checkExeHash != nullptr ? checkExeHash : L"";
    m_broken.clear();
    if (checkListUrl == nullptr || checkListHash == nullptr) return FALSE;
    std::string list;
    const VexoHttp::DownloadResult fetched =
        VexoHttp::FetchToMemory(checkListUrl, VexoHttp::DownloadLimits(), kMaxListBytes, &list);
    if (fetched.error != VexoHttp::kHttpOk) {
      FactoryLog(kFactoryLogError, L"[CheckClientProxy] check list %s: error %lu", checkListUrl, fetched.error);
      return FALSE;
    }
    if (!EqualNoCase(DataMd5Hex(list), checkListHash)) {
      FactoryLog(kFactoryLogError, L"[CheckClientProxy] check list %s does not match its hash", checkListUrl);
      return FALSE;
    }
    std::vector<std::wstring> broken = FindBrokenClientFiles(ClientFolder(), ReadClientFileList(list));
    for (const std::wstring& name : broken) FactoryLog(kFactoryLogTrace, L"[CheckClientProxy] broken: %s", name.c_str());
    m_broken = std::move(broken);
    return TRUE;
  }

  const wchar_t* GetBrokenFile(DWORD index) override { return index < m_broken.size() ? m_broken[index].c_str() : L""; }

  BOOL IsClientOK() override { return m_broken.empty(); }

  BOOL IsRepairExeOK() override {
    const std::wstring target = RepairExePath();
    if (target.empty() || m_exeHash.empty()) return FALSE;
    return EqualNoCase(FileMd5Hex(target), m_exeHash);
  }

  void DownloadRepairExe() override {
    if (m_downloading) return;  // the running one reports
    const WPARAM run = ++m_run;
    if (!EnsureWindow()) {
      Report(kRepairExeNoWorker);
      return;
    }
    if (m_exeUrl.empty()) {
      PostMessageW(m_window, kMessageDone, run, kRepairExeNoAddress);
      return;
    }
    const std::wstring target = RepairExePath();
    if (target.empty()) {
      PostMessageW(m_window, kMessageDone, run, kRepairExeBadName);
      return;
    }
    auto job = std::make_unique<DownloadJob>();
    job->url = m_exeUrl;
    job->hash = m_exeHash;
    job->target = target;
    job->window = m_window;
    job->run = run;
    // The thread owns its job and keeps this library loaded until it has ended.
    if (!m_downloadThread.Start([job = std::move(job)]() {
          const LPARAM outcome = RunDownload(*job);
          PostMessageW(job->window, kMessageDone, job->run, outcome);
        })) {
      PostMessageW(m_window, kMessageDone, run, kRepairExeNoWorker);
      return;
    }
    m_downloading = true;
  }

 private:
  std::wstring RepairExePath() const {
    const std::wstring name = FileNameOfAddress(m_exeUrl);
    const std::wstring folder = ClientFolder();
    return name.empty() || folder.empty() ? std::wstring() : folder + L"\\" + name;
  }

  static LPARAM RunDownload(const DownloadJob& job) {
    const std::wstring staged = job.target + L".download";
    VexoHttp::DownloadRequest request;
    request.url = job.url;
    request.targetPath = staged;
    int lastPercent = -1;
    request.progress = [&](ULONGLONG received, ULONGLONG total) {
      if (total == 0) return;
      int percent = static_cast<int>(received * 99 / total);  // 100 only once verified and in place
      if (percent != lastPercent) {
        lastPercent = percent;
        PostMessageW(job.window, kMessageProgress, job.run, percent);
      }
    };
    const VexoHttp::DownloadResult result = VexoHttp::Download(request);
    if (result.error != VexoHttp::kHttpOk) {
      FactoryLog(kFactoryLogError, L"[CheckClientProxy] download of %s: error %lu", job.url.c_str(), result.error);
      return kRepairExeDownloadBase + static_cast<LPARAM>(result.error);
    }
    if (job.hash.empty() || !EqualNoCase(FileMd5Hex(staged), job.hash)) {
      FactoryLog(kFactoryLogError, L"[CheckClientProxy] %s does not match its hash; not used", job.url.c_str());
      DeleteFileW(staged.c_str());
      return kRepairExeHashMismatch;
    }
    SetFileAttributesW(job.target.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (!MoveFileExW(staged.c_str(), job.target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
      FactoryLog(kFactoryLogError, L"[CheckClientProxy] cannot move the repair tool to %s: error %lu",
                 job.target.c_str(), GetLastError());
      DeleteFileW(staged.c_str());
      return kRepairExeMoveFailed;
    }
    return 0;
  }

  bool EnsureWindow() {
    if (m_window != nullptr) return true;
    HINSTANCE instance = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&WindowProc), &instance);
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = &WindowProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = kWindowClass;
    RegisterClassW(&windowClass);  // fails harmlessly when already registered
    m_window = CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
    if (m_window == nullptr) {
      FactoryLog(kFactoryLogError, L"[CheckClientProxy] no message window: error %lu", GetLastError());
      return false;
    }
    SetWindowLongPtrW(m_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    return true;
  }

  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<CheckClientProxy*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self != nullptr && (message == kMessageProgress || message == kMessageDone)) {
      if (wParam != self->m_run) return 0;  // a stale run
      if (message == kMessageProgress) {
        if (self->m_update != nullptr) self->m_update->OnRepairEXEProgress(static_cast<WORD>(lParam));
      } else {
        self->m_downloading = false;
        self->Report(static_cast<int>(lParam));
      }
      return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
  }

  void Report(int outcome) {
    if (m_update == nullptr) return;
    if (outcome == 0) {
      m_update->OnDownloadRepairEXESuccess();
    } else {
      m_update->OnRepairEXEFail(outcome);
    }
  }

  Brisa::IUpdate* m_update = nullptr;
  DWORD m_repairFlag = 0;
  std::wstring m_exeUrl, m_exeHash;
  std::vector<std::wstring> m_broken;
  bool m_downloading = false;
  WPARAM m_run = 0;
  HWND m_window = nullptr;
  Brisa::WorkerThread m_downloadThread;
};

// The one instance: its state must outlast every user.
class CheckClientProxyHandle {
 public:
  static Brisa::IComponent* Create(const wchar_t*) {
    static CheckClientProxy proxy;
    return &proxy;
  }
};

const bool g_registered = (RegisterStandIn(Brisa::ICheckClientProxy::kComponentId, &CheckClientProxyHandle::Create), true);

}  // namespace
}  // namespace BrisaFactory
