#pragma once
// What the two transports (Winsock for http, WinHTTP for https) share: where
// the body goes, the clock that enforces the limits, the stop flag and the
// speed limit, and what an answer's head means for the download.
#include <windows.h>

#include <atomic>
#include <string>

#include "HttpClient.h"
#include "HttpFraming.h"

namespace VexoHttp {

// Receives the body. Every call answers kHttpOk or the error that ends the
// transfer.
class BodySink {
 public:
  virtual ~BodySink() = default;
  virtual ULONGLONG held() const = 0;  // bytes already held (a part file being resumed), then received
  virtual DWORD Restart() = 0;         // drops what is held: the answer carries the whole body
  virtual DWORD Begin(ULONGLONG total) = 0;  // the whole body's size, 0 when unknown
  virtual DWORD Write(const char* data, size_t size) = 0;
};

// The limits of one download, across its redirects.
class TransferClock {
 public:
  TransferClock(const DownloadLimits& limits, const std::atomic<bool>* stop, ULONGLONG maxBytesPerSecond,
                const ProgressCallback* progress);

  static constexpr DWORD kSliceMs = 100;  // longest wait between two looks at the stop flag

  void StartConnect();
  void StartRequest();    // the request is on its way: first-byte and low-speed limits run
  void HeadDone();        // the whole head arrived
  void StartBody();
  bool stopped() const { return m_stop != nullptr && m_stop->load(); }
  // kHttpOk, or why the transfer must end now.
  DWORD CheckConnect() const;
  DWORD Check();
  void Count(size_t bytes);
  // Waits while the body runs ahead of the speed limit; kHttpOk or kHttpErrorStopped.
  DWORD Pace(ULONGLONG bodyBytes);
  // Bytes the next read may take under the speed limit (at least 4 KiB).
  size_t ReadBound(size_t size) const;
  void Progress(ULONGLONG held, ULONGLONG total, bool force);
  DWORD lowSpeedMs() const { return m_lowSpeedMs; }
  DWORD firstByteMs() const { return m_limits.firstByteTimeoutMs; }
  DWORD connectMs() const { return m_limits.connectTimeoutMs; }

 private:
  DownloadLimits m_limits;
  const std::atomic<bool>* m_stop;
  ULONGLONG m_maxBytesPerSecond;
  const ProgressCallback* m_progress;
  DWORD m_lowSpeedBytes;
  DWORD m_lowSpeedMs;
  ULONGLONG m_connectStart = 0;
  ULONGLONG m_requestStart = 0;
  bool m_headDone = false;
  ULONGLONG m_windowStart = 0;
  ULONGLONG m_windowBytes = 0;
  ULONGLONG m_bodyStart = 0;
  ULONGLONG m_lastProgressTick = 0;
  ULONGLONG m_lastProgressHeld = 0;
  bool m_progressSent = false;
};

// What one request came to.
struct Outcome {
  DWORD error = kHttpOk;
  DWORD status = 0;
  bool redirect = false;
  Address next;  // where the redirect points
};

// How the download goes on after an answer's head.
enum class AnswerKind { kBody, kEmptyBody, kRedirect, kInterim, kFailed };

// Decides from the head, for both transports: error status, redirect,
// success with a body (after Restart/Begin on the sink for a resumed or fresh
// body), or a failure in `outcome` (kHttpErrorRangeMismatch for a range
// answer that does not continue the part: the caller decides about starting
// again). `rangeAsked` is the offset a Range request asked for (0: none).
// `*bodyTotal` is the whole body's size, the part held included (0: unknown).
AnswerKind AcceptHead(const Address& address, const AnswerHead& head, ULONGLONG rangeAsked, bool anySuccess,
                      BodySink& sink, Outcome* outcome, ULONGLONG* bodyTotal);

Outcome FetchOverSocket(const Address& address, BodySink& sink, TransferClock& clock, bool anySuccess);
Outcome FetchOverWinHttp(const Address& address, BodySink& sink, TransferClock& clock, bool anySuccess);

}  // namespace VexoHttp
