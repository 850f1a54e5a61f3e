/*
 * Carries out a download to a file or into memory. Both entry points check the address, build a
 * sink and a clock, and pass them to one loop that picks the transport, follows redirects and
 * restarts a part the server will not continue. The body reaches its destination only through the
 * sink, so the loop is the same for both. A file download is moved to its target only after the
 * loop reports success.
 */
#include "HttpClient.h"

#include "PartFile.h"
#include "Transfer.h"
#include "util/DosDeviceName.h"

namespace VexoHttp {
namespace {

constexpr int kMaxRedirects = 10;

class MemorySink final : public BodySink {
 public:
  MemorySink(std::string* body, size_t maxBytes) : m_body(body), m_maxBytes(maxBytes) {}
  ULONGLONG held() const override { return m_body->size(); }
  DWORD Restart() override {
    m_body->clear();
    return kHttpOk;
  }
  DWORD Begin(ULONGLONG total) override {
    // An announced size over the bound is refused before any memory is reserved. An unknown size
    // arrives as 0 and passes, which leaves the bound to Write.
    if (total > m_maxBytes) return kHttpErrorTooLarge;
    m_body->reserve(static_cast<size_t>(total));  // bounded by maxBytes above
    return kHttpOk;
  }
  DWORD Write(const char* data, size_t size) override {
    // Written as a subtraction so that the sum cannot overflow. The body never grows past
    // m_maxBytes, so the difference does not wrap either.
    if (size > m_maxBytes - m_body->size()) return kHttpErrorTooLarge;
    m_body->append(data, size);
    return kHttpOk;
  }

 private:
  std::string* m_body;
  size_t m_maxBytes;
};

// Counts the body against the file's bounds on its way to the real sink.
class BoundedSink final : public BodySink {
 public:
  BoundedSink(BodySink& inner, FileAttempts* attempts) : m_inner(inner), m_attempts(attempts) {}
  ULONGLONG held() const override { return m_inner.held(); }
  DWORD Restart() override { return m_inner.Restart(); }
  DWORD Begin(ULONGLONG total) override {
    // Gives a file of unknown size its byte bound before the first body byte is counted.
    if (m_attempts != nullptr) m_attempts->Announced(total);
    return m_inner.Begin(total);
  }
  DWORD Write(const char* data, size_t size) override {
    // Bytes are counted before they are written, so the piece that crosses the bound never reaches
    // the inner sink.
    if (m_attempts != nullptr && !m_attempts->Spend(size)) return kHttpErrorBoundSpent;
    return m_inner.Write(data, size);
  }

