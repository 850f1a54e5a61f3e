/*
 * Takes the MD5 digest of a body while it arrives. Pieces are copied into 1 MiB blocks that pass
 * through a short queue to one hashing thread, and used blocks come back as spares. When the queue
 * is full, copying stops for good and Finish hashes the rest from the finished file. The hash
 * object is used by one thread at a time: the transfer's side touches it only once the queue is
 * drained or while no hashing thread exists.
 */
#include <windows.h>

#include <bcrypt.h>

#include <cstring>
#include <system_error>

#include "HttpClient.h"
#include "util/HexText.h"
#include "util/ScopedHandle.h"

namespace VexoHttp {
namespace {

constexpr ULONG kMd5Bytes = 16;
constexpr size_t kBlockBytes = 1024 * 1024;
// Blocks waiting for the hashing thread before the transfer stops copying.
constexpr size_t kQueuedBlocks = 2;
constexpr size_t kMostPerCall = 1u << 30;  // BCryptHashData takes a ULONG length

}  // namespace

BodyMd5::BodyMd5() { Restart(); }

BodyMd5::~BodyMd5() {
  // The thread returns only when the queue is empty, so blocks still waiting are hashed before
  // join returns. Close has to come after that, because the thread uses the hash object until
  // then.
  if (m_thread.joinable()) {
    {
      std::lock_guard<std::mutex> locked(m_lock);
      m_quit = true;
    }
    m_changed.notify_all();
    m_thread.join();
  }
  Close();
}

void BodyMd5::Close() {
  // The hash is destroyed before the provider it was made from, and both pointers are cleared so
  // that a repeated call does nothing.
  if (m_hash != nullptr) BCryptDestroyHash(static_cast<BCRYPT_HASH_HANDLE>(m_hash));
  if (m_provider != nullptr) BCryptCloseAlgorithmProvider(static_cast<BCRYPT_ALG_HANDLE>(m_provider), 0);
  m_hash = nullptr;
  m_provider = nullptr;
}

void BodyMd5::Restart() {
  // Emptying the gathered block first keeps Drain from hashing bytes that no longer count. Drain
  // must finish before Close, since the thread may still be working on the old hash object.
  m_gathered.clear();
  Drain();
  Close();
  m_observed = 0;
  m_behind = false;
  BCRYPT_ALG_HANDLE provider = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
  // No hash is created when the provider did not open. The failure is only remembered here and
  // shows up as false from Finish.
  m_failed = !BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&provider, BCRYPT_MD5_ALGORITHM, nullptr, 0)) ||
             !BCRYPT_SUCCESS(BCryptCreateHash(provider, &hash, nullptr, 0, nullptr, 0, 0));
  m_provider = provider;
  m_hash = hash;
}

void BodyMd5::Hash(const char* data, size_t size) {
  // BCrypt takes a non-const buffer that it does not write.
  while (!m_failed && size > 0) {
    const ULONG take = static_cast<ULONG>(size < kMostPerCall ? size : kMostPerCall);
    m_failed = !BCRYPT_SUCCESS(BCryptHashData(static_cast<BCRYPT_HASH_HANDLE>(m_hash),
                                              reinterpret_cast<PUCHAR>(const_cast<char*>(data)), take, 0));
    data += take;
    size -= take;
  }
}

void BodyMd5::Piece(const char* data, size_t size) {
  if (m_behind) return;
  if (m_noThread) {
    Hash(data, size);
    m_observed += size;
    return;
  }
  while (size > 0 && !m_behind) {
    // A block handed over with no spare to replace it leaves a vector without storage, so the full
    // block is reserved again.
    if (m_gathered.capacity() < kBlockBytes) m_gathered.reserve(kBlockBytes);
    const size_t take = std::min(size, kBlockBytes - m_gathered.size());
    m_gathered.insert(m_gathered.end(), data, data + take);
    data += take;
    size -= take;
    if (m_gathered.size() == kBlockBytes) HandOver();
  }
}

