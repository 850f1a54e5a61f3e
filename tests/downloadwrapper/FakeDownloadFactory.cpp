// A recording component factory for the download wrapper's tests, built as
// dlfake\BrisaFact.dll so that every lookup of the module finds it. It serves
// recording download-configuration (140) and download-engine (148)
// components, a log component (33554448) and an XML configuration service
// (33554449) answering the values a test sets, and journals the calls.
#include <windows.h>

#include <cwchar>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "CallJournal.h"
#include "core/FactoryObjectBase.h"
#include "interfaces/IBrisaComponentFactory.h"
#include "interfaces/IDownloadConfig.h"
#include "interfaces/IDownloadEngine.h"
#include "interfaces/ILog.h"
#include "interfaces/ITXMLConfig.h"

using namespace Brisa;

namespace {

// Test and module meet in this library's global state. A test sets answers and values through the
// exported FakeDownload functions; the module obtains the factory through the exported
// CreateComponent and its components from there. What the module then does ends up in the journal,
// the log text or the last record, which the test copies out through further exports. The log has
// a text of its own, so logging never disturbs a test that compares the journal exactly.
std::mutex g_lock;
std::wstring g_log;
// Empty until the first LoadConfigRecord; each later one replaces the bytes.
std::vector<BYTE> g_lastRecord;
std::map<std::wstring, std::wstring> g_values;  // "file|path" -> text
int g_createTaskAnswer = 0;
bool g_serveEngine = true;
bool g_serveConfig = true;

CallJournal g_journal;

// Gives each recording component its lifetime: Release journals the id taken from the interface
// and then deletes the object, whatever `force` says. Components built on it must therefore come
// from new, and a pointer is dead after one Release.
template <typename I>
class Recorder : public BrisaFactory::TComponentSlots<I> {
 public:
  void Release(BOOL force) override {
    g_journal.Record(L"Release %lu force=%d", I::kComponentId, force);
    delete this;
  }
  BOOL IsAutoFree() override { return FALSE; }
  void SetAutoFree(BOOL autoFree) override {}

 protected:
  // Release deletes through this base class, so the destructor has to be virtual for the derived
  // object to be destroyed properly.
  virtual ~Recorder() = default;
};

class FakeConfig final : public Recorder<IDownloadConfig> {
 public:
  // Copies the bytes, so a test can read them after the caller's record is gone. `record` must not
  // be null, while a null label is journaled as (null).
  int LoadConfigRecord(const DownloadConfigRecord* record, const wchar_t* label) override {
    g_journal.Record(L"LoadConfigRecord label=\"%s\"", label != nullptr ? label : L"(null)");
    std::lock_guard<std::mutex> lock(g_lock);
    const BYTE* bytes = reinterpret_cast<const BYTE*>(record);
    g_lastRecord.assign(bytes, bytes + sizeof(DownloadConfigRecord));
    return 1;
  }
  int GetConfigRecord(DownloadConfigRecord*) override { return 0; }
};

class FakeEngine final : public Recorder<IDownloadEngine> {
 public:
  // Only the address is journaled; the sink is neither kept nor called.
  void AddEventSink(IEvent* sink, DWORD value) override { g_journal.Record(L"AddEventSink %p value=%lu", sink, value); }
  int RemoveEventSink(IEvent* sink) override {
    g_journal.Record(L"RemoveEventSink %p", sink);
    return 1;
  }
  void EngineReserved1() override {}
  int PrepareEngine(const wchar_t* folder) override {
    g_journal.Record(L"PrepareEngine \"%s\"", folder != nullptr ? folder : L"(null)");
    return 1;
  }
  void EngineReserved3() override {}
  // Journals the arguments in order and gives the answer chosen with FakeDownloadSetup, which lets
  // a test play a failing engine with a negative number.
  int CreateTask(DWORD key, DWORD a, int p3, DWORD p4, DWORD p5, DWORD p6, DWORD p7) override {
    g_journal.Record(L"CreateTask %lu %lu %d %lu %lu %lu %lu", key, a, p3, p4, p5, p6, p7);
    return g_createTaskAnswer;
  }
  void EngineReserved5() override {}
  void EngineReserved6() override {}
  void EngineReserved7() override {}
  // Writes the word config instead of an address, so the expected journal line is the same in each
  // run.
  int SetTaskConfig(DWORD key, IDownloadConfig* config) override {
    g_journal.Record(L"SetTaskConfig %lu %s", key, config != nullptr ? L"config" : L"(null)");
    return 1;
  }
};

class FakeXmlConfig final : public Recorder<ITXMLConfig> {
 public:
  void Open(const wchar_t* folder, const char*, DWORD keyLength) override {
    g_journal.Record(L"XMLConfig Open %s keyLength=%lu", folder != nullptr ? folder : L"(null)", keyLength);
  }
  // Numbers cannot be set by a test; the caller gets its own default back.
  int GetInt(const wchar_t*, const wchar_t*, int defaultValue) override { return defaultValue; }
  void XMLConfigReserved10() override {}
  const wchar_t* GetString(const wchar_t* file, const wchar_t* path, const wchar_t* defaultValue) override {
    std::lock_guard<std::mutex> lock(g_lock);
    auto it = g_values.find(std::wstring(file) + L"|" + path);
    // The pointer leads into the map's own string. It survives the adding of other keys, since
    // std::map does not move its entries, but setting the same key again may invalidate it.
    return it == g_values.end() ? defaultValue : it->second.c_str();
  }
};

class FakeLog final : public BrisaFactory::TLibraryComponent<ILog> {
 public:
  // Appends the line as it comes, without a line end of its own; the tests look for the one the
  // module wrote. Any level but error gets the "T ".
  int WriteLog(DWORD, DWORD level, const wchar_t* line) override {
    std::lock_guard<std::mutex> lock(g_lock);
    g_log += level == kLogLevelError ? L"E " : L"T ";
    g_log += line;
    return 1;
  }
};

class RecordingFactory final : public BrisaFactory::FactoryObjectBase {
 public:
  // Log and XML requests are answered without a journal line. Any other id except the factory's
  // own is journaled, and an unknown one counts as refused: "CreateComponent 148 refused" is what
  // a switched-off engine leaves.
  IComponent* CreateComponent(DWORD id, const wchar_t*) override {
    if (id == kComponentId) return this;
    if (id == ILog::kComponentId) return &m_log;
    if (id == ITXMLConfig::kComponentId) return new FakeXmlConfig();
    // The switches are read at each request, so turning a component off does not affect one the
    // module already holds.
    const bool served = (id == IDownloadEngine::kComponentId && g_serveEngine) ||
                        (id == IDownloadConfig::kComponentId && g_serveConfig);
    g_journal.Record(L"CreateComponent %lu%s", id, served ? L"" : L" refused");
    if (!served) return nullptr;
    if (id == IDownloadEngine::kComponentId) return static_cast<IDownloadEngine*>(new FakeEngine());
    return new FakeConfig();
  }
  void NotifyModuleIdle(HMODULE) override { g_journal.Record(L"NotifyModuleIdle"); }
  void RegisterSingleton(DWORD id, IComponent* instance) override {
    g_journal.Record(L"RegisterSingleton %lu %p", id, instance);
  }
  BOOL ReleaseComponent(IComponent*) override { return FALSE; }

