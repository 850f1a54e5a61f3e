/*
 * Answers HTTP requests on the loopback address from registered bodies, redirects and files under
 * one root folder, and can spoil the answer of a chosen path in many ways so that a client's
 * handling of it can be tried. Start opens the listener and an accept thread; each accepted socket
 * gets a Connection whose thread runs Serve, which parses requests in turn and passes them to
 * HandleRequest to be resolved and sent. m_mutex guards the routes, faults, counters and open
 * connections, so callers may change or read them while requests run. Receives and paced sends
 * watch the stop event, which lets Stop cut them short.
 */
#include "HttpServer.h"

#include <ws2tcpip.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "util/ScopedHandle.h"
#include "util/TextConvert.h"

namespace VexoHttp {
namespace {

// Bounds what a client can make Serve hold without finishing its header. The test runs between
// receives of up to 8192 bytes, so the buffer can reach 24576 before the 431 goes out.
constexpr size_t kMaxHeaderBytes = 16 * 1024;

// -1 marks a character that is no hex digit, which makes DecodePath keep the "%" as it stands.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The path part of a request target, percent-decoded; "+" stays itself.
std::string DecodePath(const std::string& target) {
  // The query is cut off and the rest decoded once. Routes, faults and counters are looked up by
  // this result, so they must be registered under the decoded path without a query.
  std::string raw = target.substr(0, target.find('?'));
  std::string decoded;
  for (size_t i = 0; i < raw.size(); ++i) {
    // "%4a" becomes 4 * 16 + 10 = 74, "J". An escape with fewer than two characters after it, as
    // in "100%", is copied unchanged.
    if (raw[i] == '%' && i + 2 < raw.size() && HexValue(raw[i + 1]) >= 0 && HexValue(raw[i + 2]) >= 0) {
      decoded += static_cast<char>(HexValue(raw[i + 1]) * 16 + HexValue(raw[i + 2]));
      i += 2;
    } else {
      decoded += raw[i];
    }
  }
  return decoded;
}

// Only plain relative segments may reach the file system.
bool IsSafeFilePath(const std::string& path) {
  if (path.empty() || path[0] != '/') return false;
  // Windows takes a backslash as a separator and a colon as part of a drive or stream name, and a
  // zero character would end the path early in a system call.
  if (path.find_first_of("\\:") != std::string::npos || path.find('\0') != std::string::npos) return false;
  size_t start = 1;
  // Works on the decoded path, so "%2e%2e" arrives here as ".." and is refused. Empty segments
  // pass: "/" has a single one.
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string segment = path.substr(start, end - start);
    if (segment == "." || segment == "..") return false;
    start = end + 1;
  }
  return true;
}

// Changes ASCII letters alone, whatever the locale; Serve compares header names and values in this
// form.
std::string LowerAscii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

const char* ReasonPhrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    // Also what the 206 and 416 of range answers get; clients go by the number.
    default: return "Status";
  }
}

// recv that gives up when `stopped` says so. A recv blocked on another thread
// is not reliably woken by shutdown(), so the wait is done by select() in
// short slices.
template <typename Stopped>
int ReceiveSome(SOCKET socket, char* buffer, int size, const Stopped& stopped) {
  // Returns the bytes received, 0 when the peer has closed, or -1 on an error or a stop; callers
  // take anything below 1 as the end of the connection.
  for (;;) {
    if (stopped()) return -1;
    // select() overwrites the set, so it has to be filled again for each slice of 50 ms.
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(socket, &readable);
    timeval slice = {0, 50 * 1000};
    int ready = select(0, &readable, nullptr, nullptr, &slice);
    if (ready < 0) return -1;
    if (ready > 0) return recv(socket, buffer, size, 0);
  }
}

// send() may take less than it is offered, hence the loop. The 1 MiB cap keeps the size within the
// int that send() expects.
bool SendAll(SOCKET socket, const char* data, size_t size) {
  while (size > 0) {
    int sent = send(socket, data, static_cast<int>(std::min<size_t>(size, 1 << 20)), 0);
    if (sent <= 0) return false;
    data += sent;
    size -= static_cast<size_t>(sent);
  }
  return true;
}

