// VexoHttp::Download and FetchToMemory against the local test server: every
// hostile answer ends in time with its code, and a failed download leaves the
// target as it was and no part file behind.
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "HttpClient.h"
#include "HttpServer.h"
#include "Staging.h"
#include "TestFiles.h"

using VexoHttp::DownloadLimits;
using VexoHttp::DownloadRequest;
using VexoHttp::DownloadResult;
using VexoHttp::Fault;
using VexoHttp::HttpServer;

namespace {

std::string Pattern(size_t size) {
  std::string bytes(size, '\0');
  unsigned value = 2166136261u;
  for (char& c : bytes) {
    value = value * 16777619u + 13;
    c = static_cast<char>(value >> 24);
  }
  return bytes;
}

// Short limits: every stall ends after about a second.
DownloadLimits ShortLimits() {
  DownloadLimits limits;
  limits.connectTimeoutMs = 1000;
  limits.firstByteTimeoutMs = 1000;
  limits.lowSpeedBytes = 1024;
  limits.lowSpeedSeconds = 1;
  return limits;
}

// The MD5 of `bytes` taken in one piece.
std::wstring WholeMd5(const std::string& bytes) {
  VexoHttp::BodyMd5 md5;
  md5.Piece(bytes.data(), bytes.size());
  std::wstring hex;
  EXPECT_TRUE(md5.Finish(L"", &hex));
  return hex;
}

ULONGLONG ElapsedMs(ULONGLONG since) { return GetTickCount64() - since; }

class HttpClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.valid());
    server.AddRoute("/f", body);
    ASSERT_TRUE(server.Start());
    target = folder.Write(L"target.bin", "old content");
  }

  DownloadRequest Request(const std::string& path = "/f") const {
    DownloadRequest request;
    request.url = server.Url(path);
    request.targetPath = target;
    request.limits = ShortLimits();
    return request;
  }
  void ExpectTargetUntouched() const {
    EXPECT_EQ(ReadFileBytes(target), "old content");
    EXPECT_FALSE(FileExistsAt(target + L".part"));
    EXPECT_EQ(folder.ListNames(), L"target.bin");
  }

  const std::string body = Pattern(300000);
  TempDirectory folder;
  HttpServer server;
  std::wstring target;
};

struct FaultCase {
  const char* name;
  Fault fault;
  DWORD expected;
};

Fault Make(void (*change)(Fault&)) {
  Fault fault;
  change(fault);
  return fault;
}

const FaultCase kFaultCases[] = {
    {"NeverAnswers", Make([](Fault& f) { f.neverAnswer = true; }), VexoHttp::kHttpErrorTimeout},
    {"HeadOneByteAtATime", Make([](Fault& f) { f.headByteDelayMs = 50; }), VexoHttp::kHttpErrorTimeout},
    {"TrickledBody", Make([](Fault& f) { f.chunkSize = 1; f.chunkDelayMs = 20; }), VexoHttp::kHttpErrorTooSlow},
    {"ChunkedCutBeforeLastChunk", Make([](Fault& f) { f.chunked = Fault::Chunked::kCutBeforeLastChunk; }),
     VexoHttp::kHttpErrorIncomplete},
    {"ChunkLongerThanAnnounced", Make([](Fault& f) { f.chunked = Fault::Chunked::kChunkLongerThanSaid; }),
     VexoHttp::kHttpErrorBadAnswer},
    {"ChunkedCutMidChunk", Make([](Fault& f) { f.chunked = Fault::Chunked::kCutMidChunk; }),
     VexoHttp::kHttpErrorIncomplete},
    {"LengthTwoToThe63", Make([](Fault& f) { f.framingHeaders = "Content-Length: 9223372036854775808\r\n"; }),
     VexoHttp::kHttpErrorBadAnswer},
    {"LengthText", Make([](Fault& f) { f.framingHeaders = "Content-Length: lots\r\n"; }),
     VexoHttp::kHttpErrorBadAnswer},
    {"LengthEmpty", Make([](Fault& f) { f.framingHeaders = "Content-Length: \r\n"; }),
     VexoHttp::kHttpErrorBadAnswer},
    {"LengthSigned", Make([](Fault& f) { f.framingHeaders = "Content-Length: +300000\r\n"; }),
     VexoHttp::kHttpErrorBadAnswer},
    {"TwoLengthsThatDisagree", Make([](Fault& f) { f.framingHeaders = "Content-Length: 300000\r\nContent-Length: 10\r\n"; }),
     VexoHttp::kHttpErrorBadAnswer},
    {"LengthListThatDisagrees", Make([](Fault& f) { f.framingHeaders = "Content-Length: 300000, 10\r\n"; }),
     VexoHttp::kHttpErrorBadAnswer},
    {"LengthAndChunked",
     Make([](Fault& f) { f.framingHeaders = "Content-Length: 300000\r\nTransfer-Encoding: chunked\r\n"; }),
     VexoHttp::kHttpErrorBadAnswer},
    {"UnknownTransferCoding", Make([](Fault& f) { f.framingHeaders = "Transfer-Encoding: gzip\r\n"; }),
     VexoHttp::kHttpErrorBadAnswer},
    {"NoFramingAtAll", Make([](Fault& f) { f.framingHeaders = "X-Length: unknown\r\n"; }),
     VexoHttp::kHttpErrorIncomplete},
    {"ShorterThanAnnounced", Make([](Fault& f) { f.announcedLength = 300100; }), VexoHttp::kHttpErrorIncomplete},
    {"DroppedMidBody", Make([](Fault& f) { f.dropAfterBytes = 100000; }), VexoHttp::kHttpErrorIncomplete},
    {"NotFound", Make([](Fault& f) { f.status = 404; }), 404},
    {"ServerError", Make([](Fault& f) { f.status = 500; }), 500},
};

