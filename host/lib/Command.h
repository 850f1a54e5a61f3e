#pragma once
// Host commands register themselves from their own file:
//   static const HostCommand g_cmd(L"name", L"usage", &Run);
// Demo steps likewise, with an order number (lower runs first); a step adds
// its phrase for the closing line through DemoSummary (host/DemoSummary.h).
#include <map>
#include <string>
#include <vector>

using HostArgs = std::vector<std::wstring>;
using HostCommandFn = int (*)(const HostArgs& args);

struct HostCommand {
  HostCommand(const wchar_t* name, const wchar_t* usage, HostCommandFn run);
};

// The demo runs these steps in order; each returns 0 on success.
struct HostDemoStep {
  HostDemoStep(int order, const wchar_t* name, HostCommandFn run);
};

struct HostCommandEntry {
  const wchar_t* usage;
  HostCommandFn run;
};
struct HostDemoStepEntry {
  const wchar_t* name;
  HostCommandFn run;
};

// Everything registered so far, by name and by order.
std::map<std::wstring, HostCommandEntry>& HostCommands();
std::map<int, HostDemoStepEntry>& HostDemoSteps();
