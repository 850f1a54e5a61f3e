// Plain http straight over Winsock: one connection per request, non-blocking
// reads into a large buffer, waits in short slices so that the stop flag and
// the limits are seen at once.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "Transfer.h"

namespace VexoHttp {
namespace {

constexpr size_t kReceiveBytes = 4 * 1024 * 1024;
constexpr size_t kMaxHeadBytes = 64 * 1024;

class WinsockSession {
 public:
  WinsockSession() {
    WSADATA data;
    m_started = WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }
  ~WinsockSession() {
    if (m_started) WSACleanup();
  }
  WinsockSession(const WinsockSession&) = delete;
  WinsockSession& operator=(const WinsockSession&) = delete;
  bool started() const { return m_started; }

 private:
  bool m_started = false;
};

class Connection {
 public:
  Connection() = default;
  ~Connection() { Close(); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  DWORD Open(const Address& address, TransferClock& clock) {
    addrinfo hints = {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string port = std::to_string(address.port);
    if (getaddrinfo(address.host.c_str(), port.c_str(), &hints, &found) != 0 || found == nullptr)
      return kHttpErrorConnect;
    DWORD error = kHttpErrorConnect;
    for (addrinfo* candidate = found; candidate != nullptr; candidate = candidate->ai_next) {
      error = TryConnect(*candidate, clock);
      if (error == kHttpOk || error == kHttpErrorStopped || error == kHttpErrorTimeout) break;
    }
    freeaddrinfo(found);
    return error;
  }

  DWORD SendAll(const std::string& data, TransferClock& clock) {
    size_t sent = 0;
    while (sent < data.size()) {
      const int count = send(m_socket, data.data() + sent, static_cast<int>(data.size() - sent), 0);
      if (count > 0) {
        sent += static_cast<size_t>(count);
        continue;
      }
      if (WSAGetLastError() != WSAEWOULDBLOCK) return kHttpErrorConnect;
      if (DWORD error = clock.Check()) return error;
      Wait(false);
    }
    return kHttpOk;
  }

  // Some bytes into `buffer` (`*received` > 0), or the peer's end (0).
  DWORD Receive(char* buffer, size_t size, size_t* received, TransferClock& clock) {
    for (;;) {
      const int count = recv(m_socket, buffer, static_cast<int>(size), 0);
      if (count > 0) {
        *received = static_cast<size_t>(count);
        clock.Count(*received);
        return clock.Check();
      }
      if (count == 0) {
        *received = 0;
        return kHttpOk;
      }
      if (WSAGetLastError() != WSAEWOULDBLOCK) return kHttpErrorConnect;
      if (DWORD error = clock.Check()) return error;
      Wait(true);
    }
  }

 private:
  DWORD TryConnect(const addrinfo& candidate, TransferClock& clock) {
    Close();
    m_socket = socket(candidate.ai_family, candidate.ai_socktype, candidate.ai_protocol);
    if (m_socket == INVALID_SOCKET) return kHttpErrorConnect;
    u_long nonBlocking = 1;
    if (ioctlsocket(m_socket, FIONBIO, &nonBlocking) != 0) return kHttpErrorConnect;
    if (connect(m_socket, candidate.ai_addr, static_cast<int>(candidate.ai_addrlen)) == 0) return kHttpOk;
    if (WSAGetLastError() != WSAEWOULDBLOCK) return kHttpErrorConnect;
    for (;;) {
      fd_set writable;
      fd_set failed;
      FD_ZERO(&writable);
      FD_ZERO(&failed);
      FD_SET(m_socket, &writable);
      FD_SET(m_socket, &failed);
      timeval slice = {0, static_cast<long>(TransferClock::kSliceMs * 1000)};
      const int ready = select(0, nullptr, &writable, &failed, &slice);
      if (ready < 0) return kHttpErrorConnect;
      if (ready > 0) {
        if (FD_ISSET(m_socket, &failed)) return kHttpErrorConnect;
        int socketError = 0;
        int length = sizeof(socketError);
        if (getsockopt(m_socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&socketError), &length) != 0 ||
            socketError != 0)
          return kHttpErrorConnect;
        return kHttpOk;
      }
      if (DWORD error = clock.CheckConnect()) return error;
    }
  }

  void Wait(bool forReading) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(m_socket, &set);
    timeval slice = {0, static_cast<long>(TransferClock::kSliceMs * 1000)};
    select(0, forReading ? &set : nullptr, forReading ? nullptr : &set, nullptr, &slice);
  }

  void Close() {
    if (m_socket != INVALID_SOCKET) closesocket(m_socket);
    m_socket = INVALID_SOCKET;
  }