 private:
  FakeLog m_log;
};

RecordingFactory g_factory;

// Copies all or nothing and answers the length without the terminator. A text of 5 characters
// needs a capacity of 6; with 5 nothing is written, but 5 is still returned. A caller can thus ask
// with null first and come back with length + 1.
DWORD CopyOut(const std::wstring& text, wchar_t* out, DWORD capacity) {
  const DWORD length = static_cast<DWORD>(text.size());
  if (out != nullptr && capacity > length) wmemcpy(out, text.c_str(), length + 1);
  return length;
}

}  // namespace

extern "C" {

// Hands out only the shared static factory; the components come from its member function of the
// same name.
__declspec(dllexport) IComponent* CreateComponent(DWORD id, DWORD) {
  return id == IBrisaComponentFactory::kComponentId ? &g_factory : nullptr;
}

// The calls recorded so far (emptied when `clear` is set); answers the length.
__declspec(dllexport) DWORD FakeDownloadJournal(wchar_t* out, DWORD capacity, BOOL clear) {
  return g_journal.CopyOut(out, capacity, clear);
}

// The module's log lines, each after "E " (error) or "T " (trace).
__declspec(dllexport) DWORD FakeDownloadLog(wchar_t* out, DWORD capacity) {
  std::lock_guard<std::mutex> lock(g_lock);
  return CopyOut(g_log, out, capacity);
}

// Copies the last record given to LoadConfigRecord; 0 when there was none.
__declspec(dllexport) BOOL FakeDownloadLastRecord(BYTE* out, DWORD size) {
  std::lock_guard<std::mutex> lock(g_lock);
  // The size must match exactly, so a record whose declared size is no longer the one the test
  // expects is reported as missing, not copied in part.
  if (g_lastRecord.empty() || size != g_lastRecord.size()) return FALSE;
  memcpy(out, g_lastRecord.data(), size);
  return TRUE;
}

// A value the XML configuration service answers for file and path.
__declspec(dllexport) void FakeDownloadSetValue(const wchar_t* file, const wchar_t* path, const wchar_t* value) {
  std::lock_guard<std::mutex> lock(g_lock);
  g_values[std::wstring(file) + L"|" + path] = value;
}

// Sets all three at once. The test helper defaults both switches to true, so Setup(5) after
// Setup(0, true, false) serves configurations again.
__declspec(dllexport) void FakeDownloadSetup(int createTaskAnswer, BOOL serveEngine, BOOL serveConfig) {
  std::lock_guard<std::mutex> lock(g_lock);
  g_createTaskAnswer = createTaskAnswer;
  g_serveEngine = serveEngine != FALSE;
  g_serveConfig = serveConfig != FALSE;
}

}  // extern "C"
