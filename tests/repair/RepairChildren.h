#pragma once
// Real child processes for the repair and assistant tests: the test child
// program (RepairTestChild.cpp) copied where a test needs it, and the named
// events that tell it when to go.
#include <windows.h>

#include <string>

#include "util/ScopedHandle.h"

// A pair of named events unique to this process: the child sets "ready" once
// it holds what it was told to hold, and ends when "release" is set.
class ChildSignals {
 public:
  explicit ChildSignals(const wchar_t* tag);
  const std::wstring& readyName() const { return m_readyName; }
  const std::wstring& releaseName() const { return m_releaseName; }
  bool WaitReady(DWORD timeoutMs = 10000) const { return WaitForSingleObject(m_ready.get(), timeoutMs) == WAIT_OBJECT_0; }
  void Release() const { SetEvent(m_release.get()); }

 private:
  std::wstring m_readyName, m_releaseName;
  Brisa::ScopedHandle m_ready, m_release;
};

// A started child; ended (if still running) and closed when the object goes.
class RunningChild {
 public:
  RunningChild() = default;
  RunningChild(RunningChild&&) = default;
  RunningChild& operator=(RunningChild&&) = default;
  ~RunningChild();
  // Starts program (full path) with arguments after its quoted path.
  bool Start(const std::wstring& program, const std::wstring& arguments);
  HANDLE process() const { return m_process.get(); }
  DWORD id() const { return m_id; }
  // The exit code once ended within timeoutMs; 0xFFFFFFFF otherwise.
  DWORD Wait(DWORD timeoutMs = 30000) const;

 private:
  Brisa::ScopedHandle m_process;
  DWORD m_id = 0;
};

// The test child program in the test programs' folder.
std::wstring TestChildPath();
// Copies the test child to path; true on success.
bool CopyTestChild(const std::wstring& path);
// The command lines the copy at path was started with, one per start.
std::wstring StartsOf(const std::wstring& path);
