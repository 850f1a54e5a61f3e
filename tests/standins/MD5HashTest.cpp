// The MD5 stand-in (65) through BrisaFact.dll, against published digests and
// against CryptoAPI for files that cross the component's read blocks.
#include <gtest/gtest.h>

#include <windows.h>

#include <wincrypt.h>

#include <string>

#include "StandInFixture.h"
#include "interfaces/IMD5Hash.h"
#include "util/HexText.h"

using StandInTest::Component;

namespace {

std::string Hex(const BYTE* digest) { return Brisa::BytesToHex(digest, 16); }

// An independent digest of the same bytes.
std::string CryptoApiMd5(const std::string& bytes) {
  HCRYPTPROV provider = 0;
  HCRYPTHASH hash = 0;
  BYTE digest[16] = {};
  DWORD size = sizeof(digest);
  // CRYPT_VERIFYCONTEXT asks for no stored key container, which hashing does not need. The text
  // returned on failure matches no digest, so a comparison with it fails visibly.
  if (!CryptAcquireContextW(&provider, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT)) return "no provider";
  if (CryptCreateHash(provider, CALG_MD5, 0, 0, &hash)) {
    CryptHashData(hash, reinterpret_cast<const BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()), 0);
    // Reading the value finishes the hash; no more data can be added after it.
    CryptGetHashParam(hash, HP_HASHVAL, digest, &size, 0);
    CryptDestroyHash(hash);
  }
  CryptReleaseContext(provider, 0);
  return Hex(digest);
}

class MD5HashTest : public ::testing::Test {
 protected:
  // Gives the digest as hex text, or "failed", which cannot equal 32 hex digits. The component's
  // own answer is passed on when the caller wants it; 0 means success.
  std::string HashFile(const std::wstring& path, DWORD* answer = nullptr) {
    BYTE digest[16] = {};
    DWORD result = m_md5->HashFile(digest, path.c_str());
    if (answer != nullptr) *answer = result;
    return result == 0 ? Hex(digest) : "failed";
  }

  Component<Brisa::IMD5Hash> m_md5;
  TempDirectory m_folder;
};

TEST_F(MD5HashTest, FilesMatchPublishedDigests) {
  ASSERT_TRUE(m_md5);
  // The cases run from no input at all to a million bytes, so both the padding of short input and
  // repeated block processing are covered.
  struct Case {
    const wchar_t* name;
    std::string bytes;
    const char* digest;
  } cases[] = {
      {L"empty", "", "d41d8cd98f00b204e9800998ecf8427e"},
      {L"abc", "abc", "900150983cd24fb0d6963f7d28e17f72"},
      {L"fox", "The quick brown fox jumps over the lazy dog", "9e107d9d372bb6826bd81d3542a419d6"},
      {L"million-a", std::string(1000000, 'a'), "7707d6ae4e027c70eea2a935c2296f21"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.name));
    EXPECT_EQ(HashFile(m_folder.Write(c.name, c.bytes)), c.digest);
  }
}

TEST_F(MD5HashTest, LargeFilesAcrossReadBlocksMatchCryptoApi) {
  ASSERT_TRUE(m_md5);
  // Exactly 1 MiB, one byte more, and 7 MiB plus 12345, which is 7352377 bytes: an even size, a
  // last block of a single byte and an uneven rest.
  for (size_t size : {size_t(1) << 20, (size_t(1) << 20) + 1, (size_t(7) << 20) + 12345}) {
    SCOPED_TRACE(size);
    const std::string bytes = StandInTest::PatternBytes(size, static_cast<unsigned>(size));
    // The same file is rewritten for each size, and the expected digest comes from the bytes in
    // memory, not from the file.
    EXPECT_EQ(HashFile(m_folder.Write(L"big.bin", bytes)), CryptoApiMd5(bytes));
  }
}

TEST_F(MD5HashTest, MemoryBlocksMatchTheFileDigest) {
  ASSERT_TRUE(m_md5);
  const std::string bytes = StandInTest::PatternBytes(300000, 7);
  BYTE digest[16] = {};
  ASSERT_EQ(m_md5->HashData(bytes.data(), static_cast<DWORD>(bytes.size()), digest), 0u);
  EXPECT_EQ(Hex(digest), HashFile(m_folder.Write(L"block.bin", bytes)));
  // A null pointer is accepted with length 0 and gives the digest of empty input, the same as the
  // empty file above.
  ASSERT_EQ(m_md5->HashData(nullptr, 0, digest), 0u);
  EXPECT_EQ(Hex(digest), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST_F(MD5HashTest, UnreadablePathsFailAndLeaveTheBufferAlone) {
  ASSERT_TRUE(m_md5);
  BYTE digest[16];
  // A fill value that the checks at the end can recognise: any write to the buffer by a failed
  // call would disturb it.
  memset(digest, 0xAB, sizeof(digest));
  EXPECT_NE(m_md5->HashFile(digest, m_folder.Child(L"missing.bin").c_str()), 0u);
  EXPECT_NE(m_md5->HashFile(digest, m_folder.path().c_str()), 0u);  // a folder
  EXPECT_NE(m_md5->HashFile(digest, L""), 0u);
  // The file is readable here; it is the missing digest buffer that must make the call fail.
  EXPECT_NE(m_md5->HashFile(nullptr, m_folder.Write(L"x", "x").c_str()), 0u);
  for (BYTE b : digest) EXPECT_EQ(b, 0xAB);
}

}  // namespace
