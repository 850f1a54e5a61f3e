// Parts of the fixer that a host cannot reach: address encoding, and engine
// events that the real engine never sends (an unknown task id, no task id).
#include <gtest/gtest.h>

#include "CheckSession.h"
#include "DemoGame.h"
#include "HttpServer.h"
#include "FixerFiles.h"
#include "TestFiles.h"
#include "gamefixer/GameFixer.h"

using Brisa::GameFixer;

namespace {

TEST(UrlEncode, KeepsUnreservedAndSeparatorsEncodesTheRest) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"http://127.0.0.1:8080/Game/bin/a-b_c.d~e", "http://127.0.0.1:8080/Game/bin/a-b_c.d~e"},
      {"a b", "a+b"},
      {"ui%20pack.dat", "ui%2520pack.dat"},
      {"x.lst?v=1&k=a#f", "x.lst%3Fv%3D1%26k%3Da%23f"},
      {"dir\\file", "dir\\file"},
      {"\xC3\xA9\x7F\x01", "%C3%A9%7F%01"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(GameFixer::UrlEncode(c.in), c.out) << c.in;
}

class FixerObject {
 public:
  FixerObject() : m_component(GameFixer::Create()) {}
  ~FixerObject() { m_component->Release(FALSE); }
  GameFixer* operator->() const { return static_cast<GameFixer*>(static_cast<Brisa::IGameFixer*>(m_component)); }

 private:
  Brisa::IComponent* m_component;
};

TEST(EngineEvents, UnknownAndInvalidTaskIdsEndTheCheck) {
  VexoHttp::HttpServer server;
  ASSERT_TRUE(server.Start());
  const std::string list = std::string(200 * 1024, '\n') + "[fast_check_files]\n";
  server.AddRoute("/slow.lst", list);
  VexoHttp::Fault slow;
  slow.chunkDelayMs = 200;
  slow.chunkSize = 1024;
  server.SetFault("/slow.lst", slow);
  const std::wstring url = server.Url("/slow.lst");
  const std::wstring md5 = demo::Widen(demo::Md5Hex(list));
  const struct {
    DWORD taskId;
    int result;
  } cases[] = {{12345, 57}, {0xFFFFFFFF, 56}};
  for (const auto& c : cases) {
    TempDirectory game;
    FixerObject fixer;
    RecordingFixerSink sink;
    fixer->Check(&sink, 9, game.path().c_str(), false, false, url.c_str(), md5.c_str(), L"http://127.0.0.1:1");
    // Once the list's download is under way, an end for another task arrives.
    const int requested = server.RequestCount("/slow.lst");
    ASSERT_TRUE(PumpMessagesUntil([&] { return server.RequestCount("/slow.lst") > requested; }, 20000));
    fixer->OnDownloadSuccess(c.taskId, 0);  // as the engine's thread would
    ASSERT_TRUE(PumpMessagesUntil([&] { return sink.report.checkFinished; }, 10000));
    EXPECT_EQ(sink.report.checkResult, c.result);
    EXPECT_EQ(sink.report.checkMessage, url + L"|" + md5);
  }
}

// A fixer whose window could not be made (here: is gone) has no way to carry
// results later: it tells the owner at once instead of never.
TEST(MessageWindow, WithoutAWindowCheckAndFixEndAtOnceWithTheirFailure) {
  RemoveStaleProcessLog();
  TempDirectory game;
  FixerObject fixer;
  ASSERT_TRUE(fixer->DestroyMessageWindow());
  RecordingFixerSink sink;
  fixer->Check(&sink, 9, game.path().c_str(), false, false, L"http://127.0.0.1:1/list.lst", L"00", L"");
  EXPECT_TRUE(sink.report.checkFinished);
  EXPECT_EQ(sink.report.checkResult, static_cast<int>(Brisa::ERROR_CREATE_MESSAGE_WINDOW_FAILED));
  EXPECT_EQ(sink.report.brokenCount, 0);
  fixer->Fix();
  EXPECT_TRUE(sink.report.fixFinished);
  EXPECT_EQ(sink.report.fixResult, static_cast<int>(Brisa::ERROR_CREATE_MESSAGE_WINDOW_FAILED));
  const std::string log = ThisProcessLogText();
  EXPECT_NE(log.find("[E][GameFixer::Check]ERROR_CREATE_MESSAGE_WINDOW_FAILED"), std::string::npos) << log;
  EXPECT_NE(log.find("[E][GameFixer::Fix]ERROR_CREATE_MESSAGE_WINDOW_FAILED"), std::string::npos) << log;
}

}  // namespace
