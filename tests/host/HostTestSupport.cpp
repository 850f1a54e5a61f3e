#include "HostTestSupport.h"

ChildResult RunHost(const std::wstring& arguments, const std::wstring& directory) {
  // The output goes to a file, not a pipe: a helper process that Wine starts
  // for the child's first window (the desktop) would inherit a pipe and hold
  // it open long after the child has ended.
  const TempDirectory outputFolder;
  ChildOptions options;
  options.workingDirectory = directory;
  options.inheritInput = false;
  options.timeoutMs = 30000;
  options.outputFile = outputFolder.Child(L"host-output.txt");
  return RunChild(L"\"" + TestProgramDirectory() + L"launcher-host.exe\" " + arguments, options);
}
