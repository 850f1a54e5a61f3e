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
    if (total > m_maxBytes) return kHttpErrorTooLarge;
    m_body->reserve(static_cast<size_t>(total));  // bounded by maxBytes above
    return kHttpOk;
  }
  DWORD Write(const char* data, size_t size) override {
    if (size > m_maxBytes - m_body->size()) return kHttpErrorTooLarge;
    m_body->append(data, size);
    return kHttpOk;
  }

 private:
  std::string* m_body;
  size_t m_maxBytes;
};

bool FileExists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Follows redirects (http to https too, never back) until an answer ends the
// request; a part file that the server refuses to continue (416) is started
// once more from its beginning.
Outcome Fetch(const Address& first, BodySink& sink, TransferClock& clock, bool anySuccess) {
  Address address = first;
  int redirects = 0;
  bool restarted = false;
  for (;;) {
    Outcome outcome = address.secure ? FetchOverWinHttp(address, sink, clock, anySuccess)
                                     : FetchOverSocket(address, sink, clock, anySuccess);
    if (outcome.redirect) {
      if (++redirects > kMaxRedirects || (address.secure && !outcome.next.secure)) {
        outcome.redirect = false;
        outcome.error = kHttpErrorRedirect;
        return outcome;
      }
      address = outcome.next;
      continue;
    }
    if (outcome.error == 416 && sink.held() > 0 && !restarted) {
      restarted = true;
      if (DWORD error = sink.Restart()) {
        outcome.error = error;
        return outcome;
      }
      continue;
    }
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
  const Outcome outcome = Fetch(address, part, clock, request.anySuccessStatus);
  result.httpStatus = outcome.status;
  result.bytes = part.held();
  result.error = outcome.error;
  if (result.error == kHttpOk) result.error = part.CommitTo(request.targetPath, request.replaceExisting);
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
  const Outcome outcome = Fetch(address, sink, clock, true);
  result.httpStatus = outcome.status;
  result.error = outcome.error;
  if (result.error != kHttpOk) body->clear();
  result.bytes = body->size();
  return result;
}

}  // namespace VexoHttp
