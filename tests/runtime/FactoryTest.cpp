// The stand-in factory BrisaFact.dll loaded as a host loads it: its own
// object, the components of libraries named in a registry file, and its log
// and interval components.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "CoreModule.h"
#include "MessagePump.h"
#include "TestFiles.h"
#include "interfaces/IBrisaComponentFactory.h"
#include "interfaces/IInterval.h"
#include "interfaces/ILog.h"

namespace {

using namespace Brisa;

// Casts each character to one byte, so the text has to be ASCII; the registry files below are
// built from paths that pass through here.
std::string Narrow(const std::wstring& text) {
  std::string out;
  for (wchar_t c : text) out += static_cast<char>(c);
  return out;
}

// Splits at line feeds and drops one carriage return from the end of each line, so CRLF and LF
// files compare alike. A final line break adds no empty line: "a\r\nb\r\n" gives "a" and "b".
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

class Factory : public ::testing::Test {
 protected:
  // A failed assertion here makes gtest skip the test body but still run TearDown, which is why
  // TearDown checks the handle for null.
  void SetUp() override {
    m_library = LoadLibraryW((HostDirectory() + L"BrisaFact.dll").c_str());
    ASSERT_NE(m_library, nullptr);
    // The step through void* keeps compilers from warning about a cast between unrelated function
    // pointer types.
    m_export = reinterpret_cast<CreateComponentExport>(
        reinterpret_cast<void*>(GetProcAddress(m_library, "CreateComponent")));
    ASSERT_NE(m_export, nullptr);
    factory = static_cast<IBrisaComponentFactory*>(m_export(IBrisaComponentFactory::kComponentId, 0));
    ASSERT_NE(factory, nullptr);
  }
  void TearDown() override {
    // Components have to be released by the case before this point, since their code lives in the
    // library. The member temp is destroyed with the fixture, after TearDown, so its folder is
    // deleted once this library reference is gone.
    if (m_library != nullptr) FreeLibrary(m_library);
  }
  // A registry file in the case's folder.
  std::wstring Registry(const std::string& text, const std::wstring& name = L"Brisa.ini") {
    // The name may hold a subfolder, as in "sub\target.ini"; the case that uses one creates the
    // folder first. EXPECT is used below because gtest's ASSERT macros cannot return from a
    // function that has a result.
    const std::wstring path = temp / name;
    EXPECT_TRUE(WriteFileBytes(path, text));
    return path;
  }
  template <typename I>
  I* Create(DWORD id, const std::wstring& registry) {
    // An empty registry name is passed on as null. The cast is unchecked, so the id must belong to
    // a component of type I; a null answer stays null and is left for the case to judge.
    return static_cast<I*>(factory->CreateComponent(id, registry.empty() ? nullptr : registry.c_str()));
  }

