// Component base lifetime rules, on a component of the test's own built on
// the same base as the module's components.
#include <gtest/gtest.h>

#include <cstdio>
#include <cwchar>
#include <new>
#include <string>
#include <vector>

#include "framework/Component.h"
#include "module/Module.h"

namespace {

using namespace Brisa;

// The smallest interface a component can offer here: one call, Ping, which shows that an object is
// still usable.
struct ITestComponent : IComponent {
  static constexpr DWORD kComponentId = 4242;
  virtual int Ping() = 0;
};

// Kept outside the component because the checks run after it may have destroyed itself. SetUp
// resets both.
int g_uninitializeCount;
int g_destroyedCount;

// Counts its uninitialisation and its destruction separately, since a release during a callback
// does the first at once and the second later.
class TestComponent : public TComponentImpl<ITestComponent, TestComponent, 4242, 1, 0> {
 public:
  ~TestComponent() override { ++g_destroyedCount; }
  int Ping() override { return 7; }
  void Uninitialize() override { ++g_uninitializeCount; }

  // A callback an outside component makes into this one.
  template <typename Body>
  void GuardedCallback(Body body) {
    // The check comes before the guard, so a call into an uninitialised component stops before it
    // is counted. The guard then marks a call in progress until the function returns; if the
    // component was released meanwhile, the end of the outermost guard destroys it, so nothing may
    // use the object after that.
    AssertAliveForCallback();
    _CallStackCounter guard(this);
    body();
  }

