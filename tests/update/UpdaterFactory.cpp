// UpdateTestFact.dll: the real factory (BrisaFact.dll beside it) with a
// recording version updater serving component 1014 and a recording interval
// service (component 50) whose ticks the test fires. Every call the update
// component makes to the updater goes into a journal; the test reaches the
// sink the component registered and calls its events itself, on its own
// (the user-interface) thread, as the updater does from that thread's
// message loop. The module is given this library through SetFactoryHandle.
#include <windows.h>

#include <cwchar>
#include <string>

#include "CallJournal.h"
#include "FactoryLibrary.h"
#include "UpdaterControl.h"
#include "core/FactoryObjectBase.h"
#include "interfaces/ICommonVersionUpdater.h"
#include "interfaces/IInterval.h"
#include "interfaces/IUpdateConfigData.h"

using Brisa::ConnectionEntry;
using Brisa::ICommonVersionUpdater;
using Brisa::IComponent;
using Brisa::IEvent;
using Brisa::IInterval;
using Brisa::IVersionUpdaterEvent;
using Brisa::UpdateFailureDetail;

namespace {

// The factory, updater and interval all write here, so one journal shows the order of calls across
// them.
CallJournal g_journal;

// What the next updaters answer, set by the test.
struct UpdaterAnswers {
  // serveUpdater counts when an updater is created; the other answers are read at each call, so a
  // change also reaches an updater already alive.
  bool serveUpdater = true;
  int updateVersion = 1;
  bool preDownload = true;
  bool speedLimit = true;
  std::wstring texts[kUpdaterTextCount];
} g_answers;

// One sink is shared by all updaters. Registering replaces it, and both removal and release clear
// it.
IVersionUpdaterEvent* g_sink = nullptr;
int g_liveUpdaters = 0;
bool g_realInterval = false;
class RecordingInterval;
// The interval begun last, which is the one UpdateFactTick fires.
RecordingInterval* g_interval = nullptr;

Brisa::IBrisaComponentFactory* RealFactory() {
  // The static runs the lookup once, on first use, and keeps its outcome, including a null one;
  // the callers check for that.
  static Brisa::IBrisaComponentFactory* real = []() -> Brisa::IBrisaComponentFactory* {
    wchar_t path[MAX_PATH] = {};
    HMODULE self = nullptr;
    // Looking the module up by the address of this function gives this DLL rather than the program
    // that loaded it. The unchanged reference count means no FreeLibrary is owed.
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&RealFactory), &self);
    GetModuleFileNameW(self, path, MAX_PATH);
    std::wstring library(path);
    // Keeps the folder with its final backslash: C:\t\UpdateTestFact.dll becomes
    // C:\t\BrisaFact.dll.
    library = library.substr(0, library.find_last_of(L'\\') + 1) + L"BrisaFact.dll";
    return FactoryOfLibrary(LoadLibraryW(library.c_str()));
  }();
  return real;
}

void CopyAnswer(UpdaterText which, wchar_t* out, DWORD capacity) {
  if (out == nullptr || capacity == 0) return;
  const std::wstring& text = g_answers.texts[which];
  // A text that does not fit is left out whole, not cut: "1.2" needs a capacity of 4, and with 3
  // the caller's buffer stays as it was.
  if (text.size() < capacity) wmemcpy(out, text.c_str(), text.size() + 1);
}

class RecordingUpdater final : public BrisaFactory::TComponentSlots<ICommonVersionUpdater> {
 public:
  RecordingUpdater() { ++g_liveUpdaters; }

  // IComponent
  void Release(BOOL force) override {
    g_journal.Record(L"Updater.Release");
    // This extra line appears when the sink was not removed before the release, so a comparison of
    // the whole journal shows it.
    if (g_sink != nullptr) g_journal.Record(L"Updater.ReleasedWithSinkRegistered");
    g_sink = nullptr;
    --g_liveUpdaters;
    delete this;
  }
  BOOL IsAutoFree() override { return FALSE; }
  void SetAutoFree(BOOL) override {}

  // IEventProducer
  void AddEventSink(IEvent* sink, DWORD value) override {
    g_journal.Record(L"Updater.AddEventSink value=%lu", value);
    // The cast is unchecked, so the sink passed must really be an IVersionUpdaterEvent.
    g_sink = static_cast<IVersionUpdaterEvent*>(sink);
  }
  int RemoveEventSink(IEvent* sink) override {
    g_journal.Record(L"Updater.RemoveEventSink");
    // Worked out before the sink is cleared. The answer is 1 only for the registered sink, yet a
    // call with another one clears it too.
    const bool registered = sink == g_sink && g_sink != nullptr;
    g_sink = nullptr;
    return registered ? 1 : 0;
  }

