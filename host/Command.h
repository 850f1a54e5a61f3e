#pragma once
// Host commands register themselves from their own file:
//   static const HostCommand g_cmd(L"name", L"usage", &Run);
#include <string>
#include <vector>

using HostArgs = std::vector<std::wstring>;
using HostCommandFn = int (*)(const HostArgs& args);

struct HostCommand {
  HostCommand(const wchar_t* name, const wchar_t* usage, HostCommandFn run);
};

// The demo runs these steps in registration order; each returns 0 on success.
struct HostDemoStep {
  HostDemoStep(int order, const wchar_t* name, HostCommandFn run);
};
