// The module's entry points and lifetime rules, through the DLL as a host
// uses it. Every case runs in a process of its own, so module state is fresh.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "DebugOutputCapture.h"
#include "ModuleTestSupport.h"
#include "vexo/IGameFixer.h"

namespace {

using Brisa::IComponent;

// Component ids in the order ComponentIds reports them. The leak report prints ids in hex, so
// 33554457 appears there as 0x02000019, 65537 as 0x00010001 and 1378 as 0x00000562.
constexpr DWORD kWrapper = 33554457, kFixer = 65537, kMessageBox = 1378, kUpdate = 1374;

// The factory is declared before the module, so it is constructed first and destroyed last. Keep
// that order: the module holds the factory's handle for its whole life.
class ModuleExports : public ::testing::Test {
 protected:
  // A fatal failure here skips the test body, so the cases can use both libraries without checking
  // them. The factory handle is passed on before a case creates its first component.
  void SetUp() override {
    ASSERT_TRUE(factory.handle() != nullptr);
    ASSERT_TRUE(module.loaded()) << "error " << module.error();
    module.SetFactoryHandle(factory.handle());
  }
  RecordingFactoryLibrary factory;
  CoreModule module;
};

// Reads the names straight from the mapped image. An HMODULE is the image's base address, and the
// header fields used here are offsets from it, so each table is found by adding its offset to
// base.
std::set<std::string> ExportNames(HMODULE module) {
  auto base = reinterpret_cast<const BYTE*>(module);
  auto dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  auto nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
  auto exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + dir.VirtualAddress);
  auto names = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
  std::set<std::string> result;
  for (DWORD i = 0; i < exports->NumberOfNames; ++i) result.insert(reinterpret_cast<const char*>(base + names[i]));
  // Exports that have only an ordinal count as functions but not as names. They would be missing
  // from the set, and this comparison is what reveals them. The check is non-fatal because ASSERT
  // macros cannot be used in a function that returns a value.
  EXPECT_EQ(exports->NumberOfFunctions, exports->NumberOfNames) << "exports without names";
  return result;
}

// Comparing whole sets makes an added export fail as surely as a missing one. The order in which
// the names are written here does not matter.
TEST_F(ModuleExports, ExportTableHoldsExactlyTheSevenEntryPoints) {
  const std::set<std::string> expected = {"CreateComponent",      "GetComponentIDs", "SetDLLRegistry",
                                          "BrisaDllFreeMap",      "BrisaDllCanUnloadNow",
                                          "SetFactoryHandle",     "BrisaSetDllSafe"};
  EXPECT_EQ(ExportNames(module.handle()), expected);
}

TEST_F(ModuleExports, ComponentIdsComeInRegistrationOrder) {
  // A null buffer with capacity 0 asks for the count alone.
  EXPECT_EQ(module.ComponentIds(nullptr, 0), 4u);

  // The third element lies beyond the capacity of 2 passed below, so its fill value shows whether
  // the call wrote too far.
  DWORD two[3] = {0xEEEEEEEE, 0xEEEEEEEE, 0xEEEEEEEE};
  // The answer is the total number of ids, 4, and not the 2 that were written. A caller can
  // compare it with its capacity to learn that the list was cut.
  EXPECT_EQ(module.ComponentIds(two, 2), 4u);
  EXPECT_EQ(two[0], kWrapper);
  EXPECT_EQ(two[1], kFixer);
  EXPECT_EQ(two[2], 0xEEEEEEEEu) << "wrote past the capacity";

  DWORD all[8] = {};
  EXPECT_EQ(module.ComponentIds(all, 8), 4u);
  // Five elements are compared for four ids: the trailing 0 shows that the spare part of a larger
  // buffer is left as it was.
  EXPECT_EQ(std::vector<DWORD>(all, all + 5), (std::vector<DWORD>{kWrapper, kFixer, kMessageBox, kUpdate, 0}));
}

