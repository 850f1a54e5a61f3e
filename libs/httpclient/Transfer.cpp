#include "Transfer.h"

#include <algorithm>

namespace VexoHttp {
namespace {

constexpr ULONGLONG kProgressIntervalMs = 100;
constexpr ULONGLONG kProgressBytes = 1024 * 1024;
constexpr size_t kMinimumRead = 4096;

DownloadLimits WithDefaults(DownloadLimits limits) {
  if (limits.connectTimeoutMs == 0) limits.connectTimeoutMs = DownloadLimits::kDefaultConnectTimeoutMs;
  if (limits.firstByteTimeoutMs == 0) limits.firstByteTimeoutMs = DownloadLimits::kDefaultFirstByteTimeoutMs;
  if (limits.lowSpeedBytes == 0) limits.lowSpeedBytes = DownloadLimits::kDefaultLowSpeedBytes;
  if (limits.lowSpeedSeconds == 0) limits.lowSpeedSeconds = DownloadLimits::kDefaultLowSpeedSeconds;
  return limits;
}

bool IsRedirectStatus(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// A range answer continues the part file only when its Content-Range starts
// where the part ends and, with a length and a known total, reaches the total.
bool ContinuesPart(const AnswerHead& head, ULONGLONG held) {
  if (!head.hasRange || head.rangeFirst != held) return false;
  return !head.hasLength || head.rangeTotal == 0 || head.rangeFirst + head.length == head.rangeTotal;
}

}  // namespace

TransferClock::TransferClock(const DownloadLimits& limits, const std::atomic<bool>* stop, ULONGLONG maxBytesPerSecond,
                             const ProgressCallback* progress)
    : m_limits(WithDefaults(limits)),
      m_stop(stop),
      m_maxBytesPerSecond(maxBytesPerSecond),
      m_progress(progress != nullptr && *progress ? progress : nullptr),
      m_lowSpeedBytes(m_limits.lowSpeedBytes),
      m_lowSpeedMs(std::min<DWORD>(m_limits.lowSpeedSeconds, 24 * 3600) * 1000) {
  // A speed limit below the low-speed limit must not end its own transfer.
  if (maxBytesPerSecond != 0) {
    const ULONGLONG allowed = maxBytesPerSecond * m_limits.lowSpeedSeconds / 2;
    if (allowed < m_lowSpeedBytes) m_lowSpeedBytes = static_cast<DWORD>(std::max<ULONGLONG>(allowed, 1));
  }
}

void TransferClock::StartConnect() { m_connectStart = GetTickCount64(); }

void TransferClock::StartRequest() {
  m_requestStart = GetTickCount64();
  m_headDone = false;
  m_windowStart = m_requestStart;
  m_windowBytes = 0;
}

// The head was the first-byte limit's; the low-speed window starts with the body.
void TransferClock::HeadDone() {
  m_headDone = true;
  m_windowStart = GetTickCount64();
  m_windowBytes = 0;
}

void TransferClock::StartBody() { m_bodyStart = GetTickCount64(); }

DWORD TransferClock::CheckConnect() const {
  if (stopped()) return kHttpErrorStopped;
  if (GetTickCount64() - m_connectStart >= m_limits.connectTimeoutMs) return kHttpErrorTimeout;
  return kHttpOk;
}

DWORD TransferClock::Check() {
  if (stopped()) return kHttpErrorStopped;
  const ULONGLONG now = GetTickCount64();
  if (!m_headDone && now - m_requestStart >= m_limits.firstByteTimeoutMs) return kHttpErrorTimeout;
  if (now - m_windowStart >= m_lowSpeedMs) {
    // Nothing at all is a server that stopped answering; a trickle is too slow.
    if (m_windowBytes == 0) return kHttpErrorTimeout;
    if (m_windowBytes < m_lowSpeedBytes) return kHttpErrorTooSlow;
    m_windowStart = now;
    m_windowBytes = 0;
  }
  return kHttpOk;
}

void TransferClock::Count(size_t bytes) {
  m_windowBytes += bytes;
  // The quota of this window is met: the next window starts now, so a stall
  // is seen at most the low-speed time after the last good stretch.
  if (m_windowBytes >= m_lowSpeedBytes) {
    m_windowStart = GetTickCount64();
    m_windowBytes = 0;
  }
}

DWORD TransferClock::Pace(ULONGLONG bodyBytes) {
  if (m_maxBytesPerSecond == 0) return kHttpOk;
  for (;;) {
    if (stopped()) return kHttpErrorStopped;
    const ULONGLONG due = bodyBytes * 1000 / m_maxBytesPerSecond;
    const ULONGLONG elapsed = GetTickCount64() - m_bodyStart;
    if (elapsed >= due) return kHttpOk;
    // Waiting on purpose is not the server's slowness.
    Sleep(static_cast<DWORD>(std::min<ULONGLONG>(due - elapsed, kSliceMs)));
    m_windowStart = GetTickCount64();
    m_windowBytes = 0;
  }
}

size_t TransferClock::ReadBound(size_t size) const {
  if (m_maxBytesPerSecond == 0) return size;
  return std::max<size_t>(kMinimumRead, static_cast<size_t>(std::min<ULONGLONG>(size, m_maxBytesPerSecond / 10)));
}

void TransferClock::Progress(ULONGLONG held, ULONGLONG total, bool force) {
  if (m_progress == nullptr) return;
  const ULONGLONG now = GetTickCount64();
  if (!force && m_progressSent && now - m_lastProgressTick < kProgressIntervalMs &&
      held - m_lastProgressHeld < kProgressBytes)
    return;
  m_progressSent = true;
  m_lastProgressTick = now;
  m_lastProgressHeld = held;
  (*m_progress)(held, total);
}

AnswerKind AcceptHead(const Address& address, const AnswerHead& head, ULONGLONG rangeAsked, bool anySuccess,
                      BodySink& sink, Outcome* outcome, ULONGLONG* bodyTotal) {
  *bodyTotal = 0;
  outcome->status = static_cast<DWORD>(head.status);
  if (head.status >= 100 && head.status < 200 && head.status != 101) return AnswerKind::kInterim;
  if (IsRedirectStatus(head.status)) {
    if (head.location.empty() || !ResolveLocation(address, head.location, &outcome->next)) {
      outcome->error = kHttpErrorRedirect;
      return AnswerKind::kFailed;
    }
    outcome->redirect = true;
    return AnswerKind::kRedirect;
  }
  if (head.status >= 400) {
    outcome->error = static_cast<DWORD>(head.status);
    return AnswerKind::kFailed;
  }
  if (head.status < 200 || head.status >= 300 ||
      (!anySuccess && head.status != 200 && !(head.status == 206 && rangeAsked > 0))) {
    outcome->error = kHttpErrorHttpStatus;
    return AnswerKind::kFailed;
  }

  ULONGLONG total = 0;
  if (head.status == 206 && rangeAsked > 0) {
    if (!ContinuesPart(head, sink.held())) {
      outcome->error = kHttpErrorRangeMismatch;
      return AnswerKind::kFailed;
    }
    total = head.rangeTotal != 0 ? head.rangeTotal : head.hasLength ? sink.held() + head.length : 0;
  } else {
    if (head.status == 206) {  // a part nobody asked for
      outcome->error = kHttpErrorBadAnswer;
      return AnswerKind::kFailed;
    }
    if (DWORD error = sink.Restart()) {
      outcome->error = error;
      return AnswerKind::kFailed;
    }
    total = head.hasLength ? head.length : 0;
  }
  *bodyTotal = total;
  if (head.status == 204) {
    if (DWORD error = sink.Begin(0)) {
      outcome->error = error;
      return AnswerKind::kFailed;
    }
    return AnswerKind::kEmptyBody;
  }
  // Without a length or chunks the end of the body cannot be told from a
  // broken connection.
  if (!head.hasLength && !head.chunked) {
    outcome->error = kHttpErrorIncomplete;
    return AnswerKind::kFailed;
  }
  if (DWORD error = sink.Begin(total)) {
    outcome->error = error;
    return AnswerKind::kFailed;
  }
  return AnswerKind::kBody;
}

}  // namespace VexoHttp
