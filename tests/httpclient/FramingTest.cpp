// The client's text side on its own: where redirects point, and which answer
// heads are refused.
#include <gtest/gtest.h>

#include "HttpFraming.h"

using VexoHttp::Address;
using VexoHttp::AnswerHead;

namespace {

TEST(HttpFraming, LocationsResolveAgainstTheAddressTheyCameFrom) {
  Address base;
  ASSERT_TRUE(VexoHttp::ParseAddress(L"http://127.0.0.1:8080/dir/sub/file.bin?x=1", &base));
  EXPECT_EQ(base.target, "/dir/sub/file.bin?x=1");
  struct Case {
    const char* location;
    const wchar_t* expected;  // null: refused
  } cases[] = {
      {"/other", L"http://127.0.0.1:8080/other"},
      {"next.bin", L"http://127.0.0.1:8080/dir/sub/next.bin"},
      {"../up/./f", L"http://127.0.0.1:8080/dir/up/f"},
      {"../../../../f", L"http://127.0.0.1:8080/f"},
      {"?y=2", L"http://127.0.0.1:8080/dir/sub/file.bin?y=2"},
      {"//example.org/a", L"http://example.org/a"},
      {"https://example.org:8443/a b", L"https://example.org:8443/a%20b"},
      {"HTTP://EXAMPLE.ORG/", L"http://EXAMPLE.ORG/"},
      {"ftp://127.0.0.1/f", nullptr},
      {"file:///C:/windows/win.ini", nullptr},
      {"javascript:alert(1)", nullptr},
      {"http://user:secret@example.org/", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.location);
    Address resolved;
    const bool ok = VexoHttp::ResolveLocation(base, c.location, &resolved);
    EXPECT_EQ(ok, c.expected != nullptr);
    if (ok && c.expected != nullptr) {
      EXPECT_EQ(VexoHttp::FormatAddress(resolved), c.expected);
    }
  }
}

TEST(HttpFraming, AnswerHeadsWithUnusableFramingAreRefused) {
  struct Case {
    const char* head;
    bool accepted;
  } cases[] = {
      {"HTTP/1.1 200 OK\r\nContent-Length: 12", true},
      {"HTTP/1.1 200 OK\r\ncontent-length:12 \r\nContent-Length: 12", true},
      {"HTTP/1.0 200", true},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: Chunked", true},
      {"HTTP/1.1 200 OK\r\nContent-Length: 12\r\nContent-Length: 13", false},
      {"HTTP/1.1 200 OK\r\nContent-Length: 0x10", false},
      {"HTTP/1.1 200 OK\r\nContent-Length: -1", false},
      {"HTTP/1.1 200 OK\r\nContent-Length: 1 2", false},
      {"HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999", false},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked, chunked", false},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked", false},
      {"HTTP/1.1 200 OK\r\n Content-Length: 12", false},
      {"HTTP/1.1 200 OK\r\nContent-Length : 12", false},
      {"HTTP/1.1 200 OK\r\nno colon", false},
      {"HTTP/2 200", false},
      {"HTTP/1.1 20 OK", false},
      {"ICY 200 OK", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.head);
    AnswerHead head;
    EXPECT_EQ(VexoHttp::ParseAnswerHead(c.head, &head), c.accepted);
  }
}

TEST(HttpFraming, ChunkedBodiesDecodeOnlyWhenWellFormed) {
  struct Case {
    const char* raw;
    VexoHttp::ChunkedDecoder::State end;
    const char* decoded;
  } cases[] = {
      {"5\r\nhello\r\n6;ext=1\r\n world\r\n0\r\n\r\n", VexoHttp::ChunkedDecoder::State::kDone, "hello world"},
      {"5\r\nhello\r\n0\r\nTrailer: x\r\n\r\n", VexoHttp::ChunkedDecoder::State::kDone, "hello"},
      {"5\r\nhello, world\r\n0\r\n\r\n", VexoHttp::ChunkedDecoder::State::kBroken, "hello"},
      {"5\r\nhel", VexoHttp::ChunkedDecoder::State::kData, "hel"},
      {"5\r\nhello\r\n", VexoHttp::ChunkedDecoder::State::kSize, "hello"},
      {"z\r\nhello\r\n", VexoHttp::ChunkedDecoder::State::kBroken, ""},
      {"5\nhello\r\n", VexoHttp::ChunkedDecoder::State::kBroken, ""},
      {"10000000000000000\r\n", VexoHttp::ChunkedDecoder::State::kBroken, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.raw);
    VexoHttp::ChunkedDecoder decoder;
    std::string decoded;
    // Byte by byte: the state must not depend on how the bytes arrive.
    for (const char* p = c.raw; *p != '\0'; ++p)
      decoder.Feed(p, 1, [&](const char* data, size_t size) {
        decoded.append(data, size);
        return true;
      });
    EXPECT_EQ(decoder.state(), c.end);
    EXPECT_EQ(decoded, c.decoded);
  }
}

}  // namespace
