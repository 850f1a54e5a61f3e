// launcher-host: the reference launcher host. It loads the core module as a
// launcher does and drives its components from the command line.
#include <windows.h>

#include <cstdio>

#include "Command.h"
#include "CoreModule.h"
#include "DemoSummary.h"

namespace {

// Where the log component writes this process's lines: "[Log] Folder" of the
// registry file beside the host (default "log"), "<program>_<process id>.log".
std::wstring ThisProcessLogPath() {
  const std::wstring directory = HostDirectory();
  wchar_t folder[MAX_PATH] = {};
  GetPrivateProfileStringW(L"Log", L"Folder", L"log", folder, MAX_PATH, (directory + L"Brisa.ini").c_str());
  std::wstring path = folder[0] != L'\0' ? folder : L"log";
  const bool absolute = path.size() > 1 && (path[1] == L':' || (path[0] == L'\\' && path[1] == L'\\'));
  if (!absolute) path = directory + path;
  return path + L"\\launcher-host_" + std::to_wstring(GetCurrentProcessId()) + L".log";
}

// "1.2.3.4" from a binary's version resource; empty when it has none.
std::wstring FileVersionOf(const std::wstring& path) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
  if (size == 0) return std::wstring();
  std::wstring info(size / sizeof(wchar_t) + 1, L'\0');
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  if (!GetFileVersionInfoW(path.c_str(), 0, size, &info[0]) ||
      !VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) || length < sizeof(*fixed))
    return std::wstring();
  return std::to_wstring(HIWORD(fixed->dwFileVersionMS)) + L"." + std::to_wstring(LOWORD(fixed->dwFileVersionMS)) +
         L"." + std::to_wstring(HIWORD(fixed->dwFileVersionLS)) + L"." + std::to_wstring(LOWORD(fixed->dwFileVersionLS));
}

// This host's version, and the module's beside it: a launcher ships both.
int PrintVersion() {
  const std::wstring module = FileVersionOf(HostDirectory() + Brisa::kModuleFileName);
  fwprintf(stdout, L"launcher-host %ls\n%ls %ls\n", VEXO_VERSION_TEXT, Brisa::kModuleFileName,
           module.empty() ? L"(not found, or without a version resource)" : module.c_str());
  return 0;
}

constexpr wchar_t kDemoUsage[] = L"demo\n      runs every demo step and ends with a one-line summary";

void PrintUsage(FILE* out) {
  fwprintf(out, L"usage: launcher-host <command> [options]\ncommands:\n");
  fwprintf(out, L"  %ls\n", kDemoUsage);
  for (const auto& command : HostCommands()) fwprintf(out, L"  %ls\n", command.second.usage);
  fwprintf(out, L"  help\n      shows this list (also -h, --help)\n");
  fwprintf(out, L"  --version\n      prints this host's version and the module's beside it\n");
}

// Each step gets a heading and a result line; the closing line gathers the
// phrases the steps added.
int RunDemo() {
  DemoSummary::Clear();
  const size_t count = HostDemoSteps().size();
  size_t number = 0;
  int failures = 0;
  for (const auto& step : HostDemoSteps()) {
    fwprintf(stdout, L"\n== Step %u of %u: %ls\n", static_cast<unsigned>(++number), static_cast<unsigned>(count),
             step.second.name);
    fflush(stdout);
    const size_t phrasesBefore = DemoSummary::Count();
    const int result = step.second.run({});
    const std::wstring said = DemoSummary::Since(phrasesBefore);
    if (result != 0) {
      ++failures;
      DemoSummary::Add(std::wstring(step.second.name) + L" FAILED");
      fwprintf(stdout, L"result: FAILED (the lines above say why)\n");
    } else {
      fwprintf(stdout, L"result: passed%ls%ls\n", said.empty() ? L"" : L": ", said.c_str());
    }
    fflush(stdout);
  }
  fwprintf(stdout, L"\n%ls\n", DemoSummary::Line().c_str());
  fwprintf(stdout, L"logs: the module's log of this run is %ls\n", ThisProcessLogPath().c_str());
  fflush(stdout);
  return failures == 0 ? 0 : 1;
}

void PrintDemoUsage() {
  fwprintf(stdout, L"usage: launcher-host %ls\nsteps:\n", kDemoUsage);
  size_t number = 0;
  for (const auto& step : HostDemoSteps())
    fwprintf(stdout, L"  %u. %ls\n", static_cast<unsigned>(++number), step.second.name);
}

bool IsHelpOption(const std::wstring& argument) { return argument == L"--help" || argument == L"-h"; }

}  // namespace

int wmain(int argc, wchar_t** argv) {
  // Output and errors are one stream in the order they happen, also when
  // both go to one file or pipe (unbuffered: nothing waits in a buffer).
  setvbuf(stdout, nullptr, _IONBF, 0);
  setvbuf(stderr, nullptr, _IONBF, 0);
  if (argc < 2) {
    PrintUsage(stderr);
    return 2;
  }
  const std::wstring name = argv[1];
  if (name == L"help" || name == L"-h" || name == L"--help" || name == L"/?") {
    PrintUsage(stdout);
    return 0;
  }
  if (name == L"--version") return PrintVersion();
  if (name == L"demo") {
    if (argc == 3 && IsHelpOption(argv[2])) {
      PrintDemoUsage();
      return 0;
    }
    if (argc > 2) {
      fwprintf(stderr, L"launcher-host demo: takes no options (launcher-host demo --help)\n");
      return 2;
    }
    return RunDemo();
  }
  auto it = HostCommands().find(name);
  if (it == HostCommands().end()) {
    fwprintf(stderr, L"launcher-host: unknown command \"%ls\" (launcher-host --help lists them)\n", name.c_str());
    return 2;
  }
  HostArgs args(argv + 2, argv + argc);
  if (args.size() == 1 && IsHelpOption(args[0])) {
    fwprintf(stdout, L"usage: launcher-host %ls\n", it->second.usage);
    return 0;
  }
  return it->second.run(args);
}
