#include <windows.h>

#include <bcrypt.h>

#include "HttpClient.h"
#include "util/HexText.h"

namespace VexoHttp {
namespace {

constexpr ULONG kMd5Bytes = 16;
constexpr size_t kMostPerCall = 1u << 30;  // BCryptHashData takes a ULONG length

}  // namespace

BodyMd5::BodyMd5() { Restart(); }

BodyMd5::~BodyMd5() { Close(); }

void BodyMd5::Close() {
  if (m_hash != nullptr) BCryptDestroyHash(static_cast<BCRYPT_HASH_HANDLE>(m_hash));
  if (m_provider != nullptr) BCryptCloseAlgorithmProvider(static_cast<BCRYPT_ALG_HANDLE>(m_provider), 0);
  m_hash = nullptr;
  m_provider = nullptr;
}

void BodyMd5::Restart() {
  Close();
  BCRYPT_ALG_HANDLE provider = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
  m_failed = !BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&provider, BCRYPT_MD5_ALGORITHM, nullptr, 0)) ||
             !BCRYPT_SUCCESS(BCryptCreateHash(provider, &hash, nullptr, 0, nullptr, 0, 0));
  m_provider = provider;
  m_hash = hash;
}

void BodyMd5::Piece(const char* data, size_t size) {
  // BCrypt takes a non-const buffer that it does not write.
  while (!m_failed && size > 0) {
    const ULONG take = static_cast<ULONG>(size < kMostPerCall ? size : kMostPerCall);
    m_failed = !BCRYPT_SUCCESS(BCryptHashData(static_cast<BCRYPT_HASH_HANDLE>(m_hash),
                                              reinterpret_cast<PUCHAR>(const_cast<char*>(data)), take, 0));
    data += take;
    size -= take;
  }
}

bool BodyMd5::Finish(std::wstring* hex) {
  hex->clear();
  BYTE digest[kMd5Bytes] = {};
  const bool ok =
      !m_failed && BCRYPT_SUCCESS(BCryptFinishHash(static_cast<BCRYPT_HASH_HANDLE>(m_hash), digest, kMd5Bytes, 0));
  m_failed = true;  // a finished hash takes no more data
  if (ok) *hex = Brisa::BytesToHexWide(digest, kMd5Bytes);
  return ok;
}

}  // namespace VexoHttp