TEST_F(ModuleExports, EveryComponentIsCreatedWithItsOwnId) {
  for (DWORD id : {kWrapper, kFixer, kMessageBox, kUpdate}) {
    IComponent* component = module.Create(id, 3);
    ASSERT_NE(component, nullptr) << id;
    EXPECT_EQ(component->GetComponentID(), id);
    EXPECT_EQ(component->Reserved1(), 1);
    // The release is forced because the list includes the wrapper, a singleton that outlives an
    // ordinary release. Without TRUE the check after the loop would find it alive.
    component->Release(TRUE);
  }
  EXPECT_TRUE(module.CanUnloadNow());
}

TEST_F(ModuleExports, UnknownIdTracesBothLinesAndAnswersNull) {
  DebugOutputCapture trace;
  EXPECT_EQ(module.Create(12345, 7), nullptr);
  const std::string text = trace.Text();
  EXPECT_NE(text.find("Brisa[Error]: Can't find the factory method of Component\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Brisa[Error]: ComponentID=12345 CreatorID=7"), std::string::npos) << text;
  // A failed creation must not count as a live component, or the module could never be unloaded
  // afterwards.
  EXPECT_TRUE(module.CanUnloadNow());
}

// Creating an existing singleton again hands out the same object, but still updates its record:
// creator 5 is replaced by 9, and the leak report shows the later number.
TEST_F(ModuleExports, SingletonKeepsOneEntryWithTheLatestCreatorId) {
  IComponent* first = module.Create(kWrapper, 5);
  IComponent* second = module.Create(kWrapper, 9);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, second);
  EXPECT_EQ(CountOf(factory.Take(), L"RegisterSingleton id=33554457"), 1u) << "announced once";

  // Capturing starts after both creations, so the text holds only what unloading writes. The
  // component pointers must not be used once Unload has run.
  DebugOutputCapture trace;
  module.Unload();  // still alive: the leak report names it once
  const std::string text = trace.Text();
  EXPECT_NE(text.find("Brisa[Error]:Found leak Brisa components. Count:1\n"), std::string::npos) << text;
  EXPECT_NE(text.find("ComponentID:0x02000019 CreatorID:0x00000009"), std::string::npos) << text;
}

TEST_F(ModuleExports, SingletonIsDestroyedOnlyByAForcedReleaseAndThenBuiltAnew) {
  IComponent* wrapper = module.Create(kWrapper);
  // Drops what the creation recorded, so that the notice looked for below can only come from the
  // releases.
  factory.Take();
  wrapper->Release(FALSE);
  EXPECT_FALSE(module.CanUnloadNow());

  wrapper->Release(TRUE);
  EXPECT_TRUE(module.CanUnloadNow());
  wchar_t idle[64];
  // The notice carries the handle of the module that became idle, so the expected text is built at
  // run time. _snwprintf adds no terminator when the text fills the limit, hence the limit of 63
  // and the explicit terminator in the last element.
  _snwprintf(idle, 63, L"NotifyModuleIdle module=%p", static_cast<void*>(module.handle()));
  idle[63] = L'\0';
  EXPECT_NE(factory.Take().find(idle), std::wstring::npos);

  IComponent* again = module.Create(kWrapper);
  ASSERT_NE(again, nullptr);
  // The journal was emptied after the forced release, so this one announcement belongs to the new
  // instance. Pointer values are not compared, since a new object may get the old address.
  EXPECT_EQ(CountOf(factory.Take(), L"RegisterSingleton id=33554457"), 1u) << "a new instance is announced";
  EXPECT_FALSE(module.CanUnloadNow());
  again->Release(TRUE);
  EXPECT_TRUE(module.CanUnloadNow());
}

// Neither component is a singleton, so an unforced release destroys each of them. The first leaves
// one alive and must stay silent; the second brings the count to zero and sends the notice.
TEST_F(ModuleExports, FactoryHearsOfIdlenessOnlyWhenTheLastComponentGoes) {
  IComponent* a = module.Create(kFixer);
  IComponent* b = module.Create(kMessageBox);
  factory.Take();
  a->Release(FALSE);
  EXPECT_EQ(factory.Take().find(L"NotifyModuleIdle"), std::wstring::npos);
  EXPECT_FALSE(module.CanUnloadNow());
  b->Release(FALSE);
  EXPECT_NE(factory.Take().find(L"NotifyModuleIdle"), std::wstring::npos);
  EXPECT_TRUE(module.CanUnloadNow());
}

