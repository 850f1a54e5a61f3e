// https through WinHTTP (certificates, TLS). Redirects are not followed by
// WinHTTP but handed back, so they obey the same rules as over http; the
// framing WinHTTP decodes is checked again by counting.
#include <windows.h>
#include <winhttp.h>

#include <vector>

#include "Transfer.h"
#include "util/ScopedHandle.h"

namespace VexoHttp {
namespace {

using Brisa::ScopedInternetHandle;

constexpr DWORD kReadBytes = 1024 * 1024;

DWORD ErrorFromWinHttp(DWORD error) {
  switch (error) {
    case ERROR_WINHTTP_TIMEOUT:
    case ERROR_TIMEOUT:
    case WSAETIMEDOUT:  // what Wine's WinHTTP reports for a receive timeout
      return kHttpErrorTimeout;
    case ERROR_WINHTTP_OPERATION_CANCELLED:
      return kHttpErrorStopped;
    case ERROR_WINHTTP_INVALID_URL:
    case ERROR_WINHTTP_UNRECOGNIZED_SCHEME:
      return kHttpErrorBadAddress;
    case ERROR_WINHTTP_SECURE_FAILURE:
    case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
    case ERROR_WINHTTP_SECURE_INVALID_CA:
    case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
    case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
    case ERROR_WINHTTP_SECURE_INVALID_CERT:
    case ERROR_WINHTTP_SECURE_CERT_REVOKED:
      return kHttpErrorSecure;
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
    case ERROR_WINHTTP_HEADER_SIZE_OVERFLOW:
      return kHttpErrorBadAnswer;
    default:
      return kHttpErrorConnect;
  }
}

std::wstring Wide(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

// The raw head as the server sent it, for the same checks as over http.
bool RawHead(HINTERNET request, std::string* head) {
  DWORD size = 0;
  WinHttpQueryHeaders(request, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX, nullptr, &size,
                      WINHTTP_NO_HEADER_INDEX);
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) return false;
  std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
  if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX, &text[0], &size,
                           WINHTTP_NO_HEADER_INDEX))
    return false;
  text.resize(size / sizeof(wchar_t));
  while (text.size() >= 2 && text.compare(text.size() - 2, 2, L"\r\n") == 0) text.resize(text.size() - 2);
  head->clear();
  for (wchar_t c : text) {
    if (c > 0xFF) return false;
    *head += static_cast<char>(c);
  }
  return true;
}

}  // namespace

Outcome FetchOverWinHttp(const Address& address, BodySink& sink, TransferClock& clock, bool anySuccess) {
  Outcome outcome;
  ScopedInternetHandle session(WinHttpOpen(L"VexoHttp/1.0", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                           WINHTTP_NO_PROXY_BYPASS, 0));
  if (!session) {
    outcome.error = ErrorFromWinHttp(GetLastError());
    return outcome;
  }
  // A blocking WinHTTP call sees no stop flag: the receive timeout bounds
  // how long one read may wait (the low-speed time, at most the first-byte limit).
  const int connectMs = static_cast<int>(clock.connectMs());
  const int answerMs = static_cast<int>(clock.firstByteMs());
  const int receiveMs = static_cast<int>(std::min(clock.lowSpeedMs(), clock.firstByteMs()));
  WinHttpSetTimeouts(session.get(), connectMs, connectMs, answerMs, answerMs);
  DWORD policy = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
  WinHttpSetOption(session.get(), WINHTTP_OPTION_REDIRECT_POLICY, &policy, sizeof(policy));

  clock.StartConnect();
  ScopedInternetHandle connection(WinHttpConnect(session.get(), Wide(address.host).c_str(), address.port, 0));
  if (!connection) {
    outcome.error = ErrorFromWinHttp(GetLastError());
    return outcome;
  }
  ScopedInternetHandle request(WinHttpOpenRequest(connection.get(), L"GET", Wide(address.target).c_str(), nullptr,
                                                  WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                                  WINHTTP_FLAG_ESCAPE_DISABLE | WINHTTP_FLAG_ESCAPE_DISABLE_QUERY |
                                                      WINHTTP_FLAG_SECURE));
  if (!request) {
    outcome.error = ErrorFromWinHttp(GetLastError());
    return outcome;
  }
  const ULONGLONG rangeAsked = sink.held();
  const std::wstring headers = L"Accept-Encoding: identity\r\n" + Wide(RangeHeaderLine(rangeAsked));
  clock.StartRequest();
  if (!WinHttpSendRequest(request.get(), headers.c_str(), static_cast<DWORD>(headers.size()), WINHTTP_NO_REQUEST_DATA,
                          0, 0, 0) ||
      !WinHttpReceiveResponse(request.get(), nullptr)) {
    outcome.error = ErrorFromWinHttp(GetLastError());
    return outcome;
  }
  if ((outcome.error = clock.Check()) != kHttpOk) return outcome;
  std::string headText;
  AnswerHead head;
  if (!RawHead(request.get(), &headText) || !ParseAnswerHead(headText, &head)) {
    outcome.error = kHttpErrorBadAnswer;
    return outcome;
  }
  ULONGLONG total = 0;
  switch (AcceptHead(address, head, rangeAsked, anySuccess, sink, &outcome, &total)) {
    case AnswerKind::kInterim:
      outcome.error = kHttpErrorHttpStatus;  // WinHTTP hands interim answers over only when they are final
      return outcome;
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
  WinHttpSetTimeouts(request.get(), connectMs, connectMs, answerMs, receiveMs);
  clock.Progress(sink.held(), total, true);
  std::vector<char> buffer(kReadBytes);
  ULONGLONG bodyBytes = 0;
  for (;;) {
    if ((outcome.error = clock.Pace(bodyBytes)) != kHttpOk) return outcome;
    DWORD read = 0;
    const DWORD wanted = static_cast<DWORD>(clock.ReadBound(buffer.size()));
    if (!WinHttpReadData(request.get(), buffer.data(), wanted, &read)) {
      const DWORD error = ErrorFromWinHttp(GetLastError());
      outcome.error = error == kHttpErrorConnect ? kHttpErrorIncomplete : error;
      return outcome;
    }
    if (read == 0) break;
    if (head.hasLength && bodyBytes + read > head.length) read = static_cast<DWORD>(head.length - bodyBytes);
    if ((outcome.error = sink.Write(buffer.data(), read)) != kHttpOk) return outcome;
    bodyBytes += read;
    clock.Count(read);
    if ((outcome.error = clock.Check()) != kHttpOk) return outcome;
    clock.Progress(sink.held(), total, false);
    if (head.hasLength && bodyBytes == head.length) break;
  }
  // WinHTTP ends a chunked body at its zero chunk; a length is counted here.
  if (head.hasLength && bodyBytes != head.length) {
    outcome.error = kHttpErrorIncomplete;
    return outcome;
  }
  clock.Progress(sink.held(), total, true);
  return outcome;
}

}  // namespace VexoHttp
