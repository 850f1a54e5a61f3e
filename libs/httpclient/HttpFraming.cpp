#include "HttpFraming.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "util/TextConvert.h"

namespace VexoHttp {
namespace {

constexpr size_t kMaxChunkLine = 4096;
constexpr int kMaxTrailerLines = 100;

std::wstring FromAscii(const std::string& text) { return std::wstring(text.begin(), text.end()); }

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool StartsWithNoCase(const std::string& text, const char* prefix) {
  const size_t length = strlen(prefix);
  if (text.size() < length) return false;
  for (size_t i = 0; i < length; ++i)
    if (Lower(text[i]) != prefix[i]) return false;
  return true;
}

std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return std::string();
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = Lower(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// One decimal number of 1-19 digits that fits a signed 64-bit value.
bool ParseDecimal(const std::string& text, ULONGLONG* out) {
  if (text.empty() || text.size() > 19) return false;
  ULONGLONG value = 0;
  for (char c : text) {
    if (!IsDigit(c)) return false;
    value = value * 10 + static_cast<ULONGLONG>(c - '0');
  }
  if (value > 0x7FFFFFFFFFFFFFFFull) return false;
  *out = value;
  return true;
}

// Characters a request target may not carry as they are: controls, blanks,
// bytes above ASCII and the few that RFC 3986 leaves out. "%" stays itself,
// so an address that arrives percent-encoded is sent unchanged.
bool NeedsEscape(unsigned char c) {
  return c <= 0x20 || c >= 0x7F || strchr("\"<>\\^`{|}", c) != nullptr;
}

std::string EscapeTarget(const std::string& raw) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string escaped;
  escaped.reserve(raw.size());
  for (unsigned char c : raw) {
    if (NeedsEscape(c)) {
      escaped += '%';
      escaped += kHex[c >> 4];
      escaped += kHex[c & 15];
    } else {
      escaped += static_cast<char>(c);
    }
  }
  return escaped;
}

bool IsHostCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || IsDigit(c) || c == '-' || c == '.' || c == '_';
}

// "host", "host:port", "[v6]", "[v6]:port"; no user information.
bool ParseAuthority(const std::string& authority, bool secure, Address* out) {
  if (authority.empty() || authority.find('@') != std::string::npos) return false;
  std::string host;
  std::string port;
  if (authority[0] == '[') {
    const size_t close = authority.find(']');
    if (close == std::string::npos || close < 2) return false;
    host = authority.substr(1, close - 1);
    for (char c : host)
      if (HexDigit(c) < 0 && c != ':' && c != '.') return false;
    if (close + 1 < authority.size()) {
      if (authority[close + 1] != ':') return false;
      port = authority.substr(close + 2);
      if (port.empty()) return false;
    }
  } else {
    const size_t colon = authority.find(':');
    host = authority.substr(0, colon);
    if (colon != std::string::npos) {
      port = authority.substr(colon + 1);
      if (port.empty()) return false;
    }
    if (host.empty()) return false;
    for (char c : host)
      if (!IsHostCharacter(c)) return false;
  }
  unsigned long number = secure ? 443 : 80;
  if (!port.empty()) {
    if (port.size() > 5) return false;
    number = 0;
    for (char c : port) {
      if (!IsDigit(c)) return false;
      number = number * 10 + static_cast<unsigned long>(c - '0');
    }
    if (number == 0 || number > 65535) return false;
  }
  out->secure = secure;
  out->host = host;
  out->port = static_cast<WORD>(number);
  return true;
}

bool ParseNarrowAddress(const std::string& url, Address* out) {
  bool secure;
  size_t rest;
  if (StartsWithNoCase(url, "http://")) {
    secure = false;
    rest = 7;
  } else if (StartsWithNoCase(url, "https://")) {
    secure = true;
    rest = 8;
  } else {
    return false;
  }
  const size_t fragment = url.find('#');
  const std::string withoutFragment = url.substr(0, fragment);
  const size_t authorityEnd = withoutFragment.find_first_of("/?", rest);
  Address address;
  if (!ParseAuthority(withoutFragment.substr(rest, authorityEnd == std::string::npos ? std::string::npos
                                                                                      : authorityEnd - rest),
                      secure, &address))
    return false;
  std::string target = authorityEnd == std::string::npos ? std::string("/") : withoutFragment.substr(authorityEnd);
  if (target[0] == '?') target.insert(0, "/");
  address.target = EscapeTarget(target);
  *out = address;
  return true;
}

std::string HostForHeader(const Address& address) {
  std::string host = address.host.find(':') != std::string::npos ? "[" + address.host + "]" : address.host;
  if (address.port != (address.secure ? 443 : 80)) host += ":" + std::to_string(address.port);
  return host;
}

bool ParseContentRange(const std::string& value, AnswerHead* out) {
  if (!StartsWithNoCase(value, "bytes ")) return false;
  const std::string spec = Trim(value.substr(6));
  const size_t dash = spec.find('-');
  const size_t slash = spec.find('/');
  if (dash == std::string::npos || slash == std::string::npos || slash < dash) return false;
  ULONGLONG first = 0;
  ULONGLONG last = 0;
  ULONGLONG total = 0;
  if (!ParseDecimal(spec.substr(0, dash), &first) || !ParseDecimal(spec.substr(dash + 1, slash - dash - 1), &last) ||
      last < first)
    return false;
  const std::string totalText = spec.substr(slash + 1);
  if (totalText != "*" && (!ParseDecimal(totalText, &total) || total <= last)) return false;
  out->hasRange = true;
  out->rangeFirst = first;
  out->rangeTotal = total;
  return true;
}

// RFC 3986 5.2.4: "/a/b/../c" is "/a/c"; the query is left alone.
std::string RemoveDotSegments(const std::string& target) {
  const size_t query = target.find('?');
  const std::string path = target.substr(0, query);
  std::vector<std::string> kept;
  size_t start = 1;
  bool trailingSlash = false;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string segment = path.substr(start, end - start);
    if (end == path.size()) trailingSlash = segment.empty() || segment == "." || segment == "..";
    if (segment == "..") {
      if (!kept.empty()) kept.pop_back();
    } else if (segment != ".") {
      if (end < path.size() || !segment.empty()) kept.push_back(segment);
    }
    start = end + 1;
  }
  std::string result;
  for (const std::string& segment : kept) result += "/" + segment;
  if (result.empty() || trailingSlash) result += "/";
  return query == std::string::npos ? result : result + target.substr(query);
}

}  // namespace

