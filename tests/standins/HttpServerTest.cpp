// The local test server: what the downloader tests rely on it to do, seen
// from a plain socket client.
#include <gtest/gtest.h>

#include <winsock2.h>

#include <string>

#include "HttpServer.h"
#include "StandInFixture.h"

using VexoHttp::Fault;
using VexoHttp::HttpServer;

namespace {

// A status of 0 means that no complete HTTP/1.1 answer arrived.
struct Response {
  int status = 0;
  std::string head;
  std::string body;
};

// A connection to the server, with reads that give up after ten seconds.
SOCKET Connect(USHORT port) {
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  DWORD timeout = 10000;
  // Without this limit a server that stays silent would block recv, and with it the whole test
  // run.
  setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof(timeout));
  if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
    closesocket(s);
    return INVALID_SOCKET;
  }
  return s;
}

// Sends raw request text on one connection and reads until the server closes it.
std::string Exchange(USHORT port, const std::string& requests) {
  // Sends everything in one call and treats a partial send as a failure, which yields an empty
  // string. The last request should ask for the connection to be closed; otherwise the loop ends
  // only when the ten-second limit runs out.
  SOCKET s = Connect(port);
  std::string received;
  if (s != INVALID_SOCKET &&
      send(s, requests.data(), static_cast<int>(requests.size()), 0) == static_cast<int>(requests.size())) {
    char block[4096];
    // The loop ends on 0, an orderly close, and on a negative value, a reset or timeout; what
    // arrived before that is kept.
    int n;
    while ((n = recv(s, block, sizeof(block), 0)) > 0) received.append(block, static_cast<size_t>(n));
  }
  closesocket(s);
  return received;
}

Response Get(USHORT port, const std::string& path, const char* method = "GET") {
  const std::string raw =
      Exchange(port, std::string(method) + " " + path + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  Response response;
  size_t end = raw.find("\r\n\r\n");
  // The prefix is nine characters long, so the status digits start at offset 9: "HTTP/1.1 200 OK"
  // gives 200.
  if (raw.compare(0, 9, "HTTP/1.1 ") != 0 || end == std::string::npos) return response;
  response.status = atoi(raw.c_str() + 9);
  // Two bytes past the end keep the line break of the last header, so a search for a whole header
  // line works for that one too.
  response.head = raw.substr(0, end + 2);
  // Four bytes skip the last line break and the empty line after it.
  response.body = raw.substr(end + 4);
  return response;
}

class HttpServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_folder.Write(L"files\\data.bin", m_content);
    m_folder.Write(L"files\\ui pack.dat", "space");
    // This file lies beside the served folder, one level up, as the target of the paths that try
    // to leave the root.
    m_folder.Write(L"secret.txt", "outside the root");
    m_server = std::make_unique<HttpServer>(m_folder.Child(L"files"));
    ASSERT_TRUE(m_server->Start());
    ASSERT_NE(m_server->Port(), 0);
  }

  TempDirectory m_folder;
  const std::string m_content = StandInTest::PatternBytes(5000, 3);
  // Declared last and therefore destroyed first, so the server is gone before its folder is.
  std::unique_ptr<HttpServer> m_server;
};

TEST_F(HttpServerTest, ServesFilesRoutesAndHead) {
  m_server->AddRoute("/list.lst", "[info]\n", "text/plain");
  Response file = Get(m_server->Port(), "/data.bin");
  EXPECT_EQ(file.status, 200);
  EXPECT_EQ(file.body, m_content);
  EXPECT_NE(file.head.find("Content-Length: 5000\r\n"), std::string::npos);
  // The query is dropped and %20 decoded before the lookup, which is why the request is counted
  // below under "/ui pack.dat".
  EXPECT_EQ(Get(m_server->Port(), "/ui%20pack.dat?v=1").body, "space");
  EXPECT_EQ(Get(m_server->Port(), "/list.lst").body, "[info]\n");
  Response head = Get(m_server->Port(), "/data.bin", "HEAD");
  EXPECT_EQ(head.status, 200);
  // HEAD announces the length that GET would send but carries no body.
  EXPECT_NE(head.head.find("Content-Length: 5000\r\n"), std::string::npos);
  EXPECT_TRUE(head.body.empty());
  // The GET and the HEAD both count.
  EXPECT_EQ(m_server->RequestCount("/data.bin"), 2);
  EXPECT_EQ(m_server->RequestCount("/ui pack.dat"), 1);
}

