// MD5 component (65): digests of memory blocks and of files through BCrypt.
// Files are read sequentially in large blocks; with the page cache warm the
// digest itself is the cost, so the loop does nothing else.
#include <windows.h>

#include <bcrypt.h>

#include <memory>
#include <vector>

#include "core/DownloadDigests.h"
#include "core/FactoryLog.h"
#include "core/StandIn.h"
#include "interfaces/IMD5Hash.h"
#include "util/ScopedHandle.h"

namespace BrisaFactory {
namespace {

using Brisa::ScopedHandle;

constexpr DWORD kReadBlockBytes = 1024 * 1024;

// The MD5 provider, opened once for the process and kept: opening it is the
// expensive step, and a check opens one component per file.
BCRYPT_ALG_HANDLE Md5Provider() {
  static const BCRYPT_ALG_HANDLE provider = [] {
    BCRYPT_ALG_HANDLE handle = nullptr;
    if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&handle, BCRYPT_MD5_ALGORITHM, nullptr, 0))) handle = nullptr;
    return handle;
  }();
  return provider;
}

// One running digest; the hash object is destroyed with it.
class Md5Digest {
 public:
  Md5Digest() {
    if (BCRYPT_ALG_HANDLE provider = Md5Provider())
      if (!BCRYPT_SUCCESS(BCryptCreateHash(provider, &m_hash, nullptr, 0, nullptr, 0, 0))) m_hash = nullptr;
  }
  ~Md5Digest() {
    if (m_hash != nullptr) BCryptDestroyHash(m_hash);
  }
  Md5Digest(const Md5Digest&) = delete;
  Md5Digest& operator=(const Md5Digest&) = delete;

  bool valid() const { return m_hash != nullptr; }
  bool Add(const void* data, DWORD size) {
    return BCRYPT_SUCCESS(BCryptHashData(m_hash, static_cast<PUCHAR>(const_cast<void*>(data)), size, 0));
  }
  bool Finish(BYTE* digest) { return BCRYPT_SUCCESS(BCryptFinishHash(m_hash, digest, Brisa::kMD5DigestSize, 0)); }

 private:
  BCRYPT_HASH_HANDLE m_hash = nullptr;
};

class MD5Hash final : public TStandIn<Brisa::IMD5Hash> {
 public:
  DWORD HashData(const void* data, DWORD size, BYTE* digest) override {
    if (digest == nullptr || (data == nullptr && size != 0)) return ERROR_INVALID_PARAMETER;
    Md5Digest md5;
    if (!md5.valid()) return ERROR_NOT_SUPPORTED;
    if ((size != 0 && !md5.Add(data, size)) || !md5.Finish(digest)) return ERROR_INVALID_DATA;
    return ERROR_SUCCESS;
  }

  DWORD HashFile(BYTE* digest, const wchar_t* path) override {
    if (digest == nullptr || path == nullptr || path[0] == L'\0') return ERROR_INVALID_PARAMETER;
    ScopedHandle file(CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file.valid()) return Fail(path, GetLastError());
    // A file this process has just downloaded was hashed on the way.
    if (TakeDownloadDigest(path, file.get(), digest)) return ERROR_SUCCESS;
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file.get(), &size)) return Fail(path, GetLastError());
    Md5Digest md5;
    if (!md5.valid()) return Fail(path, ERROR_NOT_SUPPORTED);
    // Each thread keeps its read block: a check hashes thousands of files,
    // several at once, and a fresh megabyte for each would cost more than
    // hashing a small file. Reads stop at the file's size, so a small file
    // takes one read and no probing read at its end.
    thread_local std::vector<BYTE> block(kReadBlockBytes);
    ULONGLONG left = static_cast<ULONGLONG>(size.QuadPart);
    for (;;) {
      const DWORD want = left < kReadBlockBytes ? static_cast<DWORD>(left) + 1 : kReadBlockBytes;
      DWORD read = 0;
      if (!ReadFile(file.get(), block.data(), want, &read, nullptr)) return Fail(path, GetLastError());
      if (read == 0) break;
      if (!md5.Add(block.data(), read)) return Fail(path, ERROR_INVALID_DATA);
      left -= read < left ? read : left;
      if (read < want) break;  // the end of the file
    }
    if (!md5.Finish(digest)) return Fail(path, ERROR_INVALID_DATA);
    return ERROR_SUCCESS;
  }

 private:
  static DWORD Fail(const wchar_t* path, DWORD error) {
    if (error == ERROR_SUCCESS) error = ERROR_GEN_FAILURE;
    // A missing file is an answer for the caller (a check counts it as
    // broken), not a failure of the component.
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)
      FactoryLog(kFactoryLogError, L"[MD5Hash::HashFile] %s: error %lu", path, error);
    return error;
  }
};

BRISA_STAND_IN(MD5Hash, Brisa::IMD5Hash::kComponentId);

}  // namespace
}  // namespace BrisaFactory