std::string Hex(size_t value) {
  char text[32];
  _snprintf(text, sizeof(text), "%llx", static_cast<unsigned long long>(value));
  // _snprintf writes no terminator when the text fills the buffer.
  text[sizeof(text) - 1] = '\0';
  return text;
}

// A file that is missing, over 1 GiB or not read in full gives an empty string, the same as an
// empty file.
std::string ReadWholeFile(const std::wstring& path) {
  Brisa::ScopedHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                       OPEN_EXISTING, 0, nullptr));
  std::string bytes;
  LARGE_INTEGER size = {};
  if (!file.valid() || !GetFileSizeEx(file.get(), &size) || size.QuadPart > (1 << 30)) return bytes;
  bytes.resize(static_cast<size_t>(size.QuadPart));
  DWORD read = 0;
  if (!bytes.empty() && (!ReadFile(file.get(), &bytes[0], static_cast<DWORD>(bytes.size()), &read, nullptr) ||
                         read != bytes.size()))
    bytes.clear();
  return bytes;
}

}  // namespace

// One parsed request head. rangeStart is set only by an open-ended range: "bytes=500-" gives 500,
// while "bytes=0-99" leaves -1 and the whole body is sent.
struct HttpServer::Request {
  std::string method;
  std::string path;
  bool keepAlive = true;
  long long rangeStart = -1;  // "Range: bytes=N-"
};

// What a path answers: a status, headers, and a body from memory or a file.
struct HttpServer::Answer {
  int status = 200;
  std::string contentType = "application/octet-stream";
  std::string location;
  std::string body;
  std::wstring file;  // non-empty: the body is this file
  // Kept apart from body because a file's size comes from its attributes. HandleRequest announces
  // this number, so code that fills body must set it as well.
  long long length = 0;
};

// Owns one client socket and the thread serving it. That thread uses this object until it returns,
// so the destructor has to wait for it.
class HttpServer::Connection {
 public:
  Connection(HttpServer* server, SOCKET socket) : m_socket(socket) {
    // Started in the constructor's body, when m_socket and m_done are already initialised, because
    // the new thread may use both at once.
    m_thread = std::thread([this, server] {
      server->Serve(m_socket);
      shutdown(m_socket, SD_BOTH);  // the peer sees the end at once, not at the next reap
      // Comes last: from here on ReapFinished may destroy this object from the accept thread, and
      // its join then has next to nothing to wait for.
      m_done = true;
    });
  }
  // The socket is closed only after the join. Closed earlier, its handle value could be given to a
  // new socket while the thread still used it.
  ~Connection() {
    Interrupt();
    if (m_thread.joinable()) m_thread.join();
    closesocket(m_socket);
  }
  // Wakes a thread blocked on the socket; the socket is closed by the destructor.
  void Interrupt() { shutdown(m_socket, SD_BOTH); }
  bool done() const { return m_done; }

 private:
  SOCKET m_socket;
  std::atomic<bool> m_done{false};
  std::thread m_thread;
};

// Trailing separators go because request paths bring their own leading "/". With an empty root no
// files are served, just routes.
HttpServer::HttpServer(std::wstring rootFolder) : m_root(std::move(rootFolder)) {
  while (!m_root.empty() && (m_root.back() == L'\\' || m_root.back() == L'/')) m_root.pop_back();
  // Manual-reset, so once set it stays visible to all threads that look at it.
  m_stopEvent.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
}

HttpServer::~HttpServer() {
  Stop();
  // Comes after Stop, which closes the sockets that still need Winsock. One WSAStartup covers
  // repeated Start and Stop calls.
  if (m_wsaStarted) WSACleanup();
}