  using TBrisa<TestComponent>::CreateBrisaComponent;
  using TBrisa<TestComponent>::ReleaseBrisaComponent;
};

// Fails while being constructed, so its own destructor never runs and only the finished bases are
// unwound.
class ThrowingComponent : public TComponentImpl<ITestComponent, ThrowingComponent, 4343, 1, 0> {
 public:
  ThrowingComponent() { throw std::bad_alloc(); }
  int Ping() override { return 0; }
  void Uninitialize() override {}
};

class Lifetime : public ::testing::Test {
 protected:
  void SetUp() override {
    g_uninitializeCount = g_destroyedCount = 0;
    // A factory library that answers nothing: idle notices go nowhere.
    SetFactoryHandle(GetModuleHandleW(nullptr));
    // Repeated before each test of the fixture. A second entry for the same id changes nothing, as
    // lookup returns the first.
    RegisterComponentCreator(TestComponent::kId, &TestComponent::Create);
  }
  // The downcast is valid because the creator registered for this id builds a TestComponent.
  TestComponent* Create() { return static_cast<TestComponent*>(CreateComponent(TestComponent::kId, 0)); }
};

TEST_F(Lifetime, ReleaseDuringACallbackDefersDestructionToItsEnd) {
  TestComponent* component = Create();
  component->GuardedCallback([&] {
    component->Release(FALSE);
    EXPECT_EQ(g_uninitializeCount, 1) << "uninitialised at once";
    EXPECT_EQ(g_destroyedCount, 0) << "kept while the call is in progress";
    EXPECT_FALSE(BrisaDllCanUnloadNow());
    // A second release while the first is still pending must not uninitialise again or destroy
    // early.
    component->Release(TRUE);
    EXPECT_EQ(g_uninitializeCount, 1) << "uninitialised exactly once";
  });
  EXPECT_EQ(g_destroyedCount, 1);
  EXPECT_TRUE(BrisaDllCanUnloadNow());
}

TEST_F(Lifetime, CreationThatThrowsAnswersNullAndNothingEscapes) {
  RegisterComponentCreator(4343, &ThrowingComponent::Create);
  // The bad_alloc is caught on the way out and becomes a null answer. No live component may be
  // left on record, or the module could not unload.
  EXPECT_EQ(CreateComponent(4343, 0), nullptr);
  EXPECT_TRUE(BrisaDllCanUnloadNow());
}

TEST_F(Lifetime, NestedCallbacksDestroyOnlyAtTheOutermostEnd) {
  TestComponent* component = Create();
  component->GuardedCallback([&] {
    // The inner callback ends with the outer one still in progress, so the release made inside it
    // has to wait for the outer end.
    component->GuardedCallback([&] { component->Release(FALSE); });
    EXPECT_EQ(g_destroyedCount, 0);
    EXPECT_EQ(g_uninitializeCount, 1);
  });
  EXPECT_EQ(g_destroyedCount, 1);
  EXPECT_TRUE(BrisaDllCanUnloadNow());
}

TEST_F(Lifetime, CallbackWithoutReleaseLeavesTheComponentAlive) {
  TestComponent* component = Create();
  component->GuardedCallback([] {});
  EXPECT_EQ(g_destroyedCount, 0);
  EXPECT_EQ(component->Ping(), 7);
  component->Release(FALSE);
  EXPECT_EQ(g_destroyedCount, 1);
}

using LifetimeDeathTest = Lifetime;

// The assertion's trace goes to the debugger output; in the dying process it
// is copied to stderr as well, where the death test reads it, so that only
// the assertion meant (and not any crash) passes.
void TraceToStderr(const wchar_t* line) {
  fputws(line, stderr);
  // Flushed at once because the process is about to die and would not get to it later.
  fflush(stderr);
}

TEST_F(LifetimeDeathTest, CallbackAfterUninitializeIsAProgrammingError) {
  // The statement runs in a child process, so the hook set there does not stay behind in this one.
  EXPECT_DEATH(
      {
        SetModuleTraceHook(TraceToStderr);
        TestComponent* component = Create();
        component->GuardedCallback([&] {
          // Ends the component's life but not its memory: the outer call still holds the object,
          // so the inner callback can read the flag and fail the assertion.
          component->Release(FALSE);
          component->GuardedCallback([] {});
        });
      },
      "Brisa\\[Error\\]: assertion failed: m_bAlive == 1 \\(.*Component\\.h:\\d+\\)");
}

TEST_F(LifetimeDeathTest, DestroyingAnObjectOutsideReleaseIsAProgrammingError) {
  // The object is still alive when deleted, so the first half of the condition fails. The second
  // half exists for cases like ThrowingComponent, whose base is destroyed by an exception without
  // any release.
  EXPECT_DEATH(
      {
        SetModuleTraceHook(TraceToStderr);
        TestComponent* component = Create();
        delete static_cast<TBrisa<TestComponent>*>(component);
      },
      "Brisa\\[Error\\]: assertion failed: \\(m_bAlive == 0 && m_nCallDepth == 0\\) \\|\\| "
      "std::uncaught_exceptions\\(\\) > 0");
}

TEST_F(Lifetime, ReleaseBrisaComponentOnNothingAnswersZero) {
  TestComponent* component = Create();
  // The type must be spelled out, since it cannot be deduced from nullptr.
  EXPECT_EQ(component->ReleaseBrisaComponent<IComponent>(nullptr), 0);
  IComponent* none = nullptr;
  EXPECT_EQ(component->ReleaseBrisaComponent(&none), 0);

  IComponent* sibling = Create();
  // Releases the object and clears the caller's pointer, so it cannot be used again by mistake.
  // The one destruction counted is the sibling's; the component itself lives on.
  EXPECT_EQ(component->ReleaseBrisaComponent(&sibling), 1);
  EXPECT_EQ(sibling, nullptr);
  EXPECT_EQ(g_destroyedCount, 1);
  component->Release(FALSE);
}

TEST_F(Lifetime, CreateBrisaComponentLeavesTheOutputAloneWhenNothingComes) {
  TestComponent* component = Create();
  EXPECT_EQ(component->CreateBrisaComponent<IComponent>(nullptr, 183, nullptr), 0);
  // A marker that is only compared, never followed. It shows that a failed creation leaves the
  // output as it was instead of setting it to null.
  IComponent* out = reinterpret_cast<IComponent*>(0x1234);
  EXPECT_EQ(component->CreateBrisaComponent(&out, 183, nullptr), 0);
  EXPECT_EQ(out, reinterpret_cast<IComponent*>(0x1234));
  component->Release(FALSE);
}

TEST_F(Lifetime, AutoFreeFlagDecidesWhatFreeMapReleases) {
  TestComponent* component = Create();
  EXPECT_FALSE(component->IsAutoFree());
  component->SetAutoFree(TRUE);
  EXPECT_TRUE(component->IsAutoFree());
  // No Release is called in this test: the flag alone makes the walk free the component.
  BrisaDllFreeMap();
  EXPECT_EQ(g_destroyedCount, 1);
  EXPECT_TRUE(BrisaDllCanUnloadNow());
}

TEST_F(Lifetime, FreeMapPassesOverAComponentInACall) {
  TestComponent* component = Create();
  component->SetAutoFree(TRUE);
  component->GuardedCallback([&] {
    BrisaDllFreeMap();  // uninitialises, cannot destroy yet; the walk still ends
    EXPECT_EQ(g_destroyedCount, 0);
  });
  // The walk released the component during the call, so the end of the callback destroys it
  // without a further request.
  EXPECT_EQ(g_destroyedCount, 1);
}

TEST_F(Lifetime, DllRegistryPathPrefersTheGivenPath) {
  TestComponent* component = Create();
  // The stored path belongs to the module, not to the component, so it is set back to null at the
  // end for the tests that follow.
  SetDLLRegistry(L"C:\\stored.ini");
  struct Case {
    const wchar_t* given;
    int capacity;
    const wchar_t* expected;
  } cases[] = {
      {L"D:\\given.ini", 64, L"D:\\given.ini"},
      {L"", 64, L"C:\\stored.ini"},
      {nullptr, 64, L"C:\\stored.ini"},
      {L"D:\\given.ini", 0, L"untouched"},
      // A path that does not fit is not cut (it would name another file).
      {L"D:\\given.ini", 12, L"untouched"},
      {L"D:\\given.ini", 13, L"D:\\given.ini"},
      {nullptr, 13, L"untouched"},
      {nullptr, 14, L"C:\\stored.ini"},
  };
  // The capacity must hold the path and its terminator: the given path has 12 characters and needs
  // 13, the stored one has 13 and needs 14. A given path that does not fit is not replaced by the
  // stored one. The buffer is refilled each time so that an untouched one can be told.
  for (const Case& c : cases) {
    wchar_t out[64] = L"untouched";
    component->GetDllRegistryPath(c.given, out, c.capacity);
    EXPECT_STREQ(out, c.expected);
  }
  component->GetDllRegistryPath(L"D:\\given.ini", nullptr, 64);  // no buffer: nothing happens
  SetDLLRegistry(nullptr);
  component->Release(FALSE);
}

TEST(ComponentRegistry, IgnoresBadEntriesAndFindsTheFirstOfDuplicates) {
  auto first = []() -> IComponent* { return nullptr; };
  // These creators are not called; only their addresses are compared. The bodies differ so that
  // the two cannot be folded into one function.
  auto second = []() -> IComponent* { return reinterpret_cast<IComponent*>(1); };
  // Id 0 and a null creator are dropped silently, so later lookups find nothing.
  RegisterComponentCreator(0, first);
  RegisterComponentCreator(5150, nullptr);
  EXPECT_EQ(FindComponentCreator(0), nullptr);
  EXPECT_EQ(FindComponentCreator(5150), nullptr);
  RegisterComponentCreator(5151, first);
  RegisterComponentCreator(5151, second);
  EXPECT_EQ(FindComponentCreator(5151), static_cast<ComponentCreator>(first));
}

TEST(ComponentRegistry, HoldsAtMost512Creators) {
  auto creator = []() -> IComponent* { return nullptr; };
  // With no buffer the call just answers how many creators are registered. The loop starts from
  // there and adds only as many as are still free.
  const DWORD registered = GetComponentIDs(nullptr, 0);
  for (DWORD i = registered; i < kMaxComponentCreators; ++i) RegisterComponentCreator(10000 + i, creator);
  EXPECT_EQ(GetComponentIDs(nullptr, 0), kMaxComponentCreators);
  RegisterComponentCreator(99999, creator);
  EXPECT_EQ(GetComponentIDs(nullptr, 0), kMaxComponentCreators);
  EXPECT_EQ(FindComponentCreator(99999), nullptr);
}

TEST(ComponentRegistry, CreatorAnsweringNullTracesAndRecordsNothing) {
  // Static, because the hook is a plain function pointer and its lambda cannot capture a local.
  static std::vector<std::wstring> lines;
  SetModuleTraceHook([](const wchar_t* line) { lines.emplace_back(line); });
  RegisterComponentCreator(6161, []() -> IComponent* { return nullptr; });
  EXPECT_EQ(CreateComponent(6161, 42), nullptr);
  SetModuleTraceHook(nullptr);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], L"Brisa[Error]:CreateComponent method return NULL.\n");
  EXPECT_EQ(lines[1], L"Brisa[Error]: ComponentID=6161 CreatorID=42");
  EXPECT_TRUE(BrisaDllCanUnloadNow());
}

