#pragma once
// The hardened HTTP client of every component in this tree that downloads
// (the quick engine, the download engine, the version updater, the download
// manager, the background downloader).
//
// Blocking: call it from a worker thread. Plain http is read straight from a
// Winsock socket (large reads, one file write per large block); https goes
// through WinHTTP. No server can hold a transfer open: the connect limit, the
// first-byte limit and the low-speed limit end it, and so does the stop flag
// (within a second). A body is complete only when its framing says so: the
// announced Content-Length reached exactly, or a chunked body's final zero
// chunk read. A Content-Length that is not one decimal number, or that
// disagrees with a second one, refuses the answer. A range answer must
// continue the part file exactly (its Content-Range starting where the part
// ends, its length reaching the total); one that does not starts the part
// from 0 once, then fails (kHttpErrorRangeMismatch). The target file is
// replaced only by a complete body; a failed download leaves it as it was.
#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "DownloadAttempts.h"

namespace VexoHttp {

// DownloadResult::error. An HTTP error status (400-599) is reported as the
// status itself; 1001-1010 have the meaning the quick download engine gave
// them, 1011 and above are the failures this client adds.
enum : DWORD {
  kHttpOk = 0,
  kHttpErrorConnect = 1001,      // the server cannot be reached, or the connection broke
  kHttpErrorBadAddress = 1002,   // the address cannot be parsed, or is not http/https
  kHttpErrorRedirect = 1003,     // too many redirects, a redirect without a target or to another scheme
  kHttpErrorIncomplete = 1004,   // the body ended before its framing said it was complete
  kHttpErrorWriteFile = 1005,    // the part file cannot be created or written, or not moved into place
  kHttpErrorStopped = 1006,      // the stop flag ended the transfer
  kHttpErrorTimeout = 1007,      // no connection within the connect limit, no answer within the first-byte
                                 // limit, or nothing at all for the low-speed time
  kHttpErrorHttpStatus = 1008,   // a final answer that is neither success nor an error status (1xx, 3xx)
  kHttpErrorFileExists = 1009,   // the target exists and replacing it was not asked for
  kHttpErrorSecure = 1010,       // the TLS handshake failed or the server's certificate was refused
  kHttpErrorBadAnswer = 1011,    // unusable framing: a bad or contradictory Content-Length, a malformed chunk,
                                 // an unknown transfer coding, an oversized or malformed head
  kHttpErrorTooSlow = 1012,      // something, but fewer than the low-speed bytes, arrived in the low-speed time
  kHttpErrorLocalPath = 1013,    // the target or part path is empty or names a DOS device (COM1, aux, ...)
  kHttpErrorTooLarge = 1014,     // the body is larger than the caller's bound (FetchToMemory)
  kHttpErrorRangeMismatch = 1015,  // a range answer (206) that does not start where the part file ends, again
                                   // after the file was started from 0 once
  kHttpErrorBoundSpent = 1016,   // the file's or the run's bound on attempts or bytes is spent (FileAttempts)
};

// The error's meaning in a few words ("cannot reach the server"), for users.
const wchar_t* DescribeError(DWORD error);

// Time limits a server cannot hold open. Zero in a field takes its default.
struct DownloadLimits {
  static constexpr DWORD kDefaultConnectTimeoutMs = 15 * 1000;
  static constexpr DWORD kDefaultFirstByteTimeoutMs = 30 * 1000;
  static constexpr DWORD kDefaultLowSpeedBytes = 1024;
  static constexpr DWORD kDefaultLowSpeedSeconds = 30;

  DWORD connectTimeoutMs = kDefaultConnectTimeoutMs;      // to open the connection (each redirect anew)
  DWORD firstByteTimeoutMs = kDefaultFirstByteTimeoutMs;  // from the request to the answer's whole head
  // Fewer than lowSpeedBytes in any lowSpeedSeconds ends the transfer
  // (curl's --speed-limit / --speed-time), head and body alike.
  DWORD lowSpeedBytes = kDefaultLowSpeedBytes;
  DWORD lowSpeedSeconds = kDefaultLowSpeedSeconds;
};

// (bytes of the body held so far, the whole body's size or 0 when unknown).
using ProgressCallback = std::function<void(ULONGLONG received, ULONGLONG total)>;

// Sees the body of a download as it is written, every byte once and in
// order, so that a digest can be taken while the body arrives instead of
// reading the file again afterwards. A resumed part file's existing bytes
// come first; whenever the body starts over from its beginning (the server
// sends it whole), Restart comes before its first byte.
class BodyObserver {
 public:
  virtual ~BodyObserver() = default;
  virtual void Restart() = 0;
  virtual void Piece(const char* data, size_t size) = 0;
};

// A BodyObserver that takes the body's MD5 digest (BCrypt) without ever
// holding the transfer back. A body larger than one block is hashed on a
// thread of its own: pieces are copied into blocks that the thread takes in
// order. When the transfer runs ahead of the hashing (more than a few blocks
// wait), the rest is no longer copied but read back from the finished file
// by Finish, so a fast download goes on at its own speed and a slow one is
// verified as soon as it ends.
class BodyMd5 final : public BodyObserver {
 public:
  BodyMd5();
  ~BodyMd5() override;
  BodyMd5(const BodyMd5&) = delete;
  BodyMd5& operator=(const BodyMd5&) = delete;