  // ICommonVersionUpdater
  int UpdateVersion(DWORD a1, DWORD a2, DWORD a3, DWORD a4, DWORD a5, DWORD a6, DWORD a7, DWORD a8, DWORD a9,
                    DWORD a10, DWORD a11, DWORD a12, DWORD a13, DWORD a14, DWORD a15, DWORD a16, DWORD a17,
                    DWORD a18, DWORD a19) override {
    // The seventh value is a pointer (the caller's failure record): only whether it is set is recorded.
    g_journal.Record(L"Updater.UpdateVersion %lu %lu %lu %lu %lu %lu record=%d %lu %lu %lu %lu %lu %lu %lu %lu %lu %lu %lu %lu",
                     a1, a2, a3, a4, a5, a6, a7 != 0 ? 1 : 0, a8, a9, a10, a11, a12, a13, a14, a15, a16, a17, a18,
                     a19);
    // Nothing is downloaded and no event is raised; the run goes on only as the test calls the
    // sink.
    return g_answers.updateVersion;
  }
  void SetConnectionSettings(const ConnectionEntry* entry) override {
    g_journal.Record(L"Updater.SetConnectionSettings name=%.127s port=%u", entry->szName,
                     static_cast<unsigned>(entry->wPort));
  }
  BOOL Initialize(const wchar_t* gameDirectory, DWORD gameIdLow, DWORD gameIdHigh, DWORD reserved) override {
    g_journal.Record(L"Updater.Initialize dir=%s id=%lu:%lu %lu", gameDirectory, gameIdHigh, gameIdLow, reserved);
    return TRUE;
  }
  // The reserved methods do nothing and leave no journal line, so a call to one would go
  // unnoticed.
  void UpdaterReserved11() override {}
  void Continue() override { g_journal.Record(L"Updater.Continue"); }
  // Unlike the update name and the failure text, this query is not journaled, and neither is
  // GetResultText.
  void GetVersionText(wchar_t* out, DWORD capacity) override { CopyAnswer(kVersionText, out, capacity); }
  void Command14() override { g_journal.Record(L"Updater.Command14"); }
  void UpdaterReserved15() override {}
  void UpdaterReserved16() override {}
  void UpdaterReserved17() override {}
  void UpdaterReserved18() override {}
  void GetUpdateName(wchar_t* out, DWORD capacity) override {
    // Recording the capacity lets a test check the buffer size the component offers.
    g_journal.Record(L"Updater.GetUpdateName capacity=%lu", capacity);
    CopyAnswer(kUpdateName, out, capacity);
  }
  void GetFailureDetail(UpdateFailureDetail* detail) override { g_journal.Record(L"Updater.GetFailureDetail"); }
  // The pointer leads into g_answers and holds only until the result text is set again.
  const wchar_t* GetResultText() override { return g_answers.texts[kResultText].c_str(); }
  void GetFailureText(wchar_t* out, DWORD capacity) override {
    g_journal.Record(L"Updater.GetFailureText capacity=%lu", capacity);
    CopyAnswer(kFailureText, out, capacity);
  }
  void Command23() override { g_journal.Record(L"Updater.Command23"); }
  void SetOrbWorkMode(DWORD mode, DWORD reserved) override {
    g_journal.Record(L"Updater.SetOrbWorkMode %lu %lu", mode, reserved);
  }
  void Command25() override { g_journal.Record(L"Updater.Command25"); }
  void UpdaterReserved26() override {}
  void UpdaterReserved27() override {}
  bool PreDownload(DWORD value) override {
    g_journal.Record(L"Updater.PreDownload %lu", value);
    return g_answers.preDownload;
  }
  bool SetSpeedLimit(DWORD bytesPerSecond) override {
    g_journal.Record(L"Updater.SetSpeedLimit %lu", bytesPerSecond);
    return g_answers.speedLimit;
  }
  void GameIdTransmission(DWORD gameIdLow, DWORD gameIdHigh) override {
    g_journal.Record(L"Updater.GameIdTransmission %lu:%lu", gameIdHigh, gameIdLow);
  }
  void UpdaterReserved31() override {}
  void UpdaterReserved32() override {}
  void UpdaterReserved33() override {}
  void SetExternalContinue(bool externalContinue) override {
    g_journal.Record(L"Updater.SetExternalContinue %d", externalContinue ? 1 : 0);
  }
};

