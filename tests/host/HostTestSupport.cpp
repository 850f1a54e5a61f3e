#include "HostTestSupport.h"

ChildResult RunHost(const std::wstring& arguments, const std::wstring& directory) {
  ChildOptions options;
  options.workingDirectory = directory;
  options.timeoutMs = 30000;
  return RunHost(arguments, options);
}

ChildResult RunHost(const std::wstring& arguments, ChildOptions options) {
  // The output goes to a file, not a pipe: a helper process that Wine starts
  // for the child's first window (the desktop) would inherit a pipe and hold
  // it open long after the child has ended.
  const TempDirectory outputFolder;
  options.inheritInput = false;
  options.outputFile = outputFolder.Child(L"host-output.txt");
  return RunChild(L"\"" + TestProgramDirectory() + L"launcher-host.exe\" " + arguments, options);
}

bool SendCtrlC(DWORD processId) {
  ChildOptions options;
  options.inheritInput = false;
  options.timeoutMs = 10000;
  return RunChild(L"\"" + TestProgramDirectory() + L"console_break.exe\" " + std::to_wstring(processId), options)
             .exitCode == 0;
}
