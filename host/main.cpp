// launcher-host: the reference launcher host. It loads the core module as a
// launcher does and drives its components from the command line.
#include <windows.h>

#include <cstdio>

#include "Command.h"
#include "DemoSummary.h"

namespace {

void PrintUsage(FILE* out) {
  fwprintf(out, L"usage: launcher-host <command> [options]\ncommands:\n");
  fwprintf(out, L"  demo\n      runs every demo step and ends with a one-line summary\n");
  for (const auto& command : HostCommands()) fwprintf(out, L"  %ls\n", command.second.usage);
  fwprintf(out, L"  help\n      shows this list (also -h, --help)\n");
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
    const int result = step.second.run({});
    if (result != 0) {
      ++failures;
      DemoSummary::Add(std::wstring(step.second.name) + L" FAILED");
    }
    fwprintf(stdout, L"result: %ls\n", result == 0 ? L"passed" : L"FAILED (see the lines above)");
    fflush(stdout);
  }
  fwprintf(stdout, L"\n%ls\n", DemoSummary::Line().c_str());
  fflush(stdout);
  return failures == 0 ? 0 : 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    PrintUsage(stderr);
    return 2;
  }
  const std::wstring name = argv[1];
  if (name == L"help" || name == L"-h" || name == L"--help" || name == L"/?") {
    PrintUsage(stdout);
    return 0;
  }
  if (name == L"demo") return RunDemo();
  auto it = HostCommands().find(name);
  if (it == HostCommands().end()) {
    fwprintf(stderr, L"launcher-host: unknown command \"%ls\" (launcher-host --help lists them)\n", name.c_str());
    return 2;
  }
  HostArgs args(argv + 2, argv + argc);
  return it->second.run(args);
}