// With port 0 the system picks a free one. Fails if the server is already running; after Stop it
// can be started again.
bool HttpServer::Start(USHORT port) {
  if (m_listener != INVALID_SOCKET || !m_stopEvent.valid()) return false;
  if (!m_wsaStarted) {
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return false;
    m_wsaStarted = true;
  }
  SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (listener == INVALID_SOCKET) return false;
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  int size = sizeof(address);
  // getsockname replaces the requested port in address with the one really bound, which m_port
  // then takes.
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(listener, 64) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    closesocket(listener);
    return false;
  }
  m_port = ntohs(address.sin_port);
  m_listener = listener;
  // Clears the signal of an earlier Stop; otherwise the new accept loop would end at its first
  // client. m_listener is set before the thread starts because the loop reads it without a lock.
  ResetEvent(m_stopEvent.get());
  m_acceptThread = std::thread([this] { AcceptLoop(); });
  return true;
}

void HttpServer::Stop() {
  if (m_listener == INVALID_SOCKET) return;
  // Set before the listener is closed, so that the accept loop finds it when accept fails; the
  // other way round the loop would retry on a closed socket.
  SetEvent(m_stopEvent.get());
  closesocket(m_listener);  // ends the blocked accept
  if (m_acceptThread.joinable()) m_acceptThread.join();
  m_listener = INVALID_SOCKET;
  std::vector<std::unique_ptr<Connection>> open;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Taken out under the lock but joined outside it: connection threads lock m_mutex for their
    // counters and could not finish if it were held here. The accept thread has ended, so nothing
    // is added any more.
    open.swap(m_open);
  }
  // All are interrupted before the first join, so they wind down side by side.
  for (auto& connection : open) connection->Interrupt();
  open.clear();  // joins every connection thread
}

std::wstring HttpServer::BaseUrl() const { return Brisa::Utf8ToWide(BaseUrlA()); }

std::string HttpServer::BaseUrlA() const { return "http://127.0.0.1:" + std::to_string(m_port); }

// The path is appended as it is, so it needs its leading "/" and any percent-encoding already in
// place.
std::wstring HttpServer::Url(const std::string& path) const { return BaseUrl() + Brisa::Utf8ToWide(path); }

void HttpServer::AddRoute(const std::string& path, std::string body, std::string contentType) {
  std::lock_guard<std::mutex> lock(m_mutex);
  Route& route = m_routes[path];
  // Drops what an earlier call left there; a leftover redirect status would win over the new body
  // in Resolve.
  route = Route();
  route.body = std::move(body);
  route.contentType = std::move(contentType);
}

void HttpServer::AddRedirect(const std::string& path, const std::string& target, int status) {
  std::lock_guard<std::mutex> lock(m_mutex);
  Route& route = m_routes[path];
  route = Route();
  // A status other than 0 is what marks a route as a redirect.
  route.redirectStatus = status;
  route.location = target;
}

void HttpServer::SetFault(const std::string& path, const Fault& fault) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Replaces the whole fault of that path. A request copies its fault when it begins, so a change
  // applies to later requests and not to one being answered.
  m_faults[path] = fault;
}

void HttpServer::ClearFault(const std::string& path) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_faults.erase(path);
}

// The sum over all requests for the path of what SendBody has sent; heads and chunked bodies are
// not counted.
long long HttpServer::BodyBytesSent(const std::string& path) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto found = m_bodyBytesSent.find(path);
  return found == m_bodyBytesSent.end() ? 0 : found->second;
}

int HttpServer::RequestCount(const std::string& path) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto found = m_requestCounts.find(path);
  return found == m_requestCounts.end() ? 0 : found->second;
}

int HttpServer::TotalRequests() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  int total = 0;
  for (const auto& entry : m_requestCounts) total += entry.second;
  return total;
}

// Serves as a sleep that Stop can cut short: true as soon as the event is set, false after the
// full time. 0 just polls.
bool HttpServer::WaitStopped(DWORD milliseconds) const {
  return WaitForSingleObject(m_stopEvent.get(), milliseconds) == WAIT_OBJECT_0;
}

