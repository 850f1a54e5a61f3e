// The module's log helper against a log component found the way the module
// finds it: a factory library named "BrisaFact.dll" already in the process.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "CoreModule.h"
#include "framework/Log.h"

namespace {

// Gives the tests a class to log through; the log functions are called on the class itself,
// without an object.
struct Logger : Brisa::TLogHelp<Logger, 1> {};

// One line as FakeLogLine reports it, with its own copy of the text.
struct Recorded {
  DWORD channel = 0, level = 0;
  std::wstring text;
};

class LogHelp : public ::testing::Test {
 protected:
  void SetUp() override {
    m_factory = LoadLibraryW((HostDirectory() + L"fakes\\log\\BrisaFact.dll").c_str());
    ASSERT_NE(m_factory, nullptr);
  }
  // The recording lives in the fake library's globals and no export clears it. The exact counts
  // below therefore need the library to be really unloaded between cases, or each case to run in a
  // process of its own.
  void TearDown() override {
    if (m_factory != nullptr) FreeLibrary(m_factory);
  }
  // The type F is not checked against the export, so it must repeat the signature declared there.
  template <typename F>
  F Function(const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(m_factory, name)));
  }
  std::vector<Recorded> Lines() {
    auto line = Function<BOOL (*)(DWORD, DWORD*, DWORD*, wchar_t*, DWORD)>("FakeLogLine");
    std::vector<Recorded> lines;
    std::vector<wchar_t> text(4096);
    Recorded r;
    for (DWORD i = 0; line(i, &r.channel, &r.level, text.data(), static_cast<DWORD>(text.size())); ++i) {
      r.text = text.data();
      lines.push_back(r);
    }
    return lines;
  }
  void Serve(bool serve) { Function<void (*)(BOOL)>("FakeLogServe")(serve); }

  HMODULE m_factory = nullptr;
};

// For process 12 and thread 34 this gives "[P12][T34]".
std::wstring Stamp(DWORD threadId) {
  return L"[P" + std::to_wstring(GetCurrentProcessId()) + L"][T" + std::to_wstring(threadId) + L"]";
}

// The expected texts end in a line break that the calls do not pass, so the helper has to add it.
// The worker is joined before its id is read and before the lines are fetched.
TEST_F(LogHelp, LinesCarryProcessThreadLevelAndChannel) {
  Logger::LogTrace(L"[T][GameFixer::Stop]");
  Logger::LogError(L"[E][CParseList::ParseCheckList] line %d", 7);
  DWORD workerId = 0;
  std::thread([&] {
    workerId = GetCurrentThreadId();
    Logger::LogTrace(L"[T][worker]");
  }).join();

  const std::vector<Recorded> lines = Lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].text, Stamp(GetCurrentThreadId()) + L"[T][GameFixer::Stop]\n");
  EXPECT_EQ(lines[0].level, 800u);
  EXPECT_EQ(lines[1].text, Stamp(GetCurrentThreadId()) + L"[E][CParseList::ParseCheckList] line 7\n");
  EXPECT_EQ(lines[1].level, 300u);
  EXPECT_EQ(lines[2].text, Stamp(workerId) + L"[T][worker]\n");
  for (const Recorded& line : lines) EXPECT_EQ(line.channel, 0u);
}

TEST_F(LogHelp, ArgumentsFollowTheWidePrintfRules) {
  // In Microsoft's wide formats %s takes wide text and %S narrow text. The value 4000000000 does
  // not fit a signed 32-bit number and would print as -294967296 if taken for one.
  Logger::LogTrace(L"[T] %s|%S|%u|%%|%d%%", L"wide", "narrow", 4000000000u, 50);
  // Text from elsewhere goes in as an argument, so its percent signs stay text.
  Logger::LogTrace(L"[T] %s", L"100% %n %s");
  const std::vector<Recorded> lines = Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].text, Stamp(GetCurrentThreadId()) + L"[T] wide|narrow|4000000000|%|50%\n");
  EXPECT_EQ(lines[1].text, Stamp(GetCurrentThreadId()) + L"[T] 100% %n %s\n");
}

TEST_F(LogHelp, LongLinesAreCutAt1023Characters) {
  const std::wstring stamp = Stamp(GetCurrentThreadId());
  struct Case {
    size_t lineChars;  // the full line's length before any cut, line break included
  };
  for (const Case& c : {Case{1022}, Case{1023}, Case{1024}, Case{3000}}) {
    // Leaves room for the stamp and the line break. The lengths 1022 and 1023 pass whole, 1024
    // loses just its line break, and 3000 loses part of the body as well.
    const std::wstring body(c.lineChars - stamp.size() - 1, L'x');
    const size_t before = Lines().size();
    Logger::LogTrace(L"%s", body.c_str());
    const std::vector<Recorded> lines = Lines();
    ASSERT_EQ(lines.size(), before + 1);
    const std::wstring whole = stamp + body + L"\n";
    // The line break is lost with the rest of a cut line.
    EXPECT_EQ(lines.back().text, whole.substr(0, 1023)) << c.lineChars << " characters";
  }
}

// While the fake answers null for the log component, lines vanish without being stored for later.
// The helper must not remember the failed lookup, or the last line would be lost as well.
TEST_F(LogHelp, WithoutALogComponentLinesAreDroppedAndLaterLinesTryAgain) {
  Serve(false);
  Logger::LogError(L"[E] dropped");
  Logger::LogTrace(L"[T] dropped");
  EXPECT_TRUE(Lines().empty());
  Serve(true);
  Logger::LogTrace(L"[T] kept");
  const std::vector<Recorded> lines = Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text, Stamp(GetCurrentThreadId()) + L"[T] kept\n");
}

// The threads race through the helper's first search for the log component. Only the total of 8 *
// 50 = 400 is checked, as the order between threads is open.
TEST_F(LogHelp, ThreadsLoggingTheirFirstLinesAtOnceAllArrive) {
  constexpr int kThreads = 8, kLinesEach = 50;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([] {
      for (int i = 0; i < kLinesEach; ++i) Logger::LogTrace(L"[T] line %d", i);
    });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(Lines().size(), static_cast<size_t>(kThreads * kLinesEach));
}

}  // namespace
