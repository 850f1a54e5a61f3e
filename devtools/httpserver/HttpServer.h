#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for tests and demos: serves the files
// under a root folder and in-memory routes, answers GET and HEAD, keeps
// connections alive unless told otherwise, and can be told to misbehave per
// path so that the failure paths of downloaders can be exercised.
//
// A "Range: bytes=N-" request is answered with 206 and the rest of the body
// (416 when N is at or past its end).
//
// Paths are matched after percent-decoding and without the query ("/a%20b?x"
// is "/a b"). Every request is counted under that path, whatever its answer.
#include <winsock2.h>
#include <windows.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "util/ScopedHandle.h"

namespace VexoHttp {

// How a path misbehaves. The default value serves the path normally.
struct Fault {
  int status = 0;                 // nonzero: answer this status (404, 500, ...) with a short text body
  long long dropAfterBytes = -1;  // >= 0: close the connection after this many bytes of the body
  bool corrupt = false;           // flip the bits of every 1000th byte of the body (length unchanged)
  DWORD chunkDelayMs = 0;         // wait this long before each chunk of the body
  DWORD chunkSize = 64 * 1024;    // size of the body chunks
  long long announcedLength = -1; // >= 0: send this Content-Length instead of the real one

  // Hostile servers (each answer with one of these closes its connection):
  bool neverAnswer = false;       // read the request, then send nothing until the server stops
  DWORD headByteDelayMs = 0;      // nonzero: send the head one byte at a time, this long apart
  // Non-empty: these raw header lines ("Content-Length: abc\r\n", two of them,
  // "Transfer-Encoding: gzip\r\n", ...) replace the Content-Length line.
  std::string framingHeaders;
  enum class Chunked {
    kNone,                 // Content-Length framing
    kComplete,             // chunks of chunkSize, then the zero chunk
    kCutBeforeLastChunk,   // every chunk but no zero chunk, then the end of the connection
    kChunkLongerThanSaid,  // the first chunk carries 10 bytes more than its size line says
    kCutMidChunk,          // the connection ends in the middle of the first chunk's data
  };
  Chunked chunked = Chunked::kNone;
  bool ignoreRange = false;       // answer a Range request with the whole body (200)
  enum class RangeAnswer {
    kHonest,          // the part asked for
    kStartsElsewhere, // a 206 whose Content-Range and bytes start at half the offset asked for
    kWrongBytes,      // the Content-Range asked for over the body's first bytes
  };
  RangeAnswer rangeAnswer = RangeAnswer::kHonest;
};

class HttpServer {
 public:
  // `rootFolder` may be empty: then only routes are served.
  explicit HttpServer(std::wstring rootFolder = std::wstring());
  ~HttpServer();  // stops: closes every connection and joins every thread
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Listens on 127.0.0.1 at `port`, or at a port the system chooses when it
  // is 0; false on failure (for example a port in use).
  bool Start(USHORT port = 0);
  void Stop();

  USHORT Port() const { return m_port; }
  std::wstring BaseUrl() const;        // L"http://127.0.0.1:<port>"
  std::string BaseUrlA() const;        // the same, narrow
  std::wstring Url(const std::string& path) const;  // BaseUrl() + path (path begins with "/")

  // In-memory content; replaces a route or a file of the same path.
  void AddRoute(const std::string& path, std::string body,
                std::string contentType = "application/octet-stream");
  // `path` answers `status` (301 or 302) with Location `target` (a path or a full address).
  void AddRedirect(const std::string& path, const std::string& target, int status = 302);
  void SetFault(const std::string& path, const Fault& fault);
  void ClearFault(const std::string& path);
  // false: every answer closes its connection.
  void SetKeepAlive(bool keepAlive) { m_keepAlive = keepAlive; }

  int RequestCount(const std::string& path) const;
  // Body bytes sent so far for `path`, over all its requests: what a paced
  // download has delivered (a client may buffer them before its file grows).
  long long BodyBytesSent(const std::string& path) const;
  int TotalRequests() const;
  int ConnectionCount() const { return m_connections.load(); }  // connections accepted so far

 private:
  struct Route {
    std::string body;
    std::string contentType;
    int redirectStatus = 0;
    std::string location;
  };
  struct Request;
  struct Answer;
  class Connection;

  void AcceptLoop();
  void Serve(SOCKET socket);
  bool HandleRequest(SOCKET socket, const Request& request);
  Answer Resolve(const std::string& path) const;
  bool SendBody(SOCKET socket, const std::string& path, const Answer& answer, const Fault& fault, long long offset,
                long long length);
  bool SendChunked(SOCKET socket, const Answer& answer, const Fault& fault);
  bool SendHead(SOCKET socket, const std::string& head, const Fault& fault);
  bool WaitStopped(DWORD milliseconds) const;
  void ReapFinished();

  std::wstring m_root;
  USHORT m_port = 0;
  std::atomic<bool> m_keepAlive{true};
  std::atomic<int> m_connections{0};
  Brisa::ScopedHandle m_stopEvent;
  SOCKET m_listener = INVALID_SOCKET;
  bool m_wsaStarted = false;
  std::thread m_acceptThread;

  mutable std::mutex m_mutex;  // guards everything below
  std::map<std::string, Route> m_routes;
  std::map<std::string, Fault> m_faults;
  std::map<std::string, int> m_requestCounts;
  std::map<std::string, long long> m_bodyBytesSent;
  std::vector<std::unique_ptr<Connection>> m_open;
};

}  // namespace VexoHttp
