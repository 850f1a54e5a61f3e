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

// Ten seconds without a first progress call ends the wait early; a check that has shown progress
// gets the full ten minutes.
constexpr DWORD kNoProgressMs = 10000;
constexpr DWORD kCheckTimeoutMs = 600000;

// CPU seconds this process has used so far, all threads, user and kernel.
double ProcessCpuSeconds() {
  FILETIME created, exited, kernel, user;
  if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0;
  auto seconds = [](const FILETIME& t) {
    return ((static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e7;
  };
  return seconds(kernel) + seconds(user);
}

class CheckSink final : public Brisa::IGameFixerEvent {
 public:
  void OnCheckProgress(ULONGLONG, int stage, int value) override {
    m_progressSeen = true;
    if (stage == 1 && value == 100) {
      m_listArrived = Now();
      m_cpuAtList = ProcessCpuSeconds();
    }
  }
  void OnFixProgress(ULONGLONG, int) override {}
  void OnCheckFinished(ULONGLONG, int result, const wchar_t*, int brokenCount, const Brisa::BrokenFilesInfo*,
                       const wchar_t*) override {
    m_finished = Now();
    m_cpuAtEnd = ProcessCpuSeconds();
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
      // The unsigned difference stays right when the tick count wraps: from 0xFFFFFF00 to
      // 0x00000100 is 512 ms.
      const DWORD elapsed = GetTickCount() - start;
      if ((!m_progressSeen && elapsed > kNoProgressMs) || elapsed > kCheckTimeoutMs) return false;
      // Wakes for a message or after 100 ms, so the time limits are tested even when no message
      // comes.
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
      MSG message;
      // The queue is emptied each time: messages already looked at and left there would not wake
      // the next wait.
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
  double m_cpuAtList = 0;
  double m_cpuAtEnd = 0;
  // Starts at -1, as does the broken count, so that a sink which was never called cannot look like
  // a check that ended with 0.
  int m_result = -1;
  int m_broken = -1;
};

// Total size of the files in the folder and its subfolders. A folder that cannot be listed adds 0.
unsigned long long FolderBytes(const std::wstring& folder) {
  unsigned long long total = 0;
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return 0;
  do {
    // Following these two entries would recurse without end.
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
  // Starts the server and blocks until it has printed its first line or closed its output. Any
  // failure just leaves url() empty, which the caller must test.
  explicit ServerProcess(const std::wstring& folder) {
    SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    if (!CreatePipe(&read, &write, &inherit, 0)) return;
    m_output.reset(read);
    Brisa::ScopedHandle writeEnd(write);
    // The pipe was created with both ends inheritable; the child is to get the write end only.
    SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
    wchar_t program[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, program, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return;
    std::wstring host(program);
    // Swaps the file name and keeps the folder, so the server program must lie beside this one.
    host = host.substr(0, host.find_last_of(L'\\') + 1) + L"launcher-host.exe";
    std::wstring commandLine = L"\"" + host + L"\" serve \"" + folder + L"\"";
    STARTUPINFOW startup = {sizeof(startup)};
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = write;
    startup.hStdError = write;
    PROCESS_INFORMATION process = {};
    // CreateProcessW may write into its command line, hence the mutable buffer. Handle inheritance
    // must be on for the child to get the pipe.
    if (!CreateProcessW(host.c_str(), &commandLine[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process))
      return;
    m_process.reset(process.hProcess);
    CloseHandle(process.hThread);
    // While this process held a write end too, a child that died without a line would leave the
    // read below waiting forever.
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
    // Widens character by character, which is right for the ASCII text of a URL.
    m_url.assign(url.begin(), url.end());
  }
  // The server serves until it is stopped, so it is ended here by force.
  ~ServerProcess() {
    if (m_process) TerminateProcess(m_process.get(), 0);
  }
  const std::wstring& url() const { return m_url; }

 private:
  Brisa::ScopedHandle m_process;
  Brisa::ScopedHandle m_output;
  std::wstring m_url;
};

// [GameFixer] HashWorkers of the Brisa.ini beside this program, which the
// fixer reads at every check; restored when the setter goes.
class HashWorkersSetting {
 public:
  HashWorkersSetting() {
    wchar_t program[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, program, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return;
    m_file = program;
    m_file = m_file.substr(0, m_file.find_last_of(L'\\') + 1) + L"Brisa.ini";
    wchar_t value[32] = {};
    GetPrivateProfileStringW(L"GameFixer", L"HashWorkers", L"\x1", value, 32, m_file.c_str());
    m_hadValue = wcscmp(value, L"\x1") != 0;
    m_saved = value;
  }
  ~HashWorkersSetting() { Set(m_hadValue ? m_saved.c_str() : nullptr); }
  // nullptr removes the key: the fixer's default.
  void Set(const wchar_t* value) {
    if (!m_file.empty()) WritePrivateProfileStringW(L"GameFixer", L"HashWorkers", value, m_file.c_str());
  }

 private:
  std::wstring m_file;
  std::wstring m_saved;
  bool m_hadValue = false;
};

// Working set of this process in units of 1,048,576 bytes. The peak is that of the whole process
// life, not of one check.
double WorkingSetMb(bool peak) {
  PROCESS_MEMORY_COUNTERS memory = {sizeof(memory)};
  GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof(memory));
  return (peak ? memory.PeakWorkingSetSize : memory.WorkingSetSize) / 1048576.0;
}

}  // namespace

int RunCheck(const std::wstring& folder) { return RunCheckOf(folder + L"\\game", folder + L"\\lists", L"game.lst", true, "check"); }

// One fixer, its list served by a server process of its own, checked again
// and again: the time and the CPU of each check from the list's arrival to
// OnCheckFinished.
class CheckRunner {
 public:
  CheckRunner(const std::wstring& game, const std::wstring& lists, const std::wstring& listName, bool fullCheck)
      : m_game(game), m_listName(listName), m_fullCheck(fullCheck), m_server(lists) {
    Brisa::IBrisaComponentFactory* factory = Factory();
    auto* md5 = factory == nullptr ? nullptr
                                   : static_cast<Brisa::IMD5Hash*>(
                                         factory->CreateComponent(Brisa::IMD5Hash::kComponentId, nullptr));
    BYTE digest[16];
    if (md5 == nullptr || md5->HashFile(digest, (lists + L"\\" + listName).c_str()) != 0) {
      fprintf(stderr, "fixer_bench: cannot hash the check list\n");
      return;
    }
    md5->Release(FALSE);
    const std::string listMd5 = Hex(digest);
    m_listMd5.assign(listMd5.begin(), listMd5.end());
    if (m_server.url().empty() || !m_module.loaded()) {
      fprintf(stderr, "fixer_bench: no server (launcher-host serve) or no VexoCore.dll\n");
      return;
    }
    m_fixer = m_module.CreateAs<Brisa::IGameFixer>(Brisa::IGameFixer::kComponentId);
    if (m_fixer == nullptr) fprintf(stderr, "fixer_bench: VexoCore.dll gave no GameFixer\n");
  }
  ~CheckRunner() {
    if (m_fixer != nullptr) m_fixer->Release(FALSE);
  }
  bool ready() const { return m_fixer != nullptr; }

  // 0, or the exit status of a check that failed.
  int Run(double* seconds, double* cpuSeconds) {
    CheckSink sink;
    m_fixer->Check(&sink, 1, m_game.c_str(), m_fullCheck, false, (m_server.url() + L"/" + m_listName).c_str(),
                   m_listMd5.c_str(), (m_server.url() + L"/files").c_str());
    if (!sink.Wait() || sink.m_listArrived == 0) {
      fprintf(stderr, "fixer_bench: the fixer's check did not run (no progress or no end)\n");
      return 3;
    }
    if (sink.m_result != 0 || sink.m_broken != 0) {
      fprintf(stderr, "fixer_bench: check ended with %d and %d broken files\n", sink.m_result, sink.m_broken);
      return 1;
    }
    *seconds = sink.m_finished - sink.m_listArrived;
    *cpuSeconds = sink.m_cpuAtEnd - sink.m_cpuAtList;
    return 0;
  }

 private:
  std::wstring m_game;
  std::wstring m_listName;
  bool m_fullCheck;
  ServerProcess m_server;
  CoreModule m_module;
  std::wstring m_listMd5;
  Brisa::IGameFixer* m_fixer = nullptr;
};

int RunCheckOf(const std::wstring& game, const std::wstring& lists, const std::wstring& listName, bool fullCheck,
               const char* prefix) {
  const unsigned long long bytes = FolderBytes(game);
  const double before = WorkingSetMb(false);
  CheckRunner runner(game, lists, listName, fullCheck);
  if (!runner.ready()) return 3;
  double best = 1e30;
  for (int run = 0; run < kRuns; ++run) {
    double seconds = 0, cpu = 0;
    if (int status = runner.Run(&seconds, &cpu)) return status;
    best = std::min(best, seconds);
  }
  const double peak = WorkingSetMb(true);
  printf("%s-seconds: %.3f\n%s-mb-per-s: %.0f\n%s-peak-mb: %.1f\n%s-peak-added-mb: %.1f\n", prefix, best, prefix,
         bytes / best / 1e6, prefix, peak, prefix, peak - before);
  return 0;
}

int RunWorkerPairs(const std::wstring& game, const std::wstring& lists, const std::wstring& listName, size_t files,
                   const char* prefix) {
  HashWorkersSetting setting;
  CheckRunner runner(game, lists, listName, true);
  if (!runner.ready()) return 3;
  double best[2] = {1e30, 1e30};
  double bestCpu[2] = {1e30, 1e30};
  // Alternating pairs, so that a change in the machine's load falls on both.
  for (int run = 0; run < kRuns; ++run) {
    for (int oneWorker = 0; oneWorker < 2; ++oneWorker) {
      setting.Set(oneWorker ? L"1" : nullptr);
      double seconds = 0, cpu = 0;
      if (int status = runner.Run(&seconds, &cpu)) return status;
      best[oneWorker] = std::min(best[oneWorker], seconds);
      bestCpu[oneWorker] = std::min(bestCpu[oneWorker], cpu);
    }
  }
  printf("%s-seconds: %.3f\n%s-one-worker-seconds: %.3f\n", prefix, best[0], prefix, best[1]);
  printf("%s-cpu-per-file-us: %.1f\n%s-cpu-per-file-one-worker-us: %.1f\n", prefix, bestCpu[0] * 1e6 / files,
         prefix, bestCpu[1] * 1e6 / files);
  return 0;
}

}  // namespace FixerBench
