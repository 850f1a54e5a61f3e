/*
 * Passes an MD5 digest from one caller to a later one through a short queue guarded by a mutex.
 * RememberDownloadDigest stamps the digest with the file's size, write time and the tick count;
 * TakeDownloadDigest removes the newest match, then compares those stamps with the open handle
 * outside the lock. A false answer leaves the caller's digest buffer untouched.
 */
#include "core/DownloadDigests.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>

namespace BrisaFactory {
namespace {

constexpr size_t kKeptDigests = 64;
constexpr ULONGLONG kKeptMs = 60 * 1000;

struct Remembered {
  std::wstring path;
  ULONGLONG size;
  FILETIME written;
  ULONGLONG at;
  BYTE digest[16];
};

std::mutex g_lock;
std::deque<Remembered> g_digests;  // newest last

bool SameWrite(const FILETIME& a, const FILETIME& b) {
  return a.dwLowDateTime == b.dwLowDateTime && a.dwHighDateTime == b.dwHighDateTime;
}

}  // namespace

void RememberDownloadDigest(const wchar_t* path, const BYTE* digest) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (path == nullptr || !GetFileAttributesExW(path, GetFileExInfoStandard, &data)) return;
  Remembered entry;
  entry.path = path;
  // Widened before the shift, as shifting a 32-bit value by 32 is undefined: high 1, low 5 gives
  // 4294967301.
  entry.size = (static_cast<ULONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  entry.written = data.ftLastWriteTime;
  entry.at = GetTickCount64();
  memcpy(entry.digest, digest, sizeof(entry.digest));
  std::lock_guard<std::mutex> locked(g_lock);
  g_digests.push_back(std::move(entry));
  if (g_digests.size() > kKeptDigests) g_digests.pop_front();
}

bool TakeDownloadDigest(const wchar_t* path, HANDLE file, BYTE* digest) {
  if (path == nullptr) return false;
  Remembered entry;
  {
    std::lock_guard<std::mutex> locked(g_lock);
    // Searching from the back finds the latest entry of a path remembered twice.
    auto found = std::find_if(g_digests.rbegin(), g_digests.rend(),
                              [&](const Remembered& r) { return _wcsicmp(r.path.c_str(), path) == 0; });
    if (found == g_digests.rend()) return false;  // the common case: no file query at all
    entry = std::move(*found);
    // A reverse iterator's base() is one element further on, so std::next makes erase hit the
    // match itself.
    g_digests.erase(std::next(found).base());
  }
  // Size and write time only: a query for more (as GetFileInformationByHandle
  // makes) costs requests to the wine server.
  LARGE_INTEGER size;
  FILETIME written;
  if (!GetFileSizeEx(file, &size) || !GetFileTime(file, nullptr, nullptr, &written)) return false;
  // An entry aged exactly 60000 ms is already refused.
  if (static_cast<ULONGLONG>(size.QuadPart) != entry.size || !SameWrite(entry.written, written) ||
      GetTickCount64() - entry.at >= kKeptMs)
    return false;
  memcpy(digest, entry.digest, sizeof(entry.digest));
  return true;
}

}  // namespace BrisaFactory
