#include "framework/WorkerThread.h"

namespace Brisa {
struct WorkerThread::ThreadStart {
  std::unique_ptr<Work> work;
  HMODULE module = nullptr;  // pinned until the thread has ended
};

BOOL WorkerThread::StartErased(std::unique_ptr<Work> work) {
  WaitThenLetGo(0);
  auto start = std::make_unique<ThreadStart>();
  start->work = std::move(work);
  // Pins the module that holds ThreadProc; the thread unpins it as its very
  // last act.
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&WorkerThread::ThreadProc),
                     &start->module);
  DWORD threadId = 0;
  HANDLE thread = CreateThread(nullptr, 0, &WorkerThread::ThreadProc, start.get(), 0, &threadId);
  if (thread == nullptr) {
    const DWORD error = GetLastError();
    if (start->module != nullptr) FreeLibrary(start->module);
    start.reset();
    SetLastError(error);
    return FALSE;
  }
  start.release();  // the thread owns it now
  m_hThread.reset(thread);
  m_dwThreadId = threadId;
  return TRUE;
}

BOOL WorkerThread::WaitThenLetGo(DWORD waitMs) {
  if (!m_hThread.valid()) return TRUE;
  const BOOL ended = WaitForSingleObject(m_hThread.get(), waitMs) == WAIT_OBJECT_0 ? TRUE : FALSE;
  m_hThread.reset();
  m_dwThreadId = 0;
  return ended;
}

BOOL WorkerThread::IsRunning() const {
  return m_hThread.valid() && WaitForSingleObject(m_hThread.get(), 0) == WAIT_TIMEOUT ? TRUE : FALSE;
}

DWORD WINAPI WorkerThread::ThreadProc(void* parameter) {
  if (parameter == nullptr) return 0;
  std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(parameter));
  const HMODULE module = start->module;
  DWORD exitCode = 0;
  try {
    start->work->Run();
  } catch (...) {
    exitCode = kWorkerFailedExitCode;
  }
  // The work and its captures go while the module's code is still loaded.
  start.reset();
  if (module != nullptr) FreeLibraryAndExitThread(module, exitCode);
  return exitCode;
}

}  // namespace Brisa