void HttpServer::ReapFinished() {
  // Declared outside the locked block so that the connections are destroyed, and their threads
  // joined, after m_mutex is released.
  std::vector<std::unique_ptr<Connection>> finished;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto split = std::stable_partition(m_open.begin(), m_open.end(),
                                       [](const std::unique_ptr<Connection>& c) { return !c->done(); });
    std::move(split, m_open.end(), std::back_inserter(finished));
    m_open.erase(split, m_open.end());
  }
}

void HttpServer::AcceptLoop() {
  for (;;) {
    SOCKET client = accept(m_listener, nullptr, nullptr);
    if (client == INVALID_SOCKET) {
      // A failed accept ends the loop only during a stop; otherwise the next client gets its turn.
      if (WaitStopped(0)) return;
      continue;
    }
    if (WaitStopped(0)) {
      closesocket(client);
      return;
    }
    // Finished connections are cleared away when a new client comes, so the last ones keep their
    // sockets until then or until Stop.
    ReapFinished();
    ++m_connections;
    auto connection = std::make_unique<Connection>(this, client);
    // The connection may already be serving before it is listed. Stop cannot miss it, as it joins
    // this thread before it takes the list.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_open.push_back(std::move(connection));
  }
}

// Runs for the life of one connection, and returning ends it. buffer outlives each request, so
// bytes that arrive early count towards the next one.
void HttpServer::Serve(SOCKET socket) {
  std::string buffer;
  char chunk[8192];
  auto stopped = [this] { return WaitStopped(0); };
  for (;;) {
    size_t headerEnd;
    while ((headerEnd = buffer.find("\r\n\r\n")) == std::string::npos) {
      if (buffer.size() > kMaxHeaderBytes) {
        static const char kTooLarge[] = "HTTP/1.1 431 Request Header Fields Too Large\r\nContent-Length: 0\r\n"
                                        "Connection: close\r\n\r\n";
        SendAll(socket, kTooLarge, sizeof(kTooLarge) - 1);
        return;
      }
      int received = ReceiveSome(socket, chunk, sizeof(chunk), stopped);
      if (received <= 0) return;
      buffer.append(chunk, static_cast<size_t>(received));
    }
    std::string head = buffer.substr(0, headerEnd);
    buffer.erase(0, headerEnd + 4);

    Request request;
    size_t lineEnd = head.find("\r\n");
    std::string requestLine = head.substr(0, lineEnd);
    size_t firstSpace = requestLine.find(' ');
    size_t secondSpace = requestLine.find(' ', firstSpace + 1);
    // Without a first space the second search starts at 0 and finds none either, so both are
    // tested here. Such a request is dropped without an answer.
    if (firstSpace == std::string::npos || secondSpace == std::string::npos) return;
    request.method = requestLine.substr(0, firstSpace);
    request.path = DecodePath(requestLine.substr(firstSpace + 1, secondSpace - firstSpace - 1));
    request.keepAlive = requestLine.compare(secondSpace + 1, std::string::npos, "HTTP/1.1") == 0;
    long long requestBody = 0;
    // at stands on the line break before a header line. In "GET / HTTP/1.1\r\nHost: x" it starts
    // at 14, the line at 16, and the missing next break ends the loop.
    for (size_t at = lineEnd; at != std::string::npos && at < head.size();) {
      size_t next = head.find("\r\n", at + 2);
      std::string line = head.substr(at + 2, next == std::string::npos ? std::string::npos : next - at - 2);
      at = next;
      size_t colon = line.find(':');
      if (colon == std::string::npos) continue;
      std::string name = LowerAscii(line.substr(0, colon));
      std::string value = LowerAscii(line.substr(colon + 1));
      value.erase(0, value.find_first_not_of(" \t"));
      // "close" wins. Otherwise HTTP/1.1 stays open by default, and an older version does so if
      // the value begins with "keep-alive".
      if (name == "connection") request.keepAlive = value.find("close") == std::string::npos &&
                                                    (request.keepAlive || value.find("keep-alive") == 0);
      if (name == "content-length") requestBody = _atoi64(value.c_str());
      if (name == "range" && value.compare(0, 6, "bytes=") == 0 && value.back() == '-')
        request.rangeStart = _atoi64(value.c_str() + 6);
    }
    // A request body is read and dropped.
    while (requestBody > static_cast<long long>(buffer.size())) {
      int received = ReceiveSome(socket, chunk, sizeof(chunk), stopped);
      if (received <= 0) return;
      buffer.append(chunk, static_cast<size_t>(received));
    }
    // Left in the buffer, the body would be parsed as the next request line.
    buffer.erase(0, static_cast<size_t>(requestBody));

    if (!HandleRequest(socket, request)) return;
  }
}