// Two components share the fixer's id and only one is marked, so the choice must follow each
// object's own flag and not its id. FreeMap destroys the marked ones, and their pointers are dead
// from then on.
TEST_F(ModuleExports, FreeMapReleasesOnlyAutoFreeComponents) {
  IComponent* kept = module.Create(kFixer);
  IComponent* freed = module.Create(kFixer);
  IComponent* alsoFreed = module.Create(kUpdate);
  freed->SetAutoFree(TRUE);
  alsoFreed->SetAutoFree(TRUE);
  EXPECT_TRUE(freed->IsAutoFree());
  EXPECT_FALSE(kept->IsAutoFree());

  module.FreeMap();
  EXPECT_FALSE(module.CanUnloadNow());
  kept->Release(FALSE);  // the only one left
  EXPECT_TRUE(module.CanUnloadNow());
}

// The auto-free flag has no effect on a singleton: even when marked it survives FreeMap, and it
// still takes a forced release to end it.
TEST_F(ModuleExports, FreeMapPassesOverTheSingleton) {
  IComponent* wrapper = module.Create(kWrapper);
  wrapper->SetAutoFree(TRUE);
  module.FreeMap();
  EXPECT_FALSE(module.CanUnloadNow());
  wrapper->Release(TRUE);
  EXPECT_TRUE(module.CanUnloadNow());
}

TEST_F(ModuleExports, ReleasesAreIgnoredWhileTheModuleIsNotSafe) {
  auto setSafe = reinterpret_cast<void (*)(BOOL)>(
      reinterpret_cast<void*>(GetProcAddress(module.handle(), "BrisaSetDllSafe")));
  IComponent* fixer = module.Create(kFixer);
  setSafe(FALSE);
  // Even a forced release does nothing in this state, so the pointer stays valid and can be
  // released again below. Had the object been destroyed here, that second call would touch freed
  // memory.
  fixer->Release(TRUE);
  EXPECT_FALSE(module.CanUnloadNow());
  setSafe(TRUE);
  fixer->Release(FALSE);
  EXPECT_TRUE(module.CanUnloadNow());
}

// The registry path reaches the factory with the pointer built for the idle
// notice, so it shows what SetDLLRegistry stored.
std::wstring RegistryPathSeenByFactory(const CoreModule& module, const RecordingFactoryLibrary& factory,
                                       const std::wstring& path) {
  // The path must be set before the component goes, because the request that carries it is made
  // during the release.
  module.SetRegistry(path.c_str());
  factory.Take();
  // This works only while no other component is alive: releasing the sole one makes the module
  // idle, and the notice then asks the factory for id 361 with the stored path.
  module.Create(kFixer)->Release(FALSE);
  const std::wstring journal = factory.Take();
  const std::wstring prefix = L"CreateComponent id=361 path=";
  size_t at = journal.find(prefix);
  // A marker distinct from the empty string, since an empty path is a real answer that one caller
  // expects.
  if (at == std::wstring::npos) return L"<no request>";
  at += prefix.size();
  return journal.substr(at, journal.find(L'\n', at) - at);
}