  SOCKET m_socket = INVALID_SOCKET;
};

// The answer's head: bytes up to the blank line go to `head`; what came
// after stays in `buffer` from `*bodyStart` to `*bodyEnd`. The first
// `carried` bytes of `buffer` are already there (after an interim answer).
DWORD ReceiveHead(Connection& connection, std::vector<char>& buffer, size_t carried, size_t* bodyStart,
                  size_t* bodyEnd, std::string* head, TransferClock& clock) {
  static const char kBlankLine[] = "\r\n\r\n";
  size_t filled = carried;
  size_t searched = 0;
  for (;;) {
    if (filled > 0) {
      const char* found = std::search(buffer.data() + searched, buffer.data() + filled, kBlankLine, kBlankLine + 4);
      if (found != buffer.data() + filled) {
        const size_t end = static_cast<size_t>(found - buffer.data());
        head->assign(buffer.data(), end);
        *bodyStart = end + 4;
        *bodyEnd = filled;
        return kHttpOk;
      }
      if (filled >= kMaxHeadBytes + 4) return kHttpErrorBadAnswer;
      searched = filled < 3 ? 0 : filled - 3;
    }
    size_t received = 0;
    if (DWORD error = connection.Receive(buffer.data() + filled, kMaxHeadBytes + 4 - filled, &received, clock))
      return error;
    if (received == 0) return filled == 0 ? kHttpErrorConnect : kHttpErrorIncomplete;
    filled += received;
  }
}

DWORD ReceiveLengthBody(Connection& connection, std::vector<char>& buffer, size_t start, size_t end,
                        ULONGLONG length, ULONGLONG total, BodySink& sink, TransferClock& clock) {
  ULONGLONG remaining = length;
  ULONGLONG bodyBytes = 0;
  for (;;) {
    const size_t usable = static_cast<size_t>(std::min<ULONGLONG>(end - start, remaining));
    if (usable > 0) {
      if (DWORD error = sink.Write(buffer.data() + start, usable)) return error;
      remaining -= usable;
      bodyBytes += usable;
      clock.Progress(sink.held(), total, remaining == 0);
    }
    if (remaining == 0) return kHttpOk;  // bytes past the announced length are not part of the body
    if (DWORD error = clock.Pace(bodyBytes)) return error;
    size_t received = 0;
    const size_t wanted = clock.ReadBound(static_cast<size_t>(std::min<ULONGLONG>(buffer.size(), remaining)));
    if (DWORD error = connection.Receive(buffer.data(), wanted, &received, clock)) return error;
    if (received == 0) return kHttpErrorIncomplete;
    start = 0;
    end = received;
  }
}

DWORD ReceiveChunkedBody(Connection& connection, std::vector<char>& buffer, size_t start, size_t end,
                         BodySink& sink, TransferClock& clock) {
  ChunkedDecoder decoder;
  DWORD writeError = kHttpOk;
  ULONGLONG bodyBytes = 0;
  auto emit = [&](const char* data, size_t size) {
    writeError = sink.Write(data, size);
    bodyBytes += size;
    return writeError == kHttpOk;
  };
  for (;;) {
    decoder.Feed(buffer.data() + start, end - start, emit);
    if (writeError != kHttpOk) return writeError;
    if (decoder.state() == ChunkedDecoder::State::kBroken) return kHttpErrorBadAnswer;
    if (decoder.state() == ChunkedDecoder::State::kDone) {
      clock.Progress(sink.held(), 0, true);  // a chunked body never announced its size
      return kHttpOk;
    }
    clock.Progress(sink.held(), 0, false);
    if (DWORD error = clock.Pace(bodyBytes)) return error;
    size_t received = 0;
    if (DWORD error = connection.Receive(buffer.data(), clock.ReadBound(buffer.size()), &received, clock))
      return error;
    if (received == 0) return kHttpErrorIncomplete;  // the zero chunk never came
    start = 0;
    end = received;
  }
}

}  // namespace

Outcome FetchOverSocket(const Address& address, BodySink& sink, TransferClock& clock, bool anySuccess) {
  Outcome outcome;
  WinsockSession winsock;
  if (!winsock.started()) {
    outcome.error = kHttpErrorConnect;
    return outcome;
  }
  Connection connection;
  clock.StartConnect();
  if ((outcome.error = connection.Open(address, clock)) != kHttpOk) return outcome;
  const ULONGLONG rangeAsked = sink.held();
  clock.StartRequest();
  if ((outcome.error = connection.SendAll(RequestHead(address, rangeAsked), clock)) != kHttpOk) return outcome;

  std::vector<char> buffer(std::max(kReceiveBytes, kMaxHeadBytes + 4));
  size_t carried = 0;
  for (;;) {
    std::string headText;
    size_t start = 0;
    size_t end = 0;
    if ((outcome.error = ReceiveHead(connection, buffer, carried, &start, &end, &headText, clock)) != kHttpOk)
      return outcome;
    AnswerHead head;
    if (!ParseAnswerHead(headText, &head)) {
      outcome.error = kHttpErrorBadAnswer;
      return outcome;
    }
    ULONGLONG total = 0;
    switch (AcceptHead(address, head, rangeAsked, anySuccess, sink, &outcome, &total)) {
      case AnswerKind::kInterim:
        // An interim answer (100 Continue) has no body; the real one follows.
        if (end > start) memmove(buffer.data(), buffer.data() + start, end - start);
        carried = end - start;
        continue;
      case AnswerKind::kRedirect:
      case AnswerKind::kFailed:
        return outcome;
      case AnswerKind::kEmptyBody:
        clock.Progress(sink.held(), sink.held(), true);
        return outcome;
      case AnswerKind::kBody:
        break;
    }
    clock.HeadDone();
    clock.StartBody();
    clock.Progress(sink.held(), total, true);
    outcome.error = head.chunked ? ReceiveChunkedBody(connection, buffer, start, end, sink, clock)
                                 : ReceiveLengthBody(connection, buffer, start, end, head.length, total, sink, clock);
    return outcome;
  }
}

}  // namespace VexoHttp
