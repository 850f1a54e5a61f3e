#include "ToolUsage.h"

#include <windows.h>

#include <cstdio>
#include <vector>

#include "util/CommandLineParser.h"

namespace VexoTool {

bool AskedForUsage() {
  const std::vector<std::wstring> arguments = Brisa::SplitCommandLine(GetCommandLineW(), TRUE);
  return arguments.size() == 2 && (arguments[1] == L"--help" || arguments[1] == L"-h" || arguments[1] == L"/?");
}

int PrintUsage(const wchar_t* usage) {
  fwprintf(stdout, L"%ls", usage);
  fflush(stdout);
  return 0;
}

}  // namespace VexoTool
