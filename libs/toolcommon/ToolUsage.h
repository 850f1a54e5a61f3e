#pragma once
// "--help" for the helper programs: they are started by the launcher with
// options of its own, and a person who runs one by hand asks with --help,
// -h or /? (the only argument) for what it takes.
#include <string>

namespace VexoTool {

// True when the process's command line asks for the usage.
bool AskedForUsage();

// Prints `usage` to standard output; answers 0, the exit code of a usage shown on request.
int PrintUsage(const wchar_t* usage);

}  // namespace VexoTool
