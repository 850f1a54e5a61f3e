#include "HostTestSupport.h"

ChildResult RunHost(const std::wstring& arguments, const std::wstring& directory) {
  ChildOptions options;
  options.workingDirectory = directory;
  options.inheritInput = false;
  options.timeoutMs = 30000;
  return RunChild(L"\"" + TestProgramDirectory() + L"launcher-host.exe\" " + arguments, options);
}