  TempDirectory temp;
  IBrisaComponentFactory* factory = nullptr;
  CreateComponentExport m_export = nullptr;
  HMODULE m_library = nullptr;
};

TEST_F(Factory, ExportAnswersTheFactoryObjectForItsOwnId) {
  EXPECT_EQ(factory->GetComponentID(), 361u);
  // Compares addresses, not ids: both this request, made without a registry file, and a second
  // call of the export must lead to the object SetUp received.
  EXPECT_EQ(factory->CreateComponent(361, nullptr), factory);
  EXPECT_EQ(m_export(361, 0), factory) << "one factory object per process";
  EXPECT_EQ(factory->ReleaseComponent(factory), FALSE) << "the caller releases its components";
}

TEST_F(Factory, ServesModuleComponentsNamedInTheRegistryFile) {
  const std::string bin = Narrow(HostDirectory());
  // Puts a copy beside the registry file, because the entry for 1374 gives a bare file name that
  // is to be resolved against that file's folder.
  ASSERT_TRUE(CopyFileW((HostDirectory() + L"VexoCore.dll").c_str(), (temp / L"VexoCore.dll").c_str(), FALSE));
  const std::wstring registry = Registry(
      "[1378]\r\nDLL=" + bin + "VexoCore.dll\r\n"   // absolute
      "[1374]\r\nDLL=  VexoCore.dll\t\r\n"          // beside the registry file, blanks trimmed
      "[777]\r\nDLL=missing.dll\r\n"
      "[778]\r\nDLL=" + bin + "BrisaFact.dll\r\n");  // the factory itself
  struct Case {
    DWORD id;
    bool served;
  };
  // Id 4242 has no section at all, while 777 and 778 have one that cannot be served. The three
  // must end alike, in a null answer.
  for (const Case& c : {Case{1378, true}, Case{1374, true}, Case{777, false}, Case{778, false}, Case{4242, false}}) {
    IComponent* component = Create<IComponent>(c.id, registry);
    ASSERT_EQ(component != nullptr, c.served) << c.id;
    if (component == nullptr) continue;
    EXPECT_EQ(component->GetComponentID(), c.id);
    // In these tests components from VexoCore.dll are released with TRUE, the factory's own log
    // and interval components with FALSE.
    component->Release(TRUE);
  }
}

TEST_F(Factory, FollowsRedirectionsOfTheRegistryFile) {
  const std::string module = Narrow(HostDirectory()) + "VexoCore.dll";
  // The folder must exist before target.ini is written into it.
  CreateDirectoryW((temp / L"sub").c_str(), nullptr);
  Registry("[1378]\r\nDLL=" + module + "\r\n", L"sub\\target.ini");
  Registry("[Redirect]\r\nPath=sub\\target.ini\r\n", L"relative.ini");
  Registry("[Redirect]\r\nPath=" + Narrow(temp / L"relative.ini") + "\r\n", L"absolute.ini");
  // Neither starting file has a section for 1378, so a component proves that the redirection was
  // followed. From relative.ini it takes one hop, from absolute.ini two, the second of them by a
  // relative path.
  for (const wchar_t* name : {L"relative.ini", L"absolute.ini"}) {
    IComponent* component = Create<IComponent>(1378, temp / name);
    ASSERT_NE(component, nullptr) << Narrow(name);
    component->Release(TRUE);
  }
  // A loop of absolute redirections is cut and the request answered.
  Registry("[Redirect]\r\nPath=" + Narrow(temp / L"b.ini") + "\r\n[1378]\r\nDLL=" + module + "\r\n", L"a.ini");
  Registry("[Redirect]\r\nPath=" + Narrow(temp / L"a.ini") + "\r\n[1378]\r\nDLL=" + module + "\r\n", L"b.ini");
  // Both files of the loop name the component, so this passes whichever file the search stops at;
  // the next test pins down which one it is.
  IComponent* looped = Create<IComponent>(1378, temp / L"a.ini");
  ASSERT_NE(looped, nullptr);
  looped->Release(TRUE);
}

// The factory finds the registry file by the module's own rule: the same
// number of hops, and a loop cut at the same file.
TEST_F(Factory, RedirectionsEndWhereTheModulesRuleEnds) {
  const std::string module = Narrow(HostDirectory()) + "VexoCore.dll";
  constexpr int kChain = 12;  // beyond a shorter limit, within the module's
  // Writes chain0.ini to chain11.ini, each pointing to the next: i = 0 links chain0 to chain1 and
  // i = 11 links chain11 to chain12. That is twelve hops, and only chain12.ini names the module.
  for (int i = 0; i < kChain; ++i) {
    const std::wstring next = temp / (L"chain" + std::to_wstring(i + 1) + L".ini");
    Registry("[Redirect]\r\nPath=" + Narrow(next) + "\r\n", L"chain" + std::to_wstring(i) + L".ini");
  }
  Registry("[1378]\r\nDLL=" + module + "\r\n", L"chain" + std::to_wstring(kChain) + L".ini");
  IComponent* chained = Create<IComponent>(1378, temp / L"chain0.ini");
  ASSERT_NE(chained, nullptr);
  chained->Release(TRUE);

  // loop-a -> loop-b -> loop-a: cut at loop-b, the first file that leads back.
  Registry("[Redirect]\r\nPath=" + Narrow(temp / L"loop-b.ini") + "\r\n", L"loop-a.ini");
  Registry("[Redirect]\r\nPath=" + Narrow(temp / L"loop-a.ini") + "\r\n[1378]\r\nDLL=" + module + "\r\n",
           L"loop-b.ini");
  // Only loop-b.ini has the section for 1378, so a search that stopped at loop-a.ini would answer
  // null.
  IComponent* looped = Create<IComponent>(1378, temp / L"loop-a.ini");
  ASSERT_NE(looped, nullptr);
  looped->Release(TRUE);
}

// The log stand-in, with its files in the case's folder. The factory keeps
// one file object per path for the process's life, so settings that differ
// use folders of their own.
class FactoryLog : public Factory {
 protected:
  // Writes a registry file named after the folder, "logs.ini" for "logs", and asks for the log
  // through it. The settings are appended inside the [Log] section, so they must be keys of that
  // section, each with its line break. No test creates the log folder; that is left to the
  // component.
  ILog* CreateLog(const std::string& settings, const std::wstring& folder = L"logs") {
    const std::wstring registry =
        Registry("[Log]\r\nFolder=" + Narrow(temp / folder) + "\r\n" + settings, folder + L".ini");
    ILog* log = Create<ILog>(ILog::kComponentId, registry);
    EXPECT_NE(log, nullptr);
    return log;
  }
  // The process id is part of the name, so this works only for files written by the test process
  // itself. The suffix ".1.log" selects the older file left by a rotation.
  std::wstring LogPath(const std::wstring& folder = L"logs", const wchar_t* suffix = L".log") {
    return temp / (folder + L"\\runtime_factory_tests_" + std::to_wstring(GetCurrentProcessId()) + suffix);
  }
  std::vector<std::string> LogLines(const std::wstring& folder = L"logs", const wchar_t* suffix = L".log") {
    return SplitLines(ReadFileBytes(LogPath(folder, suffix)));
  }
};

// "2026-12-22 17:20:01.123 TRACE text" -> "TRACE text"
std::string WithoutTime(const std::string& line) { return line.size() > 24 ? line.substr(24) : line; }

// Five lines go in and four come out, as level 900 lies above the default threshold. The first two
// texts end in a line break and the next two do not, yet each must fill exactly one line of the
// file.
TEST_F(FactoryLog, WritesNamedLevelsToTheProcessFile) {
  ILog* log = CreateLog("");
  EXPECT_EQ(log->GetComponentID(), ILog::kComponentId);
  log->WriteLog(0, 300, L"[P1][T2][E] failed\n");
  log->WriteLog(0, 800, L"[P1][T2][T] \u4e0b\u8f7d\u5b8c\u6210\n");  // written in UTF-8
  log->WriteLog(0, 400, L"third");
  log->WriteLog(0, 100, L"fourth");
  log->WriteLog(0, 900, L"above the default threshold");
  // Read while the component is still held: a written line must reach the file without waiting for
  // Release, and the file must be open to other readers.
  const std::vector<std::string> lines = LogLines();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(WithoutTime(lines[0]), "ERROR [P1][T2][E] failed");
  EXPECT_EQ(WithoutTime(lines[1]), "TRACE [P1][T2][T] \xe4\xb8\x8b\xe8\xbd\xbd\xe5\xae\x8c\xe6\x88\x90");
  EXPECT_EQ(WithoutTime(lines[2]), "WARN third");
  EXPECT_EQ(WithoutTime(lines[3]), "FATAL fourth");
  // In "2026-12-22 17:20:01.123" position 4 holds the first dash and position 13 the first colon,
  // which checks the form of the stamp without depending on the clock.
  EXPECT_EQ(lines[0][4], '-');
  EXPECT_EQ(lines[0][13], ':');
  log->Release(FALSE);
}

// A higher number is a less urgent level: with the threshold at 300 the line of level 300 stays
// and that of 800 goes. A name and its number must act alike, names count in either case, and an
// unknown or absent setting falls back to a default that keeps 800.
TEST_F(FactoryLog, ThresholdDropsLinesAboveIt) {
  struct Case {
    const char* setting;
    const wchar_t* folder;
    bool traceKept;
  };
  for (const Case& c : {Case{"Level=ERROR", L"named", false}, Case{"Level=300", L"numbered", false},
                        Case{"Level=trace", L"all", true}, Case{"Level=nonsense", L"fallback", true},
                        Case{"", L"unset", true}}) {
    ILog* log = CreateLog(std::string(c.setting) + "\r\n", c.folder);
    log->WriteLog(0, 300, L"error line");
    log->WriteLog(0, 800, L"trace line");
    log->Release(FALSE);
    const std::vector<std::string> lines = LogLines(c.folder);
    ASSERT_EQ(lines.size(), c.traceKept ? 2u : 1u) << c.setting;
    EXPECT_EQ(WithoutTime(lines[0]), "ERROR error line");
  }
}

TEST_F(FactoryLog, FilePassingItsBoundIsRotatedOnce) {
  ILog* log = CreateLog("MaxBytes=2000\r\n");
  constexpr int kLines = 60;  // about 100 bytes each: three files' worth
  for (int i = 0; i < kLines; ++i) {
    wchar_t line[128];
    _snwprintf(line, 127, L"line %03d %s", i, std::wstring(60, L'x').c_str());
    // _snwprintf writes no terminator when the text fills the given count, so the last place is
    // set by hand.
    line[127] = L'\0';
    log->WriteLog(0, 800, line);
  }
  log->Release(FALSE);
  const std::vector<std::string> current = LogLines(), rotated = LogLines(L"logs", L".1.log");
  EXPECT_LE(ReadFileBytes(LogPath()).size(), 2000u);
  EXPECT_LE(ReadFileBytes(LogPath(L"logs", L".1.log")).size(), 2000u);
  ASSERT_FALSE(current.empty());
  ASSERT_FALSE(rotated.empty());
  // The newest lines, in order, across the rotated and the current file.
  std::vector<std::string> kept(rotated);
  // The older file goes first, so the joined list should run from the oldest kept line to the
  // newest.
  kept.insert(kept.end(), current.begin(), current.end());
  EXPECT_EQ(WithoutTime(kept.back()).substr(0, 14), "TRACE line 059");
  // The three-digit numbers make text order equal number order, as "009" sorts before "010". The
  // strict comparison also catches a line that was written twice.
  for (size_t i = 1; i < kept.size(); ++i) EXPECT_LT(WithoutTime(kept[i - 1]), WithoutTime(kept[i]));
  EXPECT_LT(kept.size(), static_cast<size_t>(kLines)) << "only one older file is kept";
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW((temp / L"logs\\*.log").c_str(), &found);
  int files = 0;
  if (search != INVALID_HANDLE_VALUE) {
    // FindFirstFileW has already delivered the first match, so it is counted before the next one
    // is asked for.
    do ++files;
    while (FindNextFileW(search, &found));
    FindClose(search);
  }
  EXPECT_EQ(files, 2);
}

// Odd threads write through one component and even threads through the other, both bound to the
// same file. The 8 * 200 = 1600 lines must all be there, unmixed, and in order within each thread.
TEST_F(FactoryLog, LinesOfManyThreadsStayWhole) {
  ILog* first = CreateLog("");
  ILog* second = CreateLog("");  // the same file: one lock for both
  constexpr int kThreads = 8, kLinesEach = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kLinesEach; ++i) {
        // Each thread ends its lines with 40 copies of its own letter, 'a' for thread 0 up to 'h'
        // for thread 7, so a tail mixed with another thread's text shows up below.
        const std::wstring line = L"thread " + std::to_wstring(t) + L" line " + std::to_wstring(i) + L" " +
                                  std::wstring(40, L'a' + t);
        (t % 2 ? first : second)->WriteLog(0, 800, line.c_str());
      }
    });
  for (std::thread& thread : threads) thread.join();
  first->Release(FALSE);
  second->Release(FALSE);
  const std::vector<std::string> lines = LogLines();
  ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kLinesEach));
  // Holds the next line number expected from each thread. Lines of different threads may
  // interleave freely, so only the order within a thread is checked.
  std::vector<int> next(kThreads, 0);
  for (const std::string& line : lines) {
    int t = -1, i = -1;
    ASSERT_EQ(sscanf(WithoutTime(line).c_str(), "TRACE thread %d line %d", &t, &i), 2) << line;
    ASSERT_TRUE(t >= 0 && t < kThreads);
    EXPECT_EQ(i, next[t]++) << "lines of one thread keep their order";
    EXPECT_EQ(line.substr(line.size() - 40), std::string(40, static_cast<char>('a' + t))) << line;
  }
}