bool ParseAddress(const std::wstring& url, Address* out) {
  if (url.empty() || url.find(L'\0') != std::wstring::npos) return false;
  const std::string narrow = Brisa::WideToUtf8(url);
  return !narrow.empty() && ParseNarrowAddress(narrow, out);
}

std::wstring FormatAddress(const Address& address) {
  return FromAscii((address.secure ? "https://" : "http://") + HostForHeader(address) + address.target);
}

bool ResolveLocation(const Address& base, const std::string& location, Address* out) {
  const std::string value = Trim(location);
  if (value.empty()) return false;
  // A scheme is letters (and +-.) before the first ":" that comes before any "/", "?" or "#".
  const size_t colon = value.find(':');
  const size_t delimiter = value.find_first_of("/?#");
  if (colon != std::string::npos && (delimiter == std::string::npos || colon < delimiter)) {
    const bool letters = std::all_of(value.begin(), value.begin() + static_cast<std::ptrdiff_t>(colon), [](char c) {
      return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || IsDigit(c) || c == '+' || c == '-' || c == '.';
    });
    if (letters) return ParseNarrowAddress(value, out);
  }
  const std::string scheme = base.secure ? "https:" : "http:";
  if (value.compare(0, 2, "//") == 0) return ParseNarrowAddress(scheme + value, out);
  const std::string origin = scheme + "//" + HostForHeader(base);
  if (value[0] == '/') {
    if (!ParseNarrowAddress(origin + value, out)) return false;
    out->target = RemoveDotSegments(out->target);
    return true;
  }
  const std::string basePath = base.target.substr(0, base.target.find('?'));
  if (value[0] == '?') return ParseNarrowAddress(origin + basePath + value, out);
  if (!ParseNarrowAddress(origin + basePath.substr(0, basePath.rfind('/') + 1) + value, out)) return false;
  out->target = RemoveDotSegments(out->target);
  return true;
}

std::string RangeHeaderLine(ULONGLONG rangeStart) {
  return rangeStart > 0 ? "Range: bytes=" + std::to_string(rangeStart) + "-\r\n" : std::string();
}

std::string RequestHead(const Address& address, ULONGLONG rangeStart) {
  std::string head = "GET " + address.target + " HTTP/1.1\r\nHost: " + HostForHeader(address) +
                     "\r\nUser-Agent: VexoHttp/1.0\r\nAccept: */*\r\nAccept-Encoding: identity\r\n"
                     "Connection: close\r\n";
  return head + RangeHeaderLine(rangeStart) + "\r\n";
}