TEST_F(HttpServerTest, NothingOutsideTheRootIsServed) {
  // The encoded forms stand for the same climb: %2e is a dot and %5c a backslash, which Windows
  // takes as a separator. The last two paths cover a missing file and the root itself.
  for (const char* path : {"/../secret.txt", "/%2e%2e/secret.txt", "/..%5csecret.txt", "/missing.bin", "/"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(Get(m_server->Port(), path).status, 404);
  }
}

TEST_F(HttpServerTest, KeepsTheConnectionForSeveralRequests) {
  // Both requests go out in one send. Just the second asks for a close, so the first must leave
  // the connection open and the second still ends the exchange.
  const std::string raw = Exchange(m_server->Port(),
                                   "GET /data.bin HTTP/1.1\r\nHost: x\r\n\r\n"
                                   "GET /data.bin HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  size_t first = raw.find("HTTP/1.1 200 OK\r\n");
  // Searching from one past the first match finds the second answer; if there is none, the result
  // is npos.
  size_t second = raw.find("HTTP/1.1 200 OK\r\n", first + 1);
  ASSERT_NE(second, std::string::npos);
  EXPECT_NE(raw.substr(0, second).find("Connection: keep-alive\r\n"), std::string::npos);
  // The first body fills the 5000 bytes right before the second status line, so nothing extra was
  // sent between the answers.
  EXPECT_EQ(raw.substr(second - m_content.size(), m_content.size()), m_content);
  EXPECT_EQ(raw.substr(raw.size() - m_content.size()), m_content);
  EXPECT_EQ(m_server->RequestCount("/data.bin"), 2);
  EXPECT_EQ(m_server->ConnectionCount(), 1);
}

TEST_F(HttpServerTest, RedirectsNameTheirTarget) {
  m_server->AddRedirect("/old.bin", "/data.bin", 301);
  Response redirect = Get(m_server->Port(), "/old.bin");
  EXPECT_EQ(redirect.status, 301);
  EXPECT_NE(redirect.head.find("Location: /data.bin\r\n"), std::string::npos);
}

TEST_F(HttpServerTest, FaultsChangeTheAnswerOfTheirPathOnly) {
  Fault status;
  status.status = 500;
  Fault dropped;
  dropped.dropAfterBytes = 1234;
  Fault corrupt;
  corrupt.corrupt = true;
  Fault longer;
  longer.announcedLength = 9000;
  Fault slow;
  slow.chunkDelayMs = 1;
  slow.chunkSize = 1000;

  // Each fault gets a path of its own, so no answer can be changed by two of them.
  m_server->AddRoute("/a", m_content);
  m_server->AddRoute("/b", m_content);
  m_server->AddRoute("/c", m_content);
  m_server->AddRoute("/d", m_content);
  m_server->SetFault("/a", dropped);
  m_server->SetFault("/b", corrupt);
  m_server->SetFault("/c", longer);
  m_server->SetFault("/d", slow);
  m_server->SetFault("/data.bin", status);

  EXPECT_EQ(Get(m_server->Port(), "/data.bin").status, 500);
  Response cut = Get(m_server->Port(), "/a");
  EXPECT_NE(cut.head.find("Content-Length: 5000\r\n"), std::string::npos);
  // The head still promises 5000 bytes, but the connection ends after 1234.
  EXPECT_EQ(cut.body, m_content.substr(0, 1234));
  Response altered = Get(m_server->Port(), "/b");
  ASSERT_EQ(altered.body.size(), m_content.size());
  // Corruption changes every thousandth byte starting at 0, so bytes 0, 1000, 2000, 3000 and 4000
  // differ and the others must not.
  for (size_t i = 0; i < m_content.size(); ++i)
    ASSERT_EQ(altered.body[i] != m_content[i], i % 1000 == 0) << "byte " << i;
  Response announced = Get(m_server->Port(), "/c");
  EXPECT_NE(announced.head.find("Content-Length: 9000\r\n"), std::string::npos);
  // The whole content arrives, 4000 bytes short of the announced 9000, and the server then closes
  // instead of leaving the client waiting.
  EXPECT_EQ(announced.body, m_content);
  EXPECT_EQ(Get(m_server->Port(), "/d").body, m_content);

  m_server->ClearFault("/data.bin");
  EXPECT_EQ(Get(m_server->Port(), "/data.bin").body, m_content);
}

TEST_F(HttpServerTest, StopsPromptlyWithAConnectionInTheMiddleOfASlowBody) {
  Fault slow;
  // One minute per chunk is far more than the ten-second read limit, so the body cannot finish by
  // itself during the test.
  slow.chunkDelayMs = 60000;
  m_server->SetFault("/data.bin", slow);
  SOCKET s = Connect(m_server->Port());
  ASSERT_NE(s, INVALID_SOCKET);
  const std::string request = "GET /data.bin HTTP/1.1\r\nHost: x\r\n\r\n";
  send(s, request.data(), static_cast<int>(request.size()), 0);
  char block[256];
  ASSERT_GT(recv(s, block, sizeof(block), 0), 0);  // the head arrives, the body waits
  m_server.reset();  // must not wait out the delay
  int n;
  // Reads off whatever was already on its way until the connection ends.
  while ((n = recv(s, block, sizeof(block), 0)) > 0) {
  }
  EXPECT_LE(n, 0);
  closesocket(s);
}

}  // namespace