TEST_F(ModuleExports, RegistryPathIsStoredOnlyWhenItFits) {
  // The limit includes the terminator: 3 + 256 = 259 characters plus one make 260, and one more
  // character is too many.
  const std::wstring fits = L"C:\\" + std::wstring(256, L'a');  // 259 characters
  const std::wstring tooLong = fits + L"b";                      // 260 characters
  auto setRegistry = reinterpret_cast<int (*)(const wchar_t*)>(
      reinterpret_cast<void*>(GetProcAddress(module.handle(), "SetDLLRegistry")));
  ASSERT_NE(setRegistry, nullptr);
  for (const wchar_t* path : {fits.c_str(), tooLong.c_str(), static_cast<const wchar_t*>(nullptr)})
    EXPECT_EQ(setRegistry(path), 0) << "the answer is 0 in every case";
  EXPECT_EQ(RegistryPathSeenByFactory(module, factory, fits), fits);
  // The fitting path was stored just before, so an empty result proves that a path that is too
  // long clears the stored one. It is neither cut nor ignored.
  EXPECT_EQ(RegistryPathSeenByFactory(module, factory, tooLong), L"");
  EXPECT_EQ(RegistryPathSeenByFactory(module, factory, L"C:\\short.ini"), L"C:\\short.ini");
}

TEST_F(ModuleExports, LogPointerAsksWithoutARegistryPath) {
  module.SetRegistry(L"C:\\short.ini");
  module.Create(kFixer)->Release(FALSE);  // the idle notice's pointer loads the factory
  factory.Take();
  auto* fixer = module.CreateAs<Brisa::IGameFixer>(kFixer);
  ASSERT_NE(fixer, nullptr);
  fixer->Stop();  // writes a trace line
  fixer->Release(FALSE);
  const std::wstring journal = factory.Take();
  // The request for id 33554448 comes from the trace line and carries no path at all, although one
  // is stored. The idle notice's request for id 361, recorded in the same journal, does carry it.
  EXPECT_NE(journal.find(L"CreateComponent id=33554448 path=(null)\n"), std::wstring::npos) << journal;
  EXPECT_EQ(journal.find(L"CreateComponent id=33554448 path=C:"), std::wstring::npos) << journal;
  EXPECT_NE(journal.find(L"CreateComponent id=361 path=C:\\short.ini\n"), std::wstring::npos)
      << "other pointers pass the stored path";
}

// The component base appends GetDllRegistryPath right after Uninitialize,
// which follows the interface's own operations; callers reach it by slot.
TEST_F(ModuleExports, RegistryPathOperationSitsRightAfterTheInterfaceAndUninitialize) {
  using GetDllRegistryPathSlot = void(__thiscall*)(IComponent*, const wchar_t*, wchar_t*, int);
  struct Case {
    DWORD id;
    // Zero-based index into the object's table of virtual functions. It differs by component
    // because the operation comes after the interface's own ones, so adding an operation to an
    // interface shifts its number here.
    int slot;
  } cases[] = {{kWrapper, 11}, {kFixer, 13}, {kMessageBox, 13}, {kUpdate, 44}};
  module.SetRegistry(L"C:\\stored\\Brisa.ini");
  for (const Case& c : cases) {
    IComponent* component = module.Create(c.id);
    ASSERT_NE(component, nullptr) << c.id;
    // The first pointer in the object leads to its virtual function table. The entry is then
    // called as a __thiscall function, with the component passed explicitly as its this pointer.
    void* const* slots = *reinterpret_cast<void* const* const*>(component);
    auto getPath = reinterpret_cast<GetDllRegistryPathSlot>(slots[c.slot]);
    wchar_t out[64] = L"untouched";
    getPath(component, L"D:\\given.ini", out, 64);
    EXPECT_STREQ(out, L"D:\\given.ini") << c.id;
    getPath(component, nullptr, out, 64);
    EXPECT_STREQ(out, L"C:\\stored\\Brisa.ini") << c.id;
    // Neither the given path (12 characters) nor the stored one (19) fits into 5, so the buffer
    // keeps the text from the previous call.
    getPath(component, L"D:\\given.ini", out, 5);
    EXPECT_STREQ(out, L"C:\\stored\\Brisa.ini") << c.id << ": a path that does not fit is not cut";
    component->Release(TRUE);
  }
  EXPECT_TRUE(module.CanUnloadNow());
}