bool ParseAnswerHead(const std::string& head, AnswerHead* out) {
  AnswerHead answer;
  size_t lineEnd = head.find("\r\n");
  const std::string statusLine = head.substr(0, lineEnd);
  if (statusLine.size() < 12 || statusLine.compare(0, 7, "HTTP/1.") != 0 || !IsDigit(statusLine[7]) ||
      statusLine[8] != ' ' || !IsDigit(statusLine[9]) || !IsDigit(statusLine[10]) || !IsDigit(statusLine[11]) ||
      (statusLine.size() > 12 && statusLine[12] != ' '))
    return false;
  answer.status = (statusLine[9] - '0') * 100 + (statusLine[10] - '0') * 10 + (statusLine[11] - '0');

  bool lengthSeen = false;
  int codings = 0;
  bool locationSeen = false;
  while (lineEnd != std::string::npos) {
    const size_t start = lineEnd + 2;
    lineEnd = head.find("\r\n", start);
    const std::string line = head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
    if (line.empty() || line[0] == ' ' || line[0] == '\t') return false;  // folded or empty: not a header line
    if (line.find_first_of("\r\n") != std::string::npos) return false;
    const size_t colon = line.find(':');
    if (colon == 0 || colon == std::string::npos) return false;
    std::string name = line.substr(0, colon);
    if (name.find_first_of(" \t") != std::string::npos) return false;
    for (char& c : name) c = Lower(c);
    const std::string value = Trim(line.substr(colon + 1));

    if (name == "content-length") {
      // "5" or the list "5, 5": every element one decimal number, all the same.
      size_t at = 0;
      do {
        const size_t comma = value.find(',', at);
        ULONGLONG length = 0;
        if (!ParseDecimal(Trim(value.substr(at, comma == std::string::npos ? std::string::npos : comma - at)),
                          &length))
          return false;
        if (lengthSeen && length != answer.length) return false;
        answer.length = length;
        lengthSeen = true;
        at = comma == std::string::npos ? std::string::npos : comma + 1;
      } while (at != std::string::npos);
    } else if (name == "transfer-encoding") {
      size_t at = 0;
      do {
        const size_t comma = value.find(',', at);
        std::string coding = Trim(value.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
        for (char& c : coding) c = Lower(c);
        if (!coding.empty()) {
          if (coding != "chunked") return false;
          ++codings;
        }
        at = comma == std::string::npos ? std::string::npos : comma + 1;
      } while (at != std::string::npos);
    } else if (name == "location") {
      if (!locationSeen) answer.location = value;
      locationSeen = true;
    } else if (name == "content-range") {
      ParseContentRange(value, &answer);
    }
  }
  if (codings > 1) return false;  // "chunked" twice is not a framing
  answer.chunked = codings == 1;
  answer.hasLength = lengthSeen;
  if (answer.chunked && answer.hasLength) return false;  // two framings: which one the server meant is unknown
  *out = answer;
  return true;
}

void ChunkedDecoder::Step(char c) {
  if (m_line.size() >= kMaxChunkLine) {
    m_state = State::kBroken;
    return;
  }
  switch (m_state) {
    case State::kSize:
      m_line += c;
      if (c == '\n' && !EndSizeLine()) m_state = State::kBroken;
      break;
    case State::kDataEnd:
      // The data must end with CRLF exactly where its size said: more data
      // there means a chunk longer than announced.
      m_line += c;
      if (m_line.size() == 1 && c != '\r') m_state = State::kBroken;
      if (m_line.size() == 2) {
        m_line.clear();
        m_state = c == '\n' ? State::kSize : State::kBroken;
      }
      break;
    case State::kTrailer:
      m_line += c;
      if (c == '\n') {
        if (m_line.size() < 2 || m_line[m_line.size() - 2] != '\r') {
          m_state = State::kBroken;
        } else if (m_line.size() == 2) {
          m_state = State::kDone;
        } else if (++m_trailerLines > kMaxTrailerLines) {
          m_state = State::kBroken;
        }
        m_line.clear();
      }
      break;
    default:
      break;
  }
}

bool ChunkedDecoder::EndSizeLine() {
  if (m_line.size() < 2 || m_line[m_line.size() - 2] != '\r') return false;
  std::string size = m_line.substr(0, m_line.size() - 2);
  m_line.clear();
  size = Trim(size.substr(0, size.find(';')));
  if (size.empty() || size.size() > 15) return false;
  ULONGLONG value = 0;
  for (char c : size) {
    const int digit = HexDigit(c);
    if (digit < 0) return false;
    value = value * 16 + static_cast<ULONGLONG>(digit);
  }
  if (value == 0) {
    m_state = State::kTrailer;
  } else {
    m_remaining = value;
    m_state = State::kData;
  }
  return true;
}

}  // namespace VexoHttp