TEST_F(FactoryLog, FactoryDiagnosticsGoToTheLogOnceOneExists) {
  ILog* log = CreateLog("");
  // CreateLog has just written logs.ini with nothing but a [Log] section, so no provider can be
  // found for this id.
  EXPECT_EQ(Create<IComponent>(4242, temp / L"logs.ini"), nullptr);
  log->Release(FALSE);
  const std::string text = ReadFileBytes(LogPath());
  EXPECT_NE(text.find("ERROR [BrisaFact] no provider for component 4242"), std::string::npos) << text;
}

// The module, served through the factory, announces its singleton and its
// idleness to the factory it finds through the registry file.
TEST_F(FactoryLog, ModuleServedThroughTheFactoryReportsSingletonAndIdleness) {
  ILog* log = CreateLog("");
  const std::wstring registry =
      Registry("[33554457]\r\nDLL=" + Narrow(HostDirectory()) + "VexoCore.dll\r\n", L"module.ini");
  IComponent* wrapper = Create<IComponent>(33554457, registry);
  ASSERT_NE(wrapper, nullptr);
  // Asks a second time and compares addresses. The single release that follows these two requests
  // must be enough for the module to report itself idle.
  EXPECT_EQ(Create<IComponent>(33554457, registry), wrapper) << "a singleton";
  wrapper->Release(TRUE);
  log->Release(FALSE);
  const std::string text = ReadFileBytes(LogPath());
  EXPECT_NE(text.find("TRACE [BrisaFact] singleton 33554457 registered"), std::string::npos) << text;
  EXPECT_NE(text.find("VexoCore.dll"), std::string::npos) << text;
  EXPECT_NE(text.find("TRACE [BrisaFact] module idle: "), std::string::npos) << text;
}

