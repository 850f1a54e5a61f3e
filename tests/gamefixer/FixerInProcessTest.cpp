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
    PumpMessagesUntil([] { return false; }, 300);
    fixer->OnDownloadSuccess(c.taskId, 0);  // as the engine's thread would
    ASSERT_TRUE(PumpMessagesUntil([&] { return sink.report.checkFinished; }, 10000));
    EXPECT_EQ(sink.report.checkResult, c.result);
    EXPECT_EQ(sink.report.checkMessage, url + L"|" + md5);
  }
}

}  // namespace
