#pragma once
// The text side of HTTP/1.1 for the client: addresses, request heads, answer
// heads and the chunked coding. Pure functions, no I/O.
#include <windows.h>

#include <algorithm>
#include <string>

namespace VexoHttp {

struct Address {
  bool secure = false;
  std::string host;         // as the address gives it ("127.0.0.1", "example.com", "::1" without brackets)
  WORD port = 0;
  std::string target;       // "/path?query", percent-encoded, never empty
};

// An http:// or https:// address with a host; false for anything else.
bool ParseAddress(const std::wstring& url, Address* out);
// The address as text again ("http://host:port/target").
std::wstring FormatAddress(const Address& address);
// Where a Location value points, seen from `base`; false for another scheme
// or a value that is not an address.
bool ResolveLocation(const Address& base, const std::string& location, Address* out);

// "Range: bytes=<rangeStart>-\r\n" for a positive `rangeStart`, else nothing:
// the one form both transports ask for the rest of a part file in.
std::string RangeHeaderLine(ULONGLONG rangeStart);
// GET with Host, Accept-Encoding identity, Connection close and, for a
// positive `rangeStart`, "Range: bytes=<rangeStart>-".
std::string RequestHead(const Address& address, ULONGLONG rangeStart);

struct AnswerHead {
  int status = 0;
  bool chunked = false;
  bool hasLength = false;
  ULONGLONG length = 0;
  std::string location;
  bool hasRange = false;       // a Content-Range "bytes first-last/total" was sent
  ULONGLONG rangeFirst = 0;
  ULONGLONG rangeTotal = 0;    // 0 when the total is "*"
};

// Parses the head up to (not including) its blank line; answers false when
// the status line, a header line, the Content-Length (not one decimal number,
// several that disagree), the transfer coding (anything but "chunked"), or
// both framings at once make the answer unusable.
bool ParseAnswerHead(const std::string& head, AnswerHead* out);

// Decodes a chunked body incrementally: Feed() hands over raw bytes and
// answers how many it used; decoded data goes to `emit`.
class ChunkedDecoder {
 public:
  enum class State { kSize, kData, kDataEnd, kTrailer, kDone, kBroken };

  template <typename Emit>
  size_t Feed(const char* data, size_t size, const Emit& emit) {
    size_t used = 0;
    while (used < size && m_state != State::kDone && m_state != State::kBroken) {
      if (m_state == State::kData) {
        const size_t take = static_cast<size_t>(std::min<ULONGLONG>(m_remaining, size - used));
        if (!emit(data + used, take)) {
          m_state = State::kBroken;
          m_writeFailed = true;
          break;
        }
        used += take;
        m_remaining -= take;
        if (m_remaining == 0) m_state = State::kDataEnd;
      } else {
        Step(data[used++]);
      }
    }
    return used;
  }
  State state() const { return m_state; }
  bool writeFailed() const { return m_writeFailed; }

 private:
  void Step(char c);
  bool EndSizeLine();

  State m_state = State::kSize;
  std::string m_line;
  ULONGLONG m_remaining = 0;
  int m_trailerLines = 0;
  bool m_writeFailed = false;
};

}  // namespace VexoHttp