 private:
  BodySink& m_inner;
  FileAttempts* m_attempts;
};

// A folder of that name counts as existing too.
bool FileExists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// A part file the server will not continue (416), or whose range answer
// does not continue it, starts from 0: a 416 once per download, a range
// answer once per file (`attempts`) or per download. True: ask again.
bool StartPartAgain(BodySink& sink, FileAttempts* attempts, bool* restarted, Outcome* outcome) {
  // With nothing held there is no part to drop, so the server's answer stands as the error.
  if (sink.held() == 0) return false;
  bool again = false;
  if (outcome->error == 416) {
    again = !*restarted;
  } else if (outcome->error == kHttpErrorRangeMismatch) {
    // The attempts object remembers the restart across the caller's retries, while the local flag
    // lasts for one Fetch only. When the restart is refused, the part is still dropped but the
    // error stays in the outcome.
    again = attempts != nullptr ? attempts->TakeRangeRestart() : !*restarted;
  } else {
    return false;
  }
  *restarted = true;
  // A part the server answered wrongly is dropped either way.
  if (DWORD error = sink.Restart()) {
    // A failed restart replaces the server's error, because the local file is now what stops the
    // download.
    outcome->error = error;
    return false;
  }
  return again;
}

// Follows redirects (http to https too, never back) until an answer ends the
// request.
Outcome Fetch(const Address& first, BodySink& sink, TransferClock& clock, bool anySuccess,
              FileAttempts* attempts) {
  Address address = first;
  int redirects = 0;
  bool restarted = false;
  for (;;) {
    Outcome outcome = address.secure ? FetchOverWinHttp(address, sink, clock, anySuccess)
                                     : FetchOverSocket(address, sink, clock, anySuccess);
    if (outcome.redirect) {
      // Ten redirects are followed and the eleventh fails. The check against leaving https
      // compares with the address just asked, so a chain that has once reached https cannot return
      // to http.
      if (++redirects > kMaxRedirects || (address.secure && !outcome.next.secure)) {
        outcome.redirect = false;
        outcome.error = kHttpErrorRedirect;
        return outcome;
      }
      address = outcome.next;
      continue;
    }
    // Asks the current address again, which may be the one a redirect led to. This does not use up
    // a redirect, and the restarted flag keeps it from looping.
    if (StartPartAgain(sink, attempts, &restarted, &outcome)) continue;
    return outcome;
  }
}

}  // namespace

const wchar_t* DescribeError(DWORD error) {
  switch (error) {
    case kHttpOk: return L"complete";
    case kHttpErrorConnect: return L"cannot reach the server";
    case kHttpErrorBadAddress: return L"the address is not an http or https address";
    case kHttpErrorRedirect: return L"too many redirects, or a redirect that cannot be followed";
    case kHttpErrorIncomplete: return L"the file arrived incomplete";
    case kHttpErrorWriteFile: return L"cannot write the local file";
    case kHttpErrorStopped: return L"the download was stopped";
    case kHttpErrorTimeout: return L"the server did not answer in time";
    case kHttpErrorHttpStatus: return L"the server's answer is neither the file nor an error";
    case kHttpErrorFileExists: return L"the local file already exists";
    case kHttpErrorSecure: return L"the secure connection failed";
    case kHttpErrorBadAnswer: return L"the server's answer is malformed";
    case kHttpErrorTooSlow: return L"the server sent too slowly";
    case kHttpErrorLocalPath: return L"the local name is a DOS device name";
    case kHttpErrorTooLarge: return L"the file is larger than allowed";
    case kHttpErrorRangeMismatch: return L"the server answered a part other than the one asked for";
    case kHttpErrorBoundSpent: return L"the download took more attempts or bytes than allowed";
    // Has its own text and so must not fall to the general 4xx answer below; 403, for example,
    // gives "the server refused the request".
    case 404: return L"the server has no such file";
    default:
      if (error >= 400 && error < 500) return L"the server refused the request";
      if (error >= 500 && error < 600) return L"the server failed";
      return L"unknown failure";
  }
}

DownloadResult Download(const DownloadRequest& request) {
  DownloadResult result;
  Address address;
  if (!ParseAddress(request.url, &address)) {
    result.error = kHttpErrorBadAddress;
    return result;
  }
  const std::wstring partPath = request.partPath.empty() ? request.targetPath + L".part" : request.partPath;
  // Both paths are checked because a caller may name the part file separately. This and the
  // existing-target check come before the request, so a refusal here costs no network traffic.
  if (request.targetPath.empty() || Brisa::PathNamesDosDevice(request.targetPath) ||
      Brisa::PathNamesDosDevice(partPath)) {
    result.error = kHttpErrorLocalPath;
    return result;
  }
  if (!request.replaceExisting && FileExists(request.targetPath)) {
    result.error = kHttpErrorFileExists;
    return result;
  }
  PartFile part(partPath, request.resume, request.createFoldersBelow, request.observer);
  TransferClock clock(request.limits, request.stop, request.maxBytesPerSecond, &request.progress);
  // The loop writes through the bounded sink, but holding, committing and abandoning are done on
  // the part file itself.
  BoundedSink bounded(part, request.attempts);
  const Outcome outcome = Fetch(address, bounded, clock, request.anySuccessStatus, request.attempts);
  result.httpStatus = outcome.status;
  // Read before the commit or Abandon below, so the result tells how far the transfer got even
  // when the part is not kept. Callers pass this number to FileAttempts::Failed.
  result.bytes = part.held();
  result.error = outcome.error;
  if (result.error == kHttpOk) result.error = part.CommitTo(request.targetPath, request.replaceExisting);
  // Tested again rather than in an else branch, because a failed CommitTo must also reach Abandon.
  if (result.error != kHttpOk) part.Abandon(request.keepPartOnFailure);
  return result;
}

DownloadResult FetchToMemory(const std::wstring& url, const DownloadLimits& limits, size_t maxBytes,
                             std::string* body, const std::atomic<bool>* stop) {
  DownloadResult result;
  body->clear();
  Address address;
  if (!ParseAddress(url, &address)) {
    result.error = kHttpErrorBadAddress;
    return result;
  }
  MemorySink sink(body, maxBytes);
  TransferClock clock(limits, stop, 0, nullptr);
  // Accepts any success status and passes no attempts object, so a memory fetch is bounded by
  // maxBytes and the time limits.
  const Outcome outcome = Fetch(address, sink, clock, true, nullptr);
  result.httpStatus = outcome.status;
  result.error = outcome.error;
  // Clearing before the size is taken makes bytes 0 on failure, so a caller never sees half a
  // list.
  if (result.error != kHttpOk) body->clear();
  result.bytes = body->size();
  return result;
}

}  // namespace VexoHttp