  void Restart() override;
  void Piece(const char* data, size_t size) override;
  // The digest of every byte since the last Restart, as 32 lower-case hex
  // digits. `file` holds the whole body (the download's target): what was
  // not hashed on the way is read from it. False when the digest could not
  // be taken or `stop` became true meanwhile.
  bool Finish(const std::wstring& file, std::wstring* hex, const std::atomic<bool>* stop = nullptr);
  // The same as 16 bytes. With `file` empty, nothing is read back: false
  // when the hashing fell behind.
  bool Finish(const std::wstring& file, BYTE* digest, const std::atomic<bool>* stop = nullptr);

 private:
  void Close();
  void Hash(const char* data, size_t size);  // on the hashing thread, or here without one
  bool HashFileFrom(const std::wstring& file, ULONGLONG offset, const std::atomic<bool>* stop);
  void HandOver();  // the gathered block goes to the hashing thread
  void Drain();     // every block handed over is hashed

  void* m_provider = nullptr;  // BCRYPT_ALG_HANDLE
  void* m_hash = nullptr;      // BCRYPT_HASH_HANDLE
  bool m_failed = false;
  ULONGLONG m_observed = 0;  // bytes hashed or handed over, from the body's start
  bool m_behind = false;     // the rest is read back from the file
  std::vector<char> m_gathered;
  std::mutex m_lock;  // guards the queue, the spare blocks and the flags below
  std::condition_variable m_changed;
  std::deque<std::vector<char>> m_queue;
  std::vector<std::vector<char>> m_spare;
  bool m_hashing = false;
  bool m_quit = false;
  std::thread m_thread;
  bool m_noThread = false;  // none could be started: hashed on the transfer's thread
};

struct DownloadRequest {
  std::wstring url;         // http:// or https://; kept as given, unsafe characters percent-encoded
  std::wstring targetPath;  // the file a complete body replaces
  std::wstring partPath;    // where the body is written meanwhile (made once an answer with a body is
                            // accepted); empty: targetPath + ".part"
  bool resume = false;              // continue an existing part file with a Range request
  bool keepPartOnFailure = false;   // leave the part file for a later resume
  bool replaceExisting = true;      // false: an existing target is kHttpErrorFileExists
  bool anySuccessStatus = true;     // false: only 200 (and 206 for a resume) counts as success
  // Non-empty: the missing folders of the part path below this folder are
  // made once an answer with a body is accepted (not for a refused request).
  std::wstring createFoldersBelow;
  ULONGLONG maxBytesPerSecond = 0;  // 0: unlimited
  DownloadLimits limits;
  // Called on the calling thread: once the answer is accepted, then at most
  // every 100 ms or 1 MiB, and once more when the body is complete.
  ProgressCallback progress;
  const std::atomic<bool>* stop = nullptr;  // set: the transfer ends within a second (kHttpErrorStopped)
  BodyObserver* observer = nullptr;         // set: sees the body as it is written (on the calling thread)
  // The file's attempts across the caller's retries (may be null): body bytes
  // are counted against its bounds (kHttpErrorBoundSpent), and the one start
  // from 0 after a range answer that does not continue the part is its.
  FileAttempts* attempts = nullptr;
};

struct DownloadResult {
  DWORD error = kHttpOk;
  DWORD httpStatus = 0;  // of the last answer, 0 when none arrived
  ULONGLONG bytes = 0;   // body bytes held at the end (the part file's size on failure)
};

DownloadResult Download(const DownloadRequest& request);

// A whole body into memory (manifests, lists): larger than `maxBytes` is
// kHttpErrorTooLarge, and `body` is emptied on any failure.
DownloadResult FetchToMemory(const std::wstring& url, const DownloadLimits& limits, size_t maxBytes,
                             std::string* body, const std::atomic<bool>* stop = nullptr);

}  // namespace VexoHttp
