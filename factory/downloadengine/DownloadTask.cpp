#include "downloadengine/DownloadTask.h"

#include <winhttp.h>

#include <cwchar>
#include <vector>

#include "core/FactoryLog.h"
#include "interfaces/IDownloadEngine.h"
#include "util/ScopedHandle.h"

namespace BrisaFactory {
namespace {

using Brisa::DownloadConfigRecord;
using Brisa::ScopedHandle;
using Brisa::ScopedInternetHandle;

// The partly written body: removed unless committed into place.
class PartFile {
 public:
  explicit PartFile(const std::wstring& localPath)
      : m_path(localPath + L".~" + std::to_wstring(GetCurrentThreadId()) + L".part"),
        m_file(CreateFileW(m_path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  ~PartFile() {
    m_file.reset();
    if (!m_committed) DeleteFileW(m_path.c_str());
  }
  PartFile(const PartFile&) = delete;
  PartFile& operator=(const PartFile&) = delete;

  bool opened() const { return m_file.valid(); }

  bool Write(const BYTE* data, DWORD size) {
    while (size > 0) {
      DWORD written = 0;
      if (!WriteFile(m_file.get(), data, size, &written, nullptr) || written == 0) return false;
      data += written;
      size -= written;
    }
    return true;
  }

  // Answers 0 or the failure code.
  DWORD Commit(const std::wstring& localPath, bool replaceExisting) {
    m_file.reset();
    DWORD flags = MOVEFILE_WRITE_THROUGH | (replaceExisting ? MOVEFILE_REPLACE_EXISTING : 0);
    if (!MoveFileExW(m_path.c_str(), localPath.c_str(), flags)) {
      DWORD error = GetLastError();
      return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? Brisa::kDownloadErrorFileExists
                                                                          : Brisa::kDownloadErrorWriteFile;
    }
    m_committed = true;
    return 0;
  }

 private:
  std::wstring m_path;
  ScopedHandle m_file;
  bool m_committed = false;
};

constexpr DWORD kSocketTimedOut = 10060;  // WSAETIMEDOUT

DWORD FailureFromWinHttp(DWORD error) {
  FactoryLog(kFactoryLogError, L"[DownloadEngine] WinHTTP error %lu", error);
  switch (error) {
    case ERROR_WINHTTP_TIMEOUT:
    case ERROR_TIMEOUT:
    case kSocketTimedOut:  // what Wine's WinHTTP reports for a receive timeout
      return Brisa::kDownloadErrorTimeout;
    case ERROR_WINHTTP_OPERATION_CANCELLED:
      return Brisa::kDownloadErrorStopped;
    default:
      return Brisa::kDownloadErrorConnect;
  }
}

// A relative path of plain names: no drive, no root, no empty part, and no
// part ending in a dot or a space (Windows drops those, so ".. " is "..").
bool IsPlainRelativePath(const std::wstring& path) {
  if (path.empty() || path.find(L':') != std::wstring::npos) return false;
  size_t start = 0;
  while (true) {
    size_t end = path.find_first_of(L"\\/", start);
    std::wstring part = path.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
    if (part.empty() || part.back() == L'.' || part.back() == L' ') return false;
    if (end == std::wstring::npos) return true;
    start = end + 1;
  }
}

void ReplaceAll(std::wstring& text, wchar_t from, wchar_t to) {
  for (wchar_t& c : text)
    if (c == from) c = to;
}

bool FileExists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Creates the folders between the download folder and the file.
bool CreateParentFolders(const std::wstring& localPath, size_t folderLength) {
  for (size_t cut = localPath.find(L'\\', folderLength + 1); cut != std::wstring::npos;
       cut = localPath.find(L'\\', cut + 1)) {
    const std::wstring folder = localPath.substr(0, cut);
    if (!CreateDirectoryW(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return false;
  }
  return true;
}

ULONGLONG ContentLength(HINTERNET request) {
  wchar_t text[32] = {};
  DWORD size = sizeof(text) - sizeof(wchar_t);
  if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_CONTENT_LENGTH, WINHTTP_HEADER_NAME_BY_INDEX, text, &size,
                           WINHTTP_NO_HEADER_INDEX))
    return 0;
  return _wcstoui64(text, nullptr, 10);
}

DWORD StatusCode(HINTERNET request) {
  DWORD status = 0;
  DWORD size = sizeof(status);
  WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX,
                      &status, &size, WINHTTP_NO_HEADER_INDEX);
  return status;
}

}  // namespace

const wchar_t* RequestFromRecord(const DownloadConfigRecord& record, const std::wstring& folder,
                                 bool replaceExisting, DownloadRequest* out) {
  const Brisa::DownloadAddressServer& server = record.addressServers[0];
  if (record.wAddressServerCount < 1 || server.szHost[0] == L'\0') return L"the record names no host";
  if (server.wPort == 0) return L"the record names no port";
  std::wstring remoteFile(record.szRemoteFile);
  if (!IsPlainRelativePath(remoteFile)) return L"the remote file is not a relative file name";
  std::wstring localFile(record.szLocalFile);
  // The local name comes from the caller's text: it must stay inside the folder.
  if (!IsPlainRelativePath(localFile)) return L"the local file is not a relative path inside the download folder";
  ReplaceAll(remoteFile, L'\\', L'/');
  ReplaceAll(localFile, L'/', L'\\');

  out->secure = record.dwScheme == DownloadConfigRecord::kSchemeHttps;
  out->host = server.szHost;
  out->port = server.wPort;
  out->object = L"/" + std::wstring(record.szServerPath) + remoteFile;
  out->folder = folder;
  out->localPath = folder + L"\\" + localFile;
  out->replaceExisting = replaceExisting;
  out->timeoutMs = record.dwTimeoutMs;
  return nullptr;
}

DWORD RunDownload(const DownloadRequest& request, const std::atomic<bool>& stop, const DownloadProgress& progress) {
  if (!request.replaceExisting && FileExists(request.localPath)) return Brisa::kDownloadErrorFileExists;

  ScopedInternetHandle session(WinHttpOpen(L"VexoDownloadEngine/1.0", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                                           WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
  if (!session) return FailureFromWinHttp(GetLastError());
  if (request.timeoutMs != 0) {
    const int t = static_cast<int>(request.timeoutMs);
    WinHttpSetTimeouts(session.get(), t, t, t, t);
  }
  ScopedInternetHandle connection(WinHttpConnect(session.get(), request.host.c_str(), request.port, 0));
  if (!connection) return FailureFromWinHttp(GetLastError());
  ScopedInternetHandle http(WinHttpOpenRequest(connection.get(), L"GET", request.object.c_str(), nullptr,
                                               WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                               request.secure ? WINHTTP_FLAG_SECURE : 0));
  if (!http) return FailureFromWinHttp(GetLastError());
  if (!WinHttpSendRequest(http.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
      !WinHttpReceiveResponse(http.get(), nullptr))
    return FailureFromWinHttp(GetLastError());

  const DWORD status = StatusCode(http.get());
  if (status >= 400) return status;
  if (status != 200) return Brisa::kDownloadErrorHttpStatus;
  const ULONGLONG total = ContentLength(http.get());

  if (!CreateParentFolders(request.localPath, request.folder.size())) return Brisa::kDownloadErrorWriteFile;
  PartFile part(request.localPath);
  if (!part.opened()) return Brisa::kDownloadErrorWriteFile;

  std::vector<BYTE> buffer(64 * 1024);
  ULONGLONG downloaded = 0;
  progress(0, total);
  while (true) {
    if (stop.load()) return Brisa::kDownloadErrorStopped;
    // Waits only for what the server has sent, so progress and stopping
    // follow the transfer instead of waiting for a full buffer.
    DWORD available = 0;
    if (!WinHttpQueryDataAvailable(http.get(), &available)) return FailureFromWinHttp(GetLastError());
    if (available == 0) break;
    DWORD read = 0;
    const DWORD wanted = available < buffer.size() ? available : static_cast<DWORD>(buffer.size());
    if (!WinHttpReadData(http.get(), buffer.data(), wanted, &read)) return FailureFromWinHttp(GetLastError());
    if (read == 0) break;
    if (!part.Write(buffer.data(), read)) return Brisa::kDownloadErrorWriteFile;
    downloaded += read;
    progress(downloaded, total);
  }
  if (total != 0 && downloaded != total) return Brisa::kDownloadErrorIncomplete;
  return part.Commit(request.localPath, request.replaceExisting);
}

}  // namespace BrisaFactory