HttpServer::Answer HttpServer::Resolve(const std::string& path) const {
  Answer answer;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // A route wins over a file of the same path. Its body is copied, so the lock is not held while
    // a slow client receives it.
    auto route = m_routes.find(path);
    if (route != m_routes.end()) {
      if (route->second.redirectStatus != 0) {
        answer.status = route->second.redirectStatus;
        answer.location = route->second.location;
        answer.contentType = "text/plain";
      } else {
        answer.body = route->second.body;
        answer.contentType = route->second.contentType;
      }
      answer.length = static_cast<long long>(answer.body.size());
      return answer;
    }
  }
  if (!m_root.empty() && IsSafeFilePath(path)) {
    std::wstring file = m_root + Brisa::Utf8ToWide(path);
    std::replace(file.begin(), file.end(), L'/', L'\\');
    WIN32_FILE_ATTRIBUTE_DATA data;
    // Reads the size without opening the file; SendBody opens it later. A folder ends as 404, like
    // a missing file or a refused path.
    if (GetFileAttributesExW(file.c_str(), GetFileExInfoStandard, &data) &&
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      answer.file = file;
      answer.length = (static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
      return answer;
    }
  }
  answer.status = 404;
  answer.contentType = "text/plain";
  answer.body = "not found\n";
  answer.length = static_cast<long long>(answer.body.size());
  return answer;
}