// A sink recording the interval's ticks.
class Ticks : public IIntervalEvent {
 public:
  int Reserved0() override { return 1; }
  // The depth is raised before onTick runs, so a tick delivered from inside the handler would push
  // maxDepth to 2. Nothing here is locked: another thread may read the records only after joining
  // the ticking one. The handler may release the interval, as only the sink's own members are used
  // afterwards.
  void OnInterval(DWORD value) override {
    ++depth;
    maxDepth = std::max(maxDepth, depth);
    values.push_back(value);
    threads.push_back(GetCurrentThreadId());
    if (onTick) onTick();
    --depth;
  }
  std::vector<DWORD> values, threads;
  std::function<void()> onTick;
  int depth = 0, maxDepth = 0;
};

// The period of the intervals under test; a wait for a tick that must not
// come lasts a whole number of periods.
constexpr DWORD kPeriodMs = 10;
// Six periods, so 60 ms: a tick that wrongly survived would have several chances to show up.
constexpr DWORD kQuietMs = 6 * kPeriodMs;

class FactoryInterval : public Factory {
 protected:
  // The empty name becomes a null registry, so the interval component must be served without any
  // file.
  IInterval* CreateInterval() {
    IInterval* interval = Create<IInterval>(IInterval::kComponentId, L"");
    EXPECT_NE(interval, nullptr);
    return interval;
  }
};

