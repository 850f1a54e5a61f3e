// A full check through GameFixer in VexoCore.dll, as a host runs it: the
// check list comes from the local server, the files are tested on the
// fixer's check thread, and the owner's sink is called through the message
// loop of this thread. The time runs from the list's arrival (stage 1, 100)
// to OnCheckFinished.
#include <windows.h>

#include <psapi.h>

#include <algorithm>
#include <cstdio>

#include "CoreModule.h"
#include "FixerBench.h"
#include "util/ScopedHandle.h"
#include "vexo/IGameFixer.h"
#include "interfaces/IMD5Hash.h"
#include "util/TextConvert.h"

namespace FixerBench {
namespace {

constexpr DWORD kNoProgressMs = 10000;
constexpr DWORD kCheckTimeoutMs = 600000;

class CheckSink final : public Brisa::IGameFixerEvent {
 public:
  void OnCheckProgress(ULONGLONG, int stage, int value) override {
    m_progressSeen = true;
    if (stage == 1 && value == 100) m_listArrived = Now();
  }
  void OnFixProgress(ULONGLONG, int) override {}
  void OnCheckFinished(ULONGLONG, int result, const wchar_t*, int brokenCount, const Brisa::BrokenFilesInfo*,
                       const wchar_t*) override {
    m_finished = Now();
    m_result = result;
    m_broken = brokenCount;
    m_done = true;
  }
  void OnFixFinished(ULONGLONG, int, const wchar_t*, const wchar_t*) override {}

  // Runs the message loop until the check ends; false when the fixer never
  // reported progress or did not finish in time.
  bool Wait() {
    const DWORD start = GetTickCount();
    while (!m_done) {
      const DWORD elapsed = GetTickCount() - start;
      if ((!m_progressSeen && elapsed > kNoProgressMs) || elapsed > kCheckTimeoutMs) return false;
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
      MSG message;
      while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
      }
    }
    return true;
  }

  bool m_progressSeen = false;
  bool m_done = false;
  double m_listArrived = 0;
  double m_finished = 0;
  int m_result = -1;
  int m_broken = -1;
};

unsigned long long FolderBytes(const std::wstring& folder) {
  unsigned long long total = 0;
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return 0;
  do {
    if (wcscmp(data.cFileName, L".") == 0 || wcscmp(data.cFileName, L"..") == 0) continue;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
      total += FolderBytes(folder + L"\\" + data.cFileName);
    else
      total += (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  } while (FindNextFileW(find, &data));
  FindClose(find);
  return total;
}

// The project's test server in a process of its own ("launcher-host serve"),
// so that the check's memory figures hold the check alone.
class ServerProcess {
 public:
  explicit ServerProcess(const std::wstring& folder) {
    SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    if (!CreatePipe(&read, &write, &inherit, 0)) return;
    m_output.reset(read);
    Brisa::ScopedHandle writeEnd(write);
    SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
    wchar_t program[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, program, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return;
    std::wstring host(program);
    host = host.substr(0, host.find_last_of(L'\\') + 1) + L"launcher-host.exe";
    std::wstring commandLine = L"\"" + host + L"\" serve \"" + folder + L"\"";
    STARTUPINFOW startup = {sizeof(startup)};
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = write;
    startup.hStdError = write;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(host.c_str(), &commandLine[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process))
      return;
    m_process.reset(process.hProcess);
    CloseHandle(process.hThread);
    writeEnd.reset();
    // "serving <folder> at http://127.0.0.1:<port> (Ctrl+C stops)"
    std::string line;
    char c = 0;
    DWORD got = 0;
    while (line.find('\n') == std::string::npos && ReadFile(m_output.get(), &c, 1, &got, nullptr) && got == 1) line += c;
    const size_t at = line.find("http://");
    if (at == std::string::npos) return;
    const size_t end = line.find(' ', at);
    const std::string url = line.substr(at, end == std::string::npos ? std::string::npos : end - at);
    m_url.assign(url.begin(), url.end());
  }
  ~ServerProcess() {
    if (m_process) TerminateProcess(m_process.get(), 0);
  }
  const std::wstring& url() const { return m_url; }

 private:
  Brisa::ScopedHandle m_process;
  Brisa::ScopedHandle m_output;
  std::wstring m_url;
};

double WorkingSetMb(bool peak) {
  PROCESS_MEMORY_COUNTERS memory = {sizeof(memory)};
  GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof(memory));
  return (peak ? memory.PeakWorkingSetSize : memory.WorkingSetSize) / 1048576.0;
}

}  // namespace

int RunCheck(const std::wstring& folder) { return RunCheckOf(folder + L"\\game", folder + L"\\lists", L"game.lst", true, "check"); }

int RunCheckOf(const std::wstring& game, const std::wstring& lists, const std::wstring& listName, bool fullCheck,
               const char* prefix) {
  Brisa::IBrisaComponentFactory* factory = Factory();
  auto* md5 = factory == nullptr ? nullptr
                                 : static_cast<Brisa::IMD5Hash*>(
                                       factory->CreateComponent(Brisa::IMD5Hash::kComponentId, nullptr));
  BYTE digest[16];
  if (md5 == nullptr || md5->HashFile(digest, (lists + L"\\" + listName).c_str()) != 0) {
    fprintf(stderr, "fixer_bench: cannot hash the check list\n");
    return 1;
  }
  md5->Release(FALSE);
  const std::string listMd5 = Hex(digest);
  const std::wstring listMd5Wide(listMd5.begin(), listMd5.end());

  ServerProcess server(lists);
  CoreModule module;
  if (server.url().empty() || !module.loaded()) {
    fprintf(stderr, "fixer_bench: no server (launcher-host serve) or no VexoCore.dll\n");
    return 1;
  }
  auto* fixer = module.CreateAs<Brisa::IGameFixer>(Brisa::IGameFixer::kComponentId);
  if (fixer == nullptr) {
    fprintf(stderr, "fixer_bench: VexoCore.dll gave no GameFixer\n");
    return 3;
  }
  const unsigned long long bytes = FolderBytes(game);
  const double before = WorkingSetMb(false);
  double best = 1e30;
  int status = 0;
  for (int run = 0; run < kRuns && status == 0; ++run) {
    CheckSink sink;
    fixer->Check(&sink, 1, game.c_str(), fullCheck, false, (server.url() + L"/" + listName).c_str(),
                 listMd5Wide.c_str(), (server.url() + L"/files").c_str());
    if (!sink.Wait() || sink.m_listArrived == 0) {
      fprintf(stderr, "fixer_bench: the fixer's check did not run (no progress or no end)\n");
      status = 3;
    } else if (sink.m_result != 0 || sink.m_broken != 0) {
      fprintf(stderr, "fixer_bench: check ended with %d and %d broken files\n", sink.m_result, sink.m_broken);
      status = 1;
    } else {
      best = std::min(best, sink.m_finished - sink.m_listArrived);
    }
  }
  fixer->Release(FALSE);
  if (status != 0) return status;
  const double peak = WorkingSetMb(true);
  printf("%s-seconds: %.3f\n%s-mb-per-s: %.0f\n%s-peak-mb: %.1f\n%s-peak-added-mb: %.1f\n", prefix, best, prefix,
         bytes / best / 1e6, prefix, peak, prefix, peak - before);
  return 0;
}

}  // namespace FixerBench