TEST_F(ModuleExports, FactoryThatTakesAComponentBackIsNotAskedToReleaseIt) {
  struct Case {
    BOOL factoryTakesBack;
    bool releaseExpected;
  } cases[] = {{TRUE, false}, {FALSE, true}};
  // TRUE runs first for a reason: what the forced release at the end of a round records is not
  // taken until the next round, and a "Release force=0" left over from the FALSE row could fail
  // the TRUE row.
  for (const Case& c : cases) {
    factory.SetReleaseAnswer(c.factoryTakesBack);
    IComponent* wrapper = module.Create(kWrapper);  // a releasing pointer announces the singleton
    const std::wstring journal = factory.Take();
    EXPECT_NE(journal.find(L"ReleaseComponent factory"), std::wstring::npos) << journal;
    EXPECT_EQ(journal.find(L"Release force=0") != std::wstring::npos, c.releaseExpected) << journal;
    EXPECT_NE(journal.find(L"SetAutoFree 0"), std::wstring::npos) << "a releasing pointer clears auto-free";
    // Forced, so that the next round builds a new singleton and announces it again. With the old
    // one still alive there would be no announcement to examine.
    wrapper->Release(TRUE);
  }
}

TEST_F(ModuleExports, FactoryExportAnsweringNullIsTracedAndTriedAgain) {
  factory.SetExportAnswersNull(TRUE);
  DebugOutputCapture trace;
  // The release itself still succeeds when the factory cannot be had. Only the notice is lost, and
  // two trace lines tell of it.
  module.Create(kFixer)->Release(FALSE);  // the idle notice needs the factory
  EXPECT_EQ(trace.Count("[Brisa_Error] CreateComponent(ComponentId=361) return null.\n"), 1u) << trace.Text();
  EXPECT_EQ(trace.Count("[Brisa_Error] Create ComponentFactory in BrisaFact.dll Fail\n"), 1u);
  EXPECT_EQ(factory.Take().find(L"NotifyModuleIdle"), std::wstring::npos);

  factory.SetExportAnswersNull(FALSE);
  // The earlier failure is not remembered: the same steps now reach the factory without reloading
  // the module.
  module.Create(kFixer)->Release(FALSE);
  EXPECT_NE(factory.Take().find(L"NotifyModuleIdle"), std::wstring::npos) << "the next pointer loads it";
}

TEST_F(ModuleExports, UnloadReportsEveryLiveComponent) {
  IComponent* fixer = module.Create(kFixer, 0x11);
  IComponent* box = module.Create(kMessageBox, 0x22);
  ASSERT_TRUE(fixer && box);
  DebugOutputCapture trace;
  module.Unload();
  const std::vector<std::string> lines = trace.Lines();
  const std::string separator =
      "Brisa[Error]:=================================================================\n";
  // Fatal, because the lines are indexed below. Five are a separator, the count, one record for
  // each of the two components and a closing separator.
  ASSERT_EQ(lines.size(), 5u) << trace.Text();
  EXPECT_EQ(lines[0], separator);
  EXPECT_EQ(lines[1], "Brisa[Error]:Found leak Brisa components. Count:2\n");
  for (int i : {2, 3}) EXPECT_EQ(lines[i].rfind("Brisa[Error]:ComponentID:0x", 0), 0u) << lines[i];
  // The two records are joined before searching, so the test does not depend on the order in which
  // live components are listed.
  const std::string records = lines[2] + lines[3];
  EXPECT_NE(records.find("ComponentID:0x00010001 CreatorID:0x00000011"), std::string::npos) << records;
  EXPECT_NE(records.find("ComponentID:0x00000562 CreatorID:0x00000022"), std::string::npos) << records;
  EXPECT_EQ(lines[4], separator);
}

// The counterpart of the leak cases: the only component is gone before unloading, so no report may
// appear, not even one with a count of zero.
TEST_F(ModuleExports, CleanUnloadReportsNothing) {
  module.Create(kUpdate)->Release(FALSE);
  DebugOutputCapture trace;
  module.Unload();
  EXPECT_EQ(trace.Text().find("Found leak"), std::string::npos);
}

}  // namespace