void BodyMd5::HandOver() {
  if (!m_thread.joinable() && !m_noThread) {
    try {
      m_thread = std::thread([this] {
        std::unique_lock<std::mutex> locked(m_lock);
        for (;;) {
          m_changed.wait(locked, [&] { return m_quit || !m_queue.empty(); });
          if (m_queue.empty()) return;  // told to quit with nothing left
          std::vector<char> block = std::move(m_queue.front());
          m_queue.pop_front();
          // Set under the same lock that takes the block out, so Drain cannot see an empty queue
          // while a block is still being hashed.
          m_hashing = true;
          locked.unlock();
          Hash(block.data(), block.size());
          locked.lock();
          m_hashing = false;
          m_spare.push_back(std::move(block));
          m_changed.notify_all();
        }
      });
    } catch (const std::system_error&) {
      m_noThread = true;
    }
  }
  if (m_noThread) {
    Hash(m_gathered.data(), m_gathered.size());
    m_observed += m_gathered.size();
    m_gathered.clear();
    return;
  }
  std::vector<char> next;
  {
    std::lock_guard<std::mutex> locked(m_lock);
    // With one block being hashed and two waiting, a fourth full block is dropped: m_observed
    // stays at 3 MiB and Finish reads the file from byte 3,145,728.
    if (m_queue.size() >= kQueuedBlocks) {
      // The hashing falls behind: the rest comes from the file at the end.
      m_behind = true;
      m_gathered.clear();
      return;
    }
    m_observed += m_gathered.size();
    m_queue.push_back(std::move(m_gathered));
    if (!m_spare.empty()) {
      next = std::move(m_spare.back());
      m_spare.pop_back();
    }
  }
  m_changed.notify_all();
  m_gathered = std::move(next);
  m_gathered.clear();
}

void BodyMd5::Drain() {
  if (!m_behind && !m_gathered.empty()) {
    if (m_thread.joinable()) {
      HandOver();
    } else {  // smaller than a block: not worth a thread
      Hash(m_gathered.data(), m_gathered.size());
      m_observed += m_gathered.size();
    }
  }
  m_gathered.clear();
  if (!m_thread.joinable()) return;
  std::unique_lock<std::mutex> locked(m_lock);
  // From here until the next hand-over the thread is idle, so the caller may use the hash object
  // and m_failed without the lock.
  m_changed.wait(locked, [&] { return m_queue.empty() && !m_hashing; });
}

bool BodyMd5::HashFileFrom(const std::wstring& file, ULONGLONG offset, const std::atomic<bool>* stop) {
  Brisa::ScopedHandle handle(CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                         FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  LARGE_INTEGER start;
  start.QuadPart = static_cast<LONGLONG>(offset);
  if (!handle.valid() || !SetFilePointerEx(handle.get(), start, nullptr, FILE_BEGIN)) return false;
  std::vector<char> block(kBlockBytes);
  for (;;) {
    if (stop != nullptr && stop->load()) return false;
    DWORD got = 0;
    if (!ReadFile(handle.get(), block.data(), static_cast<DWORD>(block.size()), &got, nullptr)) return false;
    if (got == 0) return true;
    // A hashing failure does not change this method's return value; it stays in m_failed, which
    // Finish checks afterwards.
    Hash(block.data(), got);
  }
}

bool BodyMd5::Finish(const std::wstring& file, BYTE* digest, const std::atomic<bool>* stop) {
  Drain();
  if (m_behind && (file.empty() || !HashFileFrom(file, m_observed, stop))) m_failed = true;
  const bool ok =
      !m_failed && BCRYPT_SUCCESS(BCryptFinishHash(static_cast<BCRYPT_HASH_HANDLE>(m_hash), digest, kMd5Bytes, 0));
  m_failed = true;  // a finished hash takes no more data
  // Makes Piece ignore further data until Restart creates a new hash object.
  m_behind = true;
  return ok;
}

bool BodyMd5::Finish(const std::wstring& file, std::wstring* hex, const std::atomic<bool>* stop) {
  hex->clear();
  BYTE digest[kMd5Bytes] = {};
  if (!Finish(file, digest, stop)) return false;
  *hex = Brisa::BytesToHexWide(digest, kMd5Bytes);
  return true;
}

}  // namespace VexoHttp
