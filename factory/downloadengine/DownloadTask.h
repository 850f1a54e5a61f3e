#pragma once
// One download of the stand-in download engine: the request a configuration
// record describes, and its transfer through the shared client.
#include <windows.h>

#include <atomic>
#include <functional>
#include <string>

#include "HttpClient.h"
#include "interfaces/IDownloadConfig.h"

namespace BrisaFactory {

struct DownloadRequest {
  bool secure = false;
  std::wstring host;
  WORD port = 0;
  std::wstring object;     // "/dir/sub/file.bin"
  std::wstring folder;     // the download folder, without a trailing backslash
  std::wstring localPath;  // the download folder joined with the record's local file
  bool replaceExisting = false;
  DWORD timeoutMs = 0;     // the record's timeout; 0: none
  VexoHttp::DownloadLimits limits;  // the engine's settings bounded by timeoutMs
};

// Fills `out` from the record and the download folder; answers null, or why
// the record names nothing that can be downloaded.
const wchar_t* RequestFromRecord(const Brisa::DownloadConfigRecord& record, const std::wstring& folder,
                                 bool replaceExisting, DownloadRequest* out);

using DownloadProgress = std::function<void(ULONGLONG downloaded, ULONGLONG total)>;

// Transfers the file; answers 0 on success, else the OnTaskFail code. The
// body goes to a temporary file beside the local path that replaces it only
// when complete; on failure nothing is left behind and an existing file is
// untouched. `stop` ends the transfer within a second.
DWORD RunDownload(const DownloadRequest& request, const std::atomic<bool>& stop, const DownloadProgress& progress);

}  // namespace BrisaFactory