// Returns whether the connection can take another request. A silent fault comes first, then the
// method check, then a fault's status and last the real answer, so a POST to a path with a 503
// fault gets 405.
bool HttpServer::HandleRequest(SOCKET socket, const Request& request) {
  Fault fault;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Counted before anything is decided, so refused and faulted requests are included.
    ++m_requestCounts[request.path];
    auto found = m_faults.find(request.path);
    if (found != m_faults.end()) fault = found->second;
  }
  if (fault.neverAnswer) {
    // Silent until the server stops or the client gives up.
    char scratch[512];
    while (ReceiveSome(socket, scratch, sizeof(scratch), [this] { return WaitStopped(0); }) > 0) {
    }
    return false;
  }
  Answer answer;
  if (request.method != "GET" && request.method != "HEAD") {
    answer.status = 405;
    answer.contentType = "text/plain";
  } else if (fault.status != 0) {
    answer.status = fault.status;
    answer.contentType = "text/plain";
    answer.body = std::to_string(fault.status) + " " + ReasonPhrase(fault.status) + "\n";
    answer.length = static_cast<long long>(answer.body.size());
  } else {
    answer = Resolve(request.path);
  }

  // The part of the body a Range request asks for.
  long long offset = 0;
  std::string rangeLine;
  if (answer.status == 200 && request.rangeStart >= 0 && !fault.ignoreRange) {
    if (request.rangeStart >= answer.length) {
      answer = Answer();
      answer.status = 416;
      answer.contentType = "text/plain";
      rangeLine = "Content-Range: bytes */" + std::to_string(Resolve(request.path).length) + "\r\n";
    } else {
      offset = request.rangeStart;
      // Header and body agree with each other but not with the request: asked for 1000, the answer
      // starts at 500.
      if (fault.rangeAnswer == Fault::RangeAnswer::kStartsElsewhere) offset /= 2;
      rangeLine = "Content-Range: bytes " + std::to_string(offset) + "-" + std::to_string(answer.length - 1) + "/" +
                  std::to_string(answer.length) + "\r\n";
      answer.status = 206;
    }
  }
  const long long length = answer.length - offset;
  // For kWrongBytes the head names the right range while the bytes come from the beginning: a
  // request from 400 in a 1000-byte body gets bytes 0 to 599 announced as 400 to 999.
  const long long bodyStart = fault.rangeAnswer == Fault::RangeAnswer::kWrongBytes ? 0 : offset;

  const bool hostile = fault.headByteDelayMs != 0 || !fault.framingHeaders.empty() ||
                       fault.chunked != Fault::Chunked::kNone;
  const long long announced = fault.announcedLength >= 0 ? fault.announcedLength : length;
  // A body shorter than announced can only end with the connection.
  const bool keepAlive = request.keepAlive && m_keepAlive && fault.dropAfterBytes < 0 && announced <= length &&
                         !hostile;
  // Chunked framing wins over the fault's own headers, and those over Content-Length.
  // framingHeaders must end in its own line break, since the next header follows directly.
  std::string framing;
  if (fault.chunked != Fault::Chunked::kNone) {
    framing = "Transfer-Encoding: chunked\r\n";
  } else if (!fault.framingHeaders.empty()) {
    framing = fault.framingHeaders;
  } else {
    framing = "Content-Length: " + std::to_string(announced) + "\r\n";
  }
  std::string head = "HTTP/1.1 " + std::to_string(answer.status) + " " + ReasonPhrase(answer.status) +
                     "\r\nContent-Type: " + answer.contentType + "\r\n" + framing + rangeLine +
                     "Connection: " + (keepAlive ? "keep-alive" : "close") + "\r\n";
  if (!answer.location.empty()) head += "Location: " + answer.location + "\r\n";
  head += "\r\n";
  if (!SendHead(socket, head, fault)) return false;
  // The head is the same as for GET, length included, but no body follows.
  if (request.method == "HEAD") return keepAlive;

  if (fault.chunked != Fault::Chunked::kNone) {
    SendChunked(socket, answer, fault);
    shutdown(socket, SD_SEND);
    return false;
  }
  // With 100 bytes, an announced 50 sends 50, and an announced 200 sends 100 and then closes.
  // Custom framing restores the full length, and dropAfterBytes can shorten any of these.
  long long toSend = std::min(announced, length);
  if (!fault.framingHeaders.empty()) toSend = length;
  if (fault.dropAfterBytes >= 0) toSend = std::min(toSend, fault.dropAfterBytes);
  if (!SendBody(socket, request.path, answer, fault, bodyStart, toSend)) return false;
  if (!keepAlive) shutdown(socket, SD_SEND);
  return keepAlive;
}

bool HttpServer::SendHead(SOCKET socket, const std::string& head, const Fault& fault) {
  if (fault.headByteDelayMs == 0) return SendAll(socket, head.data(), head.size());
  for (char c : head) {
    // The pause follows each byte, so a head of 200 bytes at 10 ms takes about two seconds. A stop
    // ends it midway.
    if (!SendAll(socket, &c, 1) || WaitStopped(fault.headByteDelayMs)) return false;
  }
  return true;
}

