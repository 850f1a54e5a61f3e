// launcher-host: the reference launcher host. It loads the core module as a
// launcher does and drives its components from the command line.
#include <windows.h>

#include <cstdio>
#include <map>

#include "Command.h"

namespace {

struct Entry {
  const wchar_t* usage;
  HostCommandFn run;
};

std::map<std::wstring, Entry>& Commands() {
  static std::map<std::wstring, Entry> commands;
  return commands;
}

std::map<int, std::pair<const wchar_t*, HostCommandFn>>& DemoSteps() {
  static std::map<int, std::pair<const wchar_t*, HostCommandFn>> steps;
  return steps;
}

int Usage() {
  fwprintf(stderr, L"usage: launcher-host <command> [options]\ncommands:\n");
  fwprintf(stderr, L"  demo\n      runs every demo step\n");
  for (const auto& command : Commands()) fwprintf(stderr, L"  %ls\n", command.second.usage);
  return 2;
}

int RunDemo() {
  int failures = 0;
  for (const auto& step : DemoSteps()) {
    fwprintf(stdout, L"== %ls\n", step.second.first);
    fflush(stdout);
    if (step.second.second({}) != 0) ++failures;
  }
  return failures == 0 ? 0 : 1;
}

}  // namespace

HostCommand::HostCommand(const wchar_t* name, const wchar_t* usage, HostCommandFn run) {
  Commands()[name] = {usage, run};
}

HostDemoStep::HostDemoStep(int order, const wchar_t* name, HostCommandFn run) { DemoSteps()[order] = {name, run}; }

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return Usage();
  const std::wstring name = argv[1];
  if (name == L"demo") return RunDemo();
  auto it = Commands().find(name);
  if (it == Commands().end()) return Usage();
  HostArgs args(argv + 2, argv + argc);
  return it->second.run(args);
}
