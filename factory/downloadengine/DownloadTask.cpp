/*
 * Turns a configuration record into a checked download request and carries it out through the
 * shared HTTP client. RequestFromRecord tests the address and both file names before it writes to
 * the output, so a refusal leaves that untouched and answers with the reason. The caller then sets
 * the limits, which are not filled in here, and passes the request to RunDownload. That rebuilds
 * the full address, copies the fields into the client's own request type and blocks until the
 * transfer ends.
 */
#include "downloadengine/DownloadTask.h"

#include <cwchar>

#include "HttpClient.h"
#include "core/FactoryLog.h"
#include "interfaces/IDownloadEngine.h"
#include "util/DosDeviceName.h"

namespace BrisaFactory {
namespace {

using Brisa::DownloadConfigRecord;

// A relative path of plain names: no drive, no root, no empty part, and no
// part ending in a dot or a space (Windows drops those, so ".. " is "..").
bool IsPlainRelativePath(const std::wstring& path) {
  // The colon test shuts out drive letters and also alternate stream names such as "a.txt:b".
  if (path.empty() || path.find(L':') != std::wstring::npos) return false;
  size_t start = 0;
  while (true) {
    size_t end = path.find_first_of(L"\\/", start);
    std::wstring part = path.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
    // "a\..\b" fails at its second part, "\a" at its empty first part and "a/" at its empty last
    // one.
    if (part.empty() || part.back() == L'.' || part.back() == L' ') return false;
    if (end == std::wstring::npos) return true;
    start = end + 1;
  }
}

void ReplaceAll(std::wstring& text, wchar_t from, wchar_t to) {
  for (wchar_t& c : text)
    if (c == from) c = to;
}

// The task's codes are the client's numbers, all of them.
constexpr bool SameCode(DWORD a, DWORD b) { return a == b; }
// RunDownload hands the client's error on untranslated, so a renumbering on either side has to
// break the build here.
static_assert(SameCode(Brisa::kDownloadErrorConnect, VexoHttp::kHttpErrorConnect) &&
                  SameCode(Brisa::kDownloadErrorBadAddress, VexoHttp::kHttpErrorBadAddress) &&
                  SameCode(Brisa::kDownloadErrorRedirect, VexoHttp::kHttpErrorRedirect) &&
                  SameCode(Brisa::kDownloadErrorIncomplete, VexoHttp::kHttpErrorIncomplete) &&
                  SameCode(Brisa::kDownloadErrorWriteFile, VexoHttp::kHttpErrorWriteFile) &&
                  SameCode(Brisa::kDownloadErrorStopped, VexoHttp::kHttpErrorStopped) &&
                  SameCode(Brisa::kDownloadErrorTimeout, VexoHttp::kHttpErrorTimeout) &&
                  SameCode(Brisa::kDownloadErrorHttpStatus, VexoHttp::kHttpErrorHttpStatus) &&
                  SameCode(Brisa::kDownloadErrorFileExists, VexoHttp::kHttpErrorFileExists) &&
                  SameCode(Brisa::kDownloadErrorSecure, VexoHttp::kHttpErrorSecure) &&
                  SameCode(Brisa::kDownloadErrorBadAnswer, VexoHttp::kHttpErrorBadAnswer) &&
                  SameCode(Brisa::kDownloadErrorTooSlow, VexoHttp::kHttpErrorTooSlow) &&
                  SameCode(Brisa::kDownloadErrorLocalPath, VexoHttp::kHttpErrorLocalPath),
              "download engine codes are the client's");

std::wstring AddressOf(const DownloadRequest& request) {
  const std::wstring host = request.host.find(L':') != std::wstring::npos ? L"[" + request.host + L"]" : request.host;
  return (request.secure ? L"https://" : L"http://") + host + L":" + std::to_wstring(request.port) + request.object;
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
  // Windows takes names such as NUL or CON for devices, so putting the folder in front is not
  // enough.
  if (Brisa::PathNamesDosDevice(localFile)) return L"the local file names a DOS device";
  // Done after the checks, which accept both separators: the URL needs "/" and the file path "\".
  ReplaceAll(remoteFile, L'\\', L'/');
  ReplaceAll(localFile, L'/', L'\\');

  out->secure = record.dwScheme == DownloadConfigRecord::kSchemeHttps;
  out->host = server.szHost;
  out->port = server.wPort;
  // No separator is added after szServerPath, so it has to bring its own: "dir/sub/" and
  // "file.bin" give "/dir/sub/file.bin".
  out->object = L"/" + std::wstring(record.szServerPath) + remoteFile;
  out->folder = folder;
  out->localPath = folder + L"\\" + localFile;
  out->replaceExisting = replaceExisting;
  out->timeoutMs = record.dwTimeoutMs;
  return nullptr;
}

DWORD RunDownload(const DownloadRequest& request, const std::atomic<bool>& stop, const DownloadProgress& progress) {
  VexoHttp::DownloadRequest download;
  download.url = AddressOf(request);
  download.targetPath = request.localPath;
  // The thread id keeps running tasks with the same target apart: thread 4711 uses
  // "a.bin.~4711.part".
  download.partPath = request.localPath + L".~" + std::to_wstring(GetCurrentThreadId()) + L".part";
  download.createFoldersBelow = request.folder;
  download.replaceExisting = request.replaceExisting;
  download.anySuccessStatus = false;
  download.limits = request.limits;
  // Passed by address so the client can see the flag change during the transfer.
  download.stop = &stop;
  download.progress = progress;
  const VexoHttp::DownloadResult result = VexoHttp::Download(download);
  if (result.error != VexoHttp::kHttpOk)
    FactoryLog(kFactoryLogError, L"[DownloadEngine] %s: %s (%lu)", download.url.c_str(),
               VexoHttp::DescribeError(result.error), result.error);
  return result.error;
}

}  // namespace BrisaFactory