TEST(ComponentPointer, ZeroIdIsTracedAndStillAsked) {
  static std::vector<std::wstring> lines;
  SetModuleTraceHook([](const wchar_t* line) { lines.emplace_back(line); });
  SetFactoryHandle(GetModuleHandleW(nullptr));  // no "CreateComponent" export here
  // An id of 0 is reported but does not end the attempt: the second line shows that the holder
  // still went on to look for the factory's export.
  TBrisaPtr<IComponent, 1> holder(nullptr, 0);
  SetModuleTraceHook(nullptr);
  EXPECT_FALSE(holder);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], L"[Brisa_Error] TBrisaPtr with ComponentId = 0\n");
  EXPECT_EQ(lines[1], L"[Brisa_Error] Can't find CreateComponent().\n");
}

TEST(ModuleTraceFormat, UsesMicrosoftWideRulesAndCutsAt1023) {
  static std::wstring last;
  SetModuleTraceHook([](const wchar_t* line) { last = line; });
  // In Microsoft's wide formatting %s takes wide text and %S narrow text, the reverse of what a
  // narrow printf would expect.
  ModuleTrace(L"%s|%S|%llu|%.2f|%%|%d", L"wide", "narrow", 18446744073709551615ULL, 2.345, -3);
  EXPECT_EQ(last, L"wide|narrow|18446744073709551615|2.35|%|-3");

  const std::wstring longText(1500, L'x');
  ModuleTrace(L"%s", longText.c_str());
  EXPECT_EQ(last.size(), 1023u);

  static std::vector<std::wstring> removed;
  SetModuleTraceHook([](const wchar_t* line) { removed.emplace_back(line); });
  // This address was never recorded as a component. It is looked up and printed, and the number
  // must appear in the trace; only its digits are searched for, as the printed width of a pointer
  // varies.
  RemoveComponent(reinterpret_cast<IComponent*>(0x5678), FALSE);
  SetModuleTraceHook(nullptr);
  ASSERT_EQ(removed.size(), 2u);
  EXPECT_EQ(removed[0], L"Brisa[Error]: To remove a component not exist\n");
  EXPECT_NE(removed[1].find(L"5678"), std::wstring::npos) << removed[1];
}

}  // namespace