TEST_F(FactoryInterval, TicksArriveOnTheBeginningThreadWithTheValue) {
  IInterval* interval = CreateInterval();
  EXPECT_EQ(interval->GetComponentID(), 50u);
  Ticks ticks;
  ASSERT_TRUE(interval->BeginInterval(kPeriodMs, &ticks, 77, 0, 0));
  // Ticks are awaited by running this thread's message loop, not by sleeping.
  ASSERT_TRUE(PumpUntil([&] { return ticks.values.size() >= 3; }));
  for (size_t i = 0; i < ticks.values.size(); ++i) {
    EXPECT_EQ(ticks.values[i], 77u);
    EXPECT_EQ(ticks.threads[i], GetCurrentThreadId());
  }
  interval->Release(FALSE);
}

// The worker begins, pumps and ends the interval itself, while this thread pumps for 100 ms to
// give a misdirected tick the chance to arrive here. The records are read only after the join,
// which makes the worker's writes visible.
TEST_F(FactoryInterval, IntervalBegunOnAWorkerTicksThereOnly) {
  IInterval* interval = CreateInterval();
  Ticks ticks;
  DWORD workerId = 0;
  std::thread worker([&] {
    workerId = GetCurrentThreadId();
    ASSERT_TRUE(interval->BeginInterval(kPeriodMs, &ticks, 1, 0, 0));
    PumpUntil([&] { return ticks.values.size() >= 3; });
    interval->EndInterval();
  });
  PumpFor(10 * kPeriodMs);  // this thread's loop must not see the worker's ticks
  worker.join();
  ASSERT_GE(ticks.values.size(), 3u);
  for (DWORD thread : ticks.threads) EXPECT_EQ(thread, workerId);
  interval->Release(FALSE);
}

