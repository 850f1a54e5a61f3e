// The registries behind host/Command.h and host/DemoSummary.h. They live in
// the host library so that command files link into any program that wants them.
#include <vector>

#include "Command.h"
#include "DemoSummary.h"

namespace {

std::vector<std::wstring>& Phrases() {
  static std::vector<std::wstring> phrases;
  return phrases;
}

}  // namespace

std::map<std::wstring, HostCommandEntry>& HostCommands() {
  static std::map<std::wstring, HostCommandEntry> commands;
  return commands;
}

std::map<int, HostDemoStepEntry>& HostDemoSteps() {
  static std::map<int, HostDemoStepEntry> steps;
  return steps;
}

HostCommand::HostCommand(const wchar_t* name, const wchar_t* usage, HostCommandFn run) {
  HostCommands()[name] = {usage, run};
}

HostDemoStep::HostDemoStep(int order, const wchar_t* name, HostCommandFn run) { HostDemoSteps()[order] = {name, run}; }

namespace DemoSummary {

void Add(const std::wstring& phrase) {
  if (!phrase.empty()) Phrases().push_back(phrase);
}

std::wstring Line() {
  std::wstring line = L"demo:";
  for (size_t i = 0; i < Phrases().size(); ++i) line += (i == 0 ? L" " : L"; ") + Phrases()[i];
  return line;
}

size_t Count() { return Phrases().size(); }

std::wstring Since(size_t count) {
  std::wstring joined;
  for (size_t i = count; i < Phrases().size(); ++i) joined += (i == count ? L"" : L"; ") + Phrases()[i];
  return joined;
}

void Clear() { Phrases().clear(); }

}  // namespace DemoSummary
