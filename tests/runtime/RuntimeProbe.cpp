// runtime-probe: a small host for the tests, run as a child process in a
// folder of its own.
//   runtime-probe alone  no factory anywhere: logging and intervals must
//                        fail quietly.
//   runtime-probe host   only Brisa.ini beside it: finds BrisaFact.dll there,
//                        uses the factory's own components and the module's
//                        components through the factory, and logs through the
//                        module's log helper.
#include <windows.h>

#include <cstdio>
#include <string>

#include "FactoryLibrary.h"
#include "framework/Component.h"
#include "framework/Log.h"
#include "framework/TimerHelper.h"
#include "interfaces/IBrisaComponentFactory.h"
#include "interfaces/IInterval.h"
#include "interfaces/ILog.h"

namespace {

using namespace Brisa;

int g_failures = 0;

void Check(bool ok, const char* what) {
  printf("%s %s\n", ok ? "ok" : "FAILED", what);
  if (!ok) ++g_failures;
}

bool PumpUntil(bool (*done)(void*), void* context, DWORD timeoutMs) {
  const ULONGLONG deadline = GetTickCount64() + timeoutMs;
  while (!done(context)) {
    if (GetTickCount64() >= deadline) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  }
  return true;
}

class Poller : public TBrisa<Poller>, public TTimerHelper<Poller, 0>, public TLogHelp<Poller, 0> {
 public:
  void OnTick(DWORD) {
    ++ticks;
    if (GetCurrentThreadId() != startThread) ++foreignTicks;
  }
  static bool Ticked(void* self) { return static_cast<Poller*>(self)->ticks >= 2; }
  DWORD startThread = GetCurrentThreadId();
  int ticks = 0, foreignTicks = 0;
};

std::wstring BesideProgram(const std::wstring& name) {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder(path);
  return folder.substr(0, folder.find_last_of(L'\\') + 1) + name;
}

int RunAlone() {
  Poller poller;
  poller.LogTrace(L"[T][probe] nowhere to go");
  poller.LogError(L"[E][probe] nowhere to go %d", 1);
  Check(!poller.StartInterval(10, 1, &Poller::OnTick), "no interval without a factory");
  return g_failures;
}

class Ticks : public IIntervalEvent {
 public:
  int Reserved0() override { return 1; }
  void OnInterval(DWORD value) override { ok = ok && value == 9 && GetCurrentThreadId() == thread; ++count; }
  static bool Enough(void* self) { return static_cast<Ticks*>(self)->count >= 2; }
  DWORD thread = GetCurrentThreadId();
  int count = 0;
  bool ok = true;
};

int RunHost() {
  // As a launcher host does: the registry file names the factory library.
  const std::wstring registry = BesideProgram(L"Brisa.ini");
  wchar_t library[MAX_PATH] = {};
  GetPrivateProfileStringW(L"361", L"DLL", L"", library, MAX_PATH, registry.c_str());
  HMODULE factoryLibrary = LoadLibraryW(BesideProgram(library).c_str());
  Check(factoryLibrary != nullptr, "factory library loaded from the registry file");
  if (factoryLibrary == nullptr) return g_failures;
  IBrisaComponentFactory* factory = FactoryOfLibrary(factoryLibrary);
  Check(factory != nullptr && factory->GetComponentID() == 361, "factory object 361");
  if (factory == nullptr) return g_failures;

  auto* log = static_cast<ILog*>(factory->CreateComponent(ILog::kComponentId, nullptr));
  Check(log != nullptr && log->GetComponentID() == ILog::kComponentId, "factory's log component");
  if (log != nullptr) {
    log->WriteLog(0, 800, L"[probe] written by the host");
    log->Release(FALSE);
  }

  auto* interval = static_cast<IInterval*>(factory->CreateComponent(IInterval::kComponentId, nullptr));
  Check(interval != nullptr && interval->GetComponentID() == IInterval::kComponentId, "factory's interval component");
  if (interval != nullptr) {
    Ticks ticks;
    Check(interval->BeginInterval(10, &ticks, 9, 0, 0) && PumpUntil(&Ticks::Enough, &ticks, 5000) && ticks.ok,
          "interval ticks on the host's thread");
    interval->Release(FALSE);
  }

  for (DWORD id : {1378u, 1374u}) {
    IComponent* component = factory->CreateComponent(id, nullptr);
    const bool served = component != nullptr && component->GetComponentID() == id;
    Check(served, id == 1378 ? "module's message box 1378 through the factory" : "module's update 1374 through the factory");
    if (component != nullptr) component->Release(TRUE);
  }

  // The module's own path to its siblings: the log helper finds the factory
  // already loaded, the interval helper goes through the registry file.
  Poller poller;
  poller.LogTrace(L"[T][probe] through the log helper %d%%", 100);
  printf("thread %lu\n", GetCurrentThreadId());
  Check(poller.StartInterval(10, 3, &Poller::OnTick) && PumpUntil(&Poller::Ticked, &poller, 5000) &&
            poller.foreignTicks == 0,
        "module's interval helper ticks on its thread");
  return g_failures;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring mode = argc > 1 ? argv[1] : L"";
  int failures = 1;
  if (mode == L"alone") failures = RunAlone();
  if (mode == L"host") failures = RunHost();
  fflush(stdout);
  return failures;
}