// The interval service (component 50): a recording one whose ticks the test
// fires, unless the test asks for the real one of BrisaFact.dll.
class RecordingInterval final : public BrisaFactory::TComponentSlots<IInterval> {
 public:
  void Release(BOOL force) override {
    g_journal.Record(L"Interval.Release");
    // Another interval may have begun since, and releasing this one must not switch that off.
    if (g_interval == this) g_interval = nullptr;
    delete this;
  }
  BOOL IsAutoFree() override { return FALSE; }
  void SetAutoFree(BOOL) override {}
  BOOL BeginInterval(DWORD period, Brisa::IIntervalEvent* sink, DWORD value, DWORD, DWORD) override {
    // No timer is started: the period is only recorded, and time passes when Tick is called.
    g_journal.Record(L"Interval.BeginInterval %lu value=%lu", period, value);
    m_sink = sink;
    m_value = value;
    g_interval = this;
    return TRUE;
  }
  void EndInterval() override {
    g_journal.Record(L"Interval.EndInterval");
    // Tick uses the null sink as the sign of a stopped interval; g_interval can go on pointing
    // here.
    m_sink = nullptr;
  }
  // One tick; false when the interval is not running.
  bool Tick() {
    if (m_sink == nullptr) return false;
    // The sink may end or release this interval from inside the call, so no member is touched
    // afterwards.
    m_sink->OnInterval(m_value);
    return true;
  }

 private:
  Brisa::IIntervalEvent* m_sink = nullptr;
  DWORD m_value = 0;
};

class UpdaterFactory final : public BrisaFactory::FactoryObjectBase {
 public:
  IComponent* CreateComponent(DWORD componentId, const wchar_t* registryPath) override {
    if (componentId == kComponentId) return this;
    if (componentId == ICommonVersionUpdater::kComponentId) {
      // A refusal is journaled too, so a test can tell it from a request never made.
      g_journal.Record(L"Factory.CreateComponent 1014%s", g_answers.serveUpdater ? L"" : L" refused");
      return g_answers.serveUpdater ? new RecordingUpdater() : nullptr;
    }
    // The flag is read per creation, so switching it leaves existing intervals as they are. With
    // it set, the request falls through to the real factory.
    if (componentId == IInterval::kComponentId && !g_realInterval) return new RecordingInterval();
    if (RealFactory() == nullptr) return nullptr;
    return RealFactory()->CreateComponent(componentId, registryPath);
  }
  void NotifyModuleIdle(HMODULE module) override {
    if (RealFactory() != nullptr) RealFactory()->NotifyModuleIdle(module);
  }
  void RegisterSingleton(DWORD componentId, IComponent* instance) override {
    if (RealFactory() != nullptr) RealFactory()->RegisterSingleton(componentId, instance);
  }
  BOOL ReleaseComponent(IComponent* component) override {
    return RealFactory() != nullptr && RealFactory()->ReleaseComponent(component);
  }
};

}  // namespace

extern "C" {

__declspec(dllexport) IComponent* CreateComponent(DWORD componentId, DWORD) {
  // A function-local static gives one factory for the life of the DLL, built at the first request.
  static UpdaterFactory factory;
  return componentId == 361 ? &factory : factory.CreateComponent(componentId, nullptr);
}

__declspec(dllexport) DWORD UpdateFactJournal(wchar_t* out, DWORD capacity, BOOL clear) {
  return g_journal.CopyOut(out, capacity, clear);
}

__declspec(dllexport) IVersionUpdaterEvent* UpdateFactSink() { return g_sink; }
__declspec(dllexport) int UpdateFactLiveUpdaters() { return g_liveUpdaters; }
__declspec(dllexport) void UpdateFactServeUpdater(BOOL serve) { g_answers.serveUpdater = serve != FALSE; }
__declspec(dllexport) void UpdateFactSetUpdateVersionAnswer(int answer) { g_answers.updateVersion = answer; }
__declspec(dllexport) void UpdateFactSetPreDownloadAnswer(BOOL answer) { g_answers.preDownload = answer != FALSE; }
__declspec(dllexport) void UpdateFactUseRealInterval(BOOL real) { g_realInterval = real != FALSE; }
// One tick of the running recording interval; 0 when none runs.
__declspec(dllexport) BOOL UpdateFactTick() { return g_interval != nullptr && g_interval->Tick() ? TRUE : FALSE; }
__declspec(dllexport) void UpdateFactSetText(int which, const wchar_t* text) {
  // The index comes from another module as a plain int, so it is checked before use;
  // kUpdaterTextCount itself is refused. The text is copied, and null becomes an empty text.
  if (which >= 0 && which < kUpdaterTextCount) g_answers.texts[which] = text != nullptr ? text : L"";
}

}  // extern "C"