class HttpClientFaultTest : public HttpClientTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(HttpClientFaultTest, EndsInTimeWithItsCodeAndKeepsTheTarget) {
  server.SetFault("/f", GetParam().fault);
  const ULONGLONG start = GetTickCount64();
  const DownloadResult result = VexoHttp::Download(Request());
  EXPECT_EQ(result.error, GetParam().expected) << VexoHttp::DescribeError(result.error);
  EXPECT_LT(ElapsedMs(start), 5000u);  // one-second limits, with room for a loaded machine
  ExpectTargetUntouched();
}

INSTANTIATE_TEST_SUITE_P(Faults, HttpClientFaultTest, ::testing::ValuesIn(kFaultCases),
                         [](const ::testing::TestParamInfo<FaultCase>& info) { return info.param.name; });

TEST_F(HttpClientTest, CompleteBodiesReplaceTheTarget) {
  struct Case {
    const char* name;
    Fault fault;
  } cases[] = {
      {"length", Fault()},
      {"chunked", Make([](Fault& f) { f.chunked = Fault::Chunked::kComplete; f.chunkSize = 7000; })},
      {"two equal lengths", Make([](Fault& f) { f.framingHeaders = "Content-Length: 300000\r\nContent-Length: 300000\r\n"; })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    folder.Write(L"target.bin", "old content");
    server.SetFault("/f", c.fault);
    const DownloadResult result = VexoHttp::Download(Request());
    EXPECT_EQ(result.error, VexoHttp::kHttpOk);
    EXPECT_EQ(result.httpStatus, 200u);
    EXPECT_EQ(result.bytes, body.size());
    EXPECT_TRUE(ReadFileBytes(target) == body);
    EXPECT_EQ(folder.ListNames(), L"target.bin");
  }
}

TEST_F(HttpClientTest, RedirectsAreFollowedWithinBounds) {
  server.AddRedirect("/moved", "/f", 301);
  server.AddRedirect("/relative/here", "../f");
  server.AddRedirect("/loop-a", "/loop-b");
  server.AddRedirect("/loop-b", "/loop-a");
  server.AddRedirect("/ftp", "ftp://127.0.0.1/f");
  server.AddRedirect("/file", "file:///C:/windows/win.ini");
  server.AddRedirect("/nowhere", "");

  EXPECT_EQ(VexoHttp::Download(Request("/moved")).error, VexoHttp::kHttpOk);
  EXPECT_TRUE(ReadFileBytes(target) == body);
  folder.Write(L"target.bin", "old content");
  EXPECT_EQ(VexoHttp::Download(Request("/relative/here")).error, VexoHttp::kHttpOk);
  folder.Write(L"target.bin", "old content");
  for (const char* path : {"/loop-a", "/ftp", "/file", "/nowhere"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(VexoHttp::Download(Request(path)).error, VexoHttp::kHttpErrorRedirect);
    ExpectTargetUntouched();
  }
  EXPECT_LE(server.RequestCount("/loop-a") + server.RequestCount("/loop-b"), 11);
}

TEST_F(HttpClientTest, StopEndsAStalledTransferWithinASecond) {
  Fault trickle;  // slow, but fast enough for the low-speed limit
  trickle.chunkSize = 2048;
  trickle.chunkDelayMs = 100;
  server.SetFault("/f", trickle);
  std::atomic<bool> stop{false};
  ULONGLONG stoppedAt = 0;
  DownloadRequest request = Request();
  request.limits = DownloadLimits();  // the defaults would let it run for minutes
  request.stop = &stop;
  request.progress = [&](ULONGLONG received, ULONGLONG) {
    if (received >= 4096 && !stop) {
      stoppedAt = GetTickCount64();
      stop = true;
    }
  };
  const DownloadResult result = VexoHttp::Download(request);
  EXPECT_EQ(result.error, VexoHttp::kHttpErrorStopped);
  ASSERT_NE(stoppedAt, 0u);
  EXPECT_LT(ElapsedMs(stoppedAt), 1000u);
  ExpectTargetUntouched();
}

TEST_F(HttpClientTest, AKeptPartFileIsResumedWithARange) {
  Fault drop;
  drop.dropAfterBytes = 120000;
  server.SetFault("/f", drop);
  DownloadRequest request = Request();
  request.keepPartOnFailure = true;
  request.resume = true;
  DownloadResult result = VexoHttp::Download(request);
  EXPECT_EQ(result.error, VexoHttp::kHttpErrorIncomplete);
  EXPECT_EQ(result.bytes, 120000u);
  EXPECT_EQ(ReadFileBytes(target + L".part"), body.substr(0, 120000));
  EXPECT_EQ(ReadFileBytes(target), "old content");

  server.ClearFault("/f");
  // The digest taken while downloading covers the part held before as well.
  VexoHttp::BodyMd5 md5;
  request.observer = &md5;
  ULONGLONG firstProgress = ~0ull;
  request.progress = [&](ULONGLONG received, ULONGLONG total) {
    if (firstProgress == ~0ull) firstProgress = received;
    EXPECT_EQ(total, body.size());
  };
  result = VexoHttp::Download(request);
  EXPECT_EQ(result.error, VexoHttp::kHttpOk);
  EXPECT_EQ(result.httpStatus, 206u);
  EXPECT_EQ(firstProgress, 120000u);
  EXPECT_TRUE(ReadFileBytes(target) == body);
  EXPECT_EQ(folder.ListNames(), L"target.bin");
  std::wstring digest;
  EXPECT_TRUE(md5.Finish(target, &digest));
  EXPECT_EQ(digest, WholeMd5(body));
}

TEST_F(HttpClientTest, BodyMd5KnownAnswers) {
  EXPECT_EQ(WholeMd5(""), L"d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(WholeMd5("abc"), L"900150983cd24fb0d6963f7d28e17f72");
  VexoHttp::BodyMd5 md5;
  md5.Piece("stale", 5);
  md5.Restart();
  md5.Piece("a", 1);
  md5.Piece("bc", 2);
  std::wstring digest;
  EXPECT_TRUE(md5.Finish(L"", &digest));
  EXPECT_EQ(digest, L"900150983cd24fb0d6963f7d28e17f72");
  EXPECT_FALSE(md5.Finish(L"", &digest)) << "a finished digest takes no more";
}

// Pieces that arrive faster than they are hashed are read back from the
// file that holds the body; the digest is that of the whole body either way.
TEST_F(HttpClientTest, BodyMd5ThatFallsBehindReadsTheRestFromTheFile) {
  const std::string large = Pattern(24u << 20);
  const std::wstring file = folder.Write(L"large.bin", large);
  std::wstring expected;
  ASSERT_TRUE(VexoManifest::FileMd5(file, expected));
  VexoHttp::BodyMd5 md5;
  md5.Piece(large.data(), large.size());
  std::wstring digest;
  EXPECT_TRUE(md5.Finish(file, &digest));
  EXPECT_EQ(digest, expected);

  md5.Restart();
  for (size_t at = 0; at < large.size(); at += 65536) md5.Piece(large.data() + at, 65536);
  EXPECT_TRUE(md5.Finish(file, &digest));
  EXPECT_EQ(digest, expected);
}

TEST_F(HttpClientTest, APartFileTheServerWillNotContinueStartsAfresh) {
  struct Case {
    const char* name;
    std::string part;
    bool ignoreRange;
  } cases[] = {
      {"range ignored", body.substr(0, 5000), true},
      {"part already too long (416)", std::string(body.size() + 10, 'x'), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    folder.Write(L"target.bin.part", c.part);
    Fault fault;
    fault.ignoreRange = c.ignoreRange;
    server.SetFault("/f", fault);
    DownloadRequest request = Request();
    request.resume = true;
    // The digest taken while downloading starts over with the body.
    VexoHttp::BodyMd5 md5;
    request.observer = &md5;
    EXPECT_EQ(VexoHttp::Download(request).error, VexoHttp::kHttpOk);
    EXPECT_TRUE(ReadFileBytes(target) == body);
    EXPECT_EQ(folder.ListNames(), L"target.bin");
    std::wstring digest;
    EXPECT_TRUE(md5.Finish(target, &digest));
    EXPECT_EQ(digest, WholeMd5(body));
  }
}

// A range answer must continue the part file: one that does not starts the
// file from 0 once for the file's attempts, then fails; a file's attempts
// also bound the bytes it may take.
TEST_F(HttpClientTest, RangeAnswersAndBytesObeyTheFilesAttempts) {
  struct Case {
    const char* name;
    Fault::RangeAnswer rangeAnswer;
    ULONGLONG expectedSize;     // of the file's attempts
    bool restartAlreadyTaken;   // an earlier attempt of the file started it from 0
    DWORD expected;
    int requests;
  } cases[] = {
      {"range starting elsewhere: from 0 once", Fault::RangeAnswer::kStartsElsewhere, body.size(), false,
       VexoHttp::kHttpOk, 2},
      {"range starting elsewhere again", Fault::RangeAnswer::kStartsElsewhere, body.size(), true,
       VexoHttp::kHttpErrorRangeMismatch, 1},
      {"more bytes than the file may take", Fault::RangeAnswer::kHonest, 1000, false, VexoHttp::kHttpErrorBoundSpent,
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::wstring partPath = folder.Write(L"target.bin.part", body.substr(0, 100000));
    Fault fault;
    fault.rangeAnswer = c.rangeAnswer;
    server.SetFault("/f", fault);
    const int before = server.RequestCount("/f");
    VexoHttp::FileAttempts attempts(c.expectedSize, 3);
    ASSERT_TRUE(attempts.Start());
    if (c.restartAlreadyTaken) ASSERT_TRUE(attempts.TakeRangeRestart());
    DownloadRequest request = Request();
    request.resume = true;
    request.keepPartOnFailure = true;
    request.attempts = &attempts;
    const DownloadResult result = VexoHttp::Download(request);
    EXPECT_EQ(result.error, c.expected) << VexoHttp::DescribeError(result.error);
    EXPECT_EQ(server.RequestCount("/f") - before, c.requests);
    if (c.expected == VexoHttp::kHttpOk) {
      EXPECT_TRUE(ReadFileBytes(target) == body);
      folder.Write(L"target.bin", "old content");
    } else {
      EXPECT_FALSE(attempts.Reason().empty());
      EXPECT_FALSE(attempts.Failed(result.bytes));
      EXPECT_EQ(ReadFileBytes(target), "old content");
      DeleteFileW(partPath.c_str());
    }
    EXPECT_EQ(folder.ListNames(), L"target.bin");
  }
}

TEST_F(HttpClientTest, LocalNamesThatAreDevicesAreRefusedBeforeAnyRequest) {
  for (const wchar_t* name : {L"COM1", L"aux", L"LPT1.bin", L"sub\\com2.log", L"NUL.txt", L"con "}) {
    SCOPED_TRACE(name);
    DownloadRequest request = Request();
    request.targetPath = folder.Child(name);
    EXPECT_EQ(VexoHttp::Download(request).error, VexoHttp::kHttpErrorLocalPath);
    request.targetPath = target;
    request.partPath = folder.Child(name);
    EXPECT_EQ(VexoHttp::Download(request).error, VexoHttp::kHttpErrorLocalPath);
  }
  EXPECT_EQ(server.TotalRequests(), 0);
  ExpectTargetUntouched();
}

TEST_F(HttpClientTest, RefusalsBeforeTheTransfer) {
  DownloadRequest request = Request();
  request.replaceExisting = false;
  EXPECT_EQ(VexoHttp::Download(request).error, VexoHttp::kHttpErrorFileExists);
  for (const wchar_t* url : {L"ftp://127.0.0.1/f", L"http://", L"http://user@127.0.0.1/f", L"http://127.0.0.1:99999/f",
                             L"127.0.0.1/f", L""}) {
    SCOPED_TRACE(url);
    request = Request();
    request.url = url;
    EXPECT_EQ(VexoHttp::Download(request).error, VexoHttp::kHttpErrorBadAddress);
  }
  EXPECT_EQ(server.TotalRequests(), 0);
  ExpectTargetUntouched();
}

TEST_F(HttpClientTest, ProgressStartsAtTheHeadAndEndsAtTheTotal) {
  std::vector<std::pair<ULONGLONG, ULONGLONG>> calls;
  DownloadRequest request = Request();
  request.progress = [&](ULONGLONG received, ULONGLONG total) { calls.emplace_back(received, total); };
  ASSERT_EQ(VexoHttp::Download(request).error, VexoHttp::kHttpOk);
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls.front(), std::make_pair(0ull, static_cast<ULONGLONG>(body.size())));
  EXPECT_EQ(calls.back(), std::make_pair(static_cast<ULONGLONG>(body.size()), static_cast<ULONGLONG>(body.size())));
  for (size_t i = 1; i < calls.size(); ++i) EXPECT_GE(calls[i].first, calls[i - 1].first);

  // A chunked body never announces its size: the total stays 0 to the end.
  server.SetFault("/f", Make([](Fault& f) { f.chunked = Fault::Chunked::kComplete; f.chunkSize = 5000; }));
  calls.clear();
  ASSERT_EQ(VexoHttp::Download(request).error, VexoHttp::kHttpOk);
  ASSERT_GE(calls.size(), 2u);
  for (const auto& call : calls) EXPECT_EQ(call.second, 0u);
  EXPECT_EQ(calls.back().first, body.size());
}

TEST_F(HttpClientTest, TheSpeedLimitHoldsTheTransferBack) {
  DownloadRequest request = Request();
  request.maxBytesPerSecond = 500000;  // 300,000 bytes: at least 0.6 s
  const ULONGLONG start = GetTickCount64();
  ASSERT_EQ(VexoHttp::Download(request).error, VexoHttp::kHttpOk);
  EXPECT_GE(ElapsedMs(start), 500u);
  EXPECT_TRUE(ReadFileBytes(target) == body);
}

TEST_F(HttpClientTest, FetchToMemoryIsBounded) {
  std::string fetched = "stale";
  DownloadResult result = VexoHttp::FetchToMemory(server.Url("/f"), ShortLimits(), body.size(), &fetched);
  EXPECT_EQ(result.error, VexoHttp::kHttpOk);
  EXPECT_TRUE(fetched == body);

  const Fault chunked = Make([](Fault& f) { f.chunked = Fault::Chunked::kComplete; });
  const Fault cut = Make([](Fault& f) { f.chunked = Fault::Chunked::kCutBeforeLastChunk; });
  struct Case {
    const char* name;
    Fault fault;
    size_t maxBytes;
    DWORD expected;
  } cases[] = {
      {"length above the bound", Fault(), body.size() - 1, VexoHttp::kHttpErrorTooLarge},
      {"chunks above the bound", chunked, body.size() - 1, VexoHttp::kHttpErrorTooLarge},
      {"chunks within the bound", chunked, body.size(), VexoHttp::kHttpOk},
      {"cut chunks", cut, body.size(), VexoHttp::kHttpErrorIncomplete},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.SetFault("/f", c.fault);
    fetched = "stale";
    result = VexoHttp::FetchToMemory(server.Url("/f"), ShortLimits(), c.maxBytes, &fetched);
    EXPECT_EQ(result.error, c.expected);
    EXPECT_EQ(fetched.size(), c.expected == VexoHttp::kHttpOk ? body.size() : 0u);
  }
}

TEST_F(HttpClientTest, NoListenerIsAConnectFailure) {
  HttpServer closed;
  ASSERT_TRUE(closed.Start());
  const std::wstring url = closed.Url("/f");
  closed.Stop();
  DownloadRequest request = Request();
  request.url = url;
  EXPECT_EQ(VexoHttp::Download(request).error, VexoHttp::kHttpErrorConnect);
  ExpectTargetUntouched();
}

}  // namespace