TEST_F(FactoryInterval, EndStopsTicksAtOnce) {
  IInterval* interval = CreateInterval();
  Ticks ticks;
  ASSERT_TRUE(interval->BeginInterval(kPeriodMs, &ticks, 1, 0, 0));
  ASSERT_TRUE(PumpUntil([&] { return !ticks.values.empty(); }));
  // Sleeping for 50 ms without pumping leaves a due tick undelivered. EndInterval must discard it
  // too, or the pumping below would still hand it to the sink.
  Sleep(5 * kPeriodMs);  // let a tick fall due before the end
  interval->EndInterval();
  const size_t seen = ticks.values.size();
  PumpFor(kQuietMs);
  EXPECT_EQ(ticks.values.size(), seen);
  interval->Release(FALSE);
}

// No messages are pumped between the two calls, so a tick at the first sink could only come from
// an interval that was not replaced.
TEST_F(FactoryInterval, BeginAgainReplacesTheRunningInterval) {
  IInterval* interval = CreateInterval();
  Ticks first, second;
  ASSERT_TRUE(interval->BeginInterval(kPeriodMs, &first, 1, 0, 0));
  ASSERT_TRUE(interval->BeginInterval(kPeriodMs, &second, 2, 0, 0));
  ASSERT_TRUE(PumpUntil([&] { return second.values.size() >= 2; }));
  EXPECT_TRUE(first.values.empty());
  interval->Release(FALSE);
}

TEST_F(FactoryInterval, TicksNeverOverlapEvenWhenAHandlerPumps) {
  IInterval* interval = CreateInterval();
  Ticks ticks;
  // Pumps for 60 ms, six periods, within each tick, so further ticks fall due while the handler is
  // still running.
  ticks.onTick = [] { PumpFor(6 * kPeriodMs); };  // a modal loop inside the handler
  ASSERT_TRUE(interval->BeginInterval(kPeriodMs, &ticks, 1, 0, 0));
  ASSERT_TRUE(PumpUntil([&] { return ticks.values.size() >= 3; }));
  EXPECT_EQ(ticks.maxDepth, 1);
  interval->Release(FALSE);
}

TEST_F(FactoryInterval, ReleaseInsideATickIsSafe) {
  IInterval* interval = CreateInterval();
  Ticks ticks;
  ticks.onTick = [&] {
    // Keeps a stray later tick from using the released pointer. Such a tick would still be
    // recorded in values, so the final count of one exposes it.
    if (interval == nullptr) return;
    interval->Release(FALSE);
    interval = nullptr;
  };
  ASSERT_TRUE(interval->BeginInterval(kPeriodMs, &ticks, 1, 0, 0));
  ASSERT_TRUE(PumpUntil([&] { return interval == nullptr; }));
  PumpFor(kQuietMs);
  EXPECT_EQ(ticks.values.size(), 1u);
}

TEST_F(FactoryInterval, NullSinkIsRefused) {
  IInterval* interval = CreateInterval();
  EXPECT_FALSE(interval->BeginInterval(kPeriodMs, nullptr, 1, 0, 0));
  // An interval that never began must still accept its release.
  interval->Release(FALSE);
}

}  // namespace