// The body in chunks of `chunkSize`, spoilt as the fault says.
bool HttpServer::SendChunked(SOCKET socket, const Answer& answer, const Fault& fault) {
  const std::string body = answer.file.empty() ? answer.body : ReadWholeFile(answer.file);
  // At least 1, or the loop below would not advance.
  const size_t chunkSize = std::max<DWORD>(fault.chunkSize, 1);
  bool first = true;
  for (size_t offset = 0; offset < body.size(); offset += chunkSize) {
    if (fault.chunkDelayMs != 0 && WaitStopped(fault.chunkDelayMs)) return false;
    const size_t size = std::min(chunkSize, body.size() - offset);
    std::string chunk = Hex(size) + "\r\n";
    if (first && fault.chunked == Fault::Chunked::kCutMidChunk) {
      // The size line promises the whole chunk but half of it follows: for 1000 bytes, "3e8" and
      // then 500 bytes.
      chunk += body.substr(offset, size / 2);
      return SendAll(socket, chunk.data(), chunk.size());
    }
    chunk += body.substr(offset, size);
    // Puts ten more bytes where the client expects the line break that closes the chunk.
    if (first && fault.chunked == Fault::Chunked::kChunkLongerThanSaid) chunk += std::string(10, 'X');
    chunk += "\r\n";
    if (!SendAll(socket, chunk.data(), chunk.size())) return false;
    first = false;
  }
  // The chunks sent are whole, so the missing zero-size chunk is the client's one sign that the
  // body was cut.
  if (fault.chunked == Fault::Chunked::kCutBeforeLastChunk) return true;
  static const char kLastChunk[] = "0\r\n\r\n";
  return SendAll(socket, kLastChunk, sizeof(kLastChunk) - 1);
}

bool HttpServer::SendBody(SOCKET socket, const std::string& path, const Answer& answer, const Fault& fault,
                          long long start, long long length) {
  // Unpaced bodies go in large blocks: the server is not what a download measures.
  constexpr size_t kUnpacedBlock = 1024 * 1024;
  // With a delay the fault's size is used as it is, so size and delay set the speed: 4096 bytes
  // every 100 ms is about 40 KB/s.
  const size_t chunkSize = fault.chunkDelayMs == 0 ? std::max<size_t>(fault.chunkSize, kUnpacedBlock)
                                                   : std::max<DWORD>(fault.chunkSize, 1);
  // An invalid handle stands for a body in memory; the next check tells that from a file that
  // failed to open. Sharing lets others write, rename or delete the file meanwhile.
  Brisa::ScopedHandle file(answer.file.empty()
                               ? INVALID_HANDLE_VALUE
                               : CreateFileW(answer.file.c_str(), GENERIC_READ,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                             OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!answer.file.empty() && !file.valid()) return false;
  if (file.valid() && start > 0) {
    LARGE_INTEGER position;
    position.QuadPart = start;
    if (!SetFilePointerEx(file.get(), position, nullptr, FILE_BEGIN)) return false;
  }
  std::vector<char> chunk(chunkSize);
  long long offset = 0;
  while (offset < length) {
    if (fault.chunkDelayMs != 0 && WaitStopped(fault.chunkDelayMs)) return false;
    if (WaitStopped(0)) return false;
    size_t size = static_cast<size_t>(std::min<long long>(static_cast<long long>(chunkSize), length - offset));
    if (file.valid()) {
      DWORD read = 0;
      // Reading nothing means that the file has become shorter than announced. Returning false
      // closes the connection, as the promised length can no longer be met.
      if (!ReadFile(file.get(), chunk.data(), static_cast<DWORD>(size), &read, nullptr) || read == 0) return false;
      size = read;
    } else {
      memcpy(chunk.data(), answer.body.data() + start + offset, size);
    }
    if (fault.corrupt) {
      // Inverts the bytes at positions 0, 1000, 2000 and so on, counted from the start of the body
      // and not of this block. A download resumed at 1500 therefore finds the same byte 2000
      // spoilt, and the length stays right.
      for (size_t i = 0; i < size; ++i)
        if ((start + offset + static_cast<long long>(i)) % 1000 == 0) chunk[i] = static_cast<char>(~chunk[i]);
    }
    if (!SendAll(socket, chunk.data(), size)) return false;
    offset += static_cast<long long>(size);
    // Added block by block, so BodyBytesSent can be watched while a download is still running.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bodyBytesSent[path] += static_cast<long long>(size);
  }
  return true;
}

}  // namespace VexoHttp
