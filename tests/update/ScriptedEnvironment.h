#pragma once
// A scripted system for the update's flows (update/UpdateEnvironment.h): it
// answers as the test sets it up and records what was asked of it.
#include <windows.h>

#include <string>
#include <vector>

#include "update/UpdateEnvironment.h"

namespace UpdateTest {

constexpr wchar_t kLauncher[] = L"C:\\Launcher\\launcher.exe";

class ScriptedEnvironment : public Brisa::UpdateEnvironment {
 public:
  bool assistantRunning = false;
  bool assistantEnds = true;
  BOOL startSucceeds = TRUE;
  std::vector<std::wstring> lookedFor;
  std::vector<DWORD> waits;
  struct Start {
    std::wstring program, commandLine;
  };
  std::vector<Start> starts;
  bool bkgDownloaderRunning = false;
  std::vector<std::wstring> runningAsked;
  std::vector<std::wstring> closed;

  DWORD TickCount() override { return 1000; }
  std::wstring OwnProgramPath() override { return kLauncher; }
  Brisa::ScopedHandle FindProcessByModulePath(const wchar_t* path) override {
    lookedFor.push_back(path);
    // An event stands for the process: only its handle is passed on.
    return assistantRunning ? Brisa::ScopedHandle(CreateEventW(nullptr, TRUE, FALSE, nullptr)) : Brisa::ScopedHandle();
  }
  bool WaitForProcessEnd(HANDLE, DWORD waitMs) override {
    waits.push_back(waitMs);
    return assistantEnds;
  }
  bool IsProgramRunning(const wchar_t* path) override {
    runningAsked.push_back(path);
    return bkgDownloaderRunning;
  }
  void CloseBkgDownloader(const wchar_t* directory) override { closed.push_back(directory); }
  BOOL StartProgram(const wchar_t* programPath, const wchar_t* commandLine, const Brisa::ProcessLaunchOptions&,
                    Brisa::LaunchedProcess*) override {
    starts.push_back({programPath, commandLine});
    return startSucceeds;
  }
};

}  // namespace UpdateTest
