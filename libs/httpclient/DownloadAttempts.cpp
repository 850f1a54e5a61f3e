/*
 * Keeps the account of attempts and body bytes for one file and, through a shared allowance, for
 * the whole run. A caller asks Start before each attempt and reports the result to Failed or
 * Rejected, while the transfer reports bytes through Spend. Whichever bound is hit first stores a
 * reason, and that reason makes later calls to Start refuse.
 */
#include "DownloadAttempts.h"

namespace VexoHttp {
namespace {

ULONGLONG BytesFor(ULONGLONG size, ULONGLONG slack) {
  // Dividing first keeps the multiplication from overflowing; larger sizes get the highest value
  // instead. A size of 1,000,000 with 65,536 slack gives 3,065,536.
  const ULONGLONG most = ~0ull / FileAttempts::kBytesPerSize - slack;
  return size > most ? ~0ull : size * FileAttempts::kBytesPerSize + slack;
}

}  // namespace

RunAllowance::RunAllowance(size_t files, ULONGLONG bytes)
    : m_attemptsLeft(static_cast<ULONGLONG>(files) * 2 + kRunSpareAttempts),
      m_bytesLeft(BytesFor(bytes, FileAttempts::kSlackBytes * 16)),
      m_bytesBounded(bytes != 0) {}

FileAttempts::FileAttempts(ULONGLONG size, DWORD failuresWithoutProgress, RunAllowance* run)
    : m_maxBytes(size != 0 ? BytesFor(size, kSlackBytes) : 0),
      m_failuresAllowed(failuresWithoutProgress != 0 ? failuresWithoutProgress : kDefaultFailuresWithoutProgress),
      m_run(run) {}

bool FileAttempts::GiveUp(std::wstring reason) {
  // The first reason is kept, so a later refusal cannot hide what really ended the file.
  if (m_reason.empty()) m_reason = std::move(reason);
  return false;
}

bool FileAttempts::Start() {
  if (!m_reason.empty()) return false;
  if (m_attempts >= kMaxFileAttempts)
    return GiveUp(std::to_wstring(m_attempts) + L" attempts, the most one file may take");
  if (m_run != nullptr) {
    if (m_run->m_attemptsLeft == 0) return GiveUp(L"the run has used all the attempts it may take");
    --m_run->m_attemptsLeft;
  }
  ++m_attempts;
  return true;
}

bool FileAttempts::Failed(ULONGLONG held) {
  if (held > m_furthest) {
    m_furthest = held;
    m_failuresInRow = 0;
  }
  // The failure that made progress counts as the first of a new row. With three allowed, parts of
  // 100, 200, 200 and 200 bytes count 1, 1, 2, 3 and end the file.
  if (++m_failuresInRow >= m_failuresAllowed)
    return GiveUp(std::to_wstring(m_failuresInRow) + L" attempts in a row got no further than byte " +
                  std::to_wstring(m_furthest));
  return m_reason.empty();
}

bool FileAttempts::Rejected(ULONGLONG reached) {
  // Unlike in Failed, a new furthest byte does not reset the count, because a refused body is no
  // progress.
  if (reached > m_furthest) m_furthest = reached;
  if (++m_failuresInRow >= m_failuresAllowed)
    return GiveUp(std::to_wstring(m_failuresInRow) + L" downloads in a row were refused or got no further");
  return m_reason.empty();
}

void FileAttempts::Announced(ULONGLONG total) {
  if (m_maxBytes == 0 && total != 0) m_maxBytes = BytesFor(total, kSlackBytes);
}

bool FileAttempts::Spend(size_t bytes) {
  m_bytes += bytes;
  if (m_maxBytes != 0 && m_bytes > m_maxBytes)
    return GiveUp(std::to_wstring(m_bytes) + L" bytes received, more than " + std::to_wstring(kBytesPerSize) +
                  L" times the file's size");
  if (m_run != nullptr && m_run->m_bytesBounded) {
    if (m_run->m_bytesLeft < bytes) {
      m_run->m_bytesLeft = 0;
      return GiveUp(L"the run received more than " + std::to_wstring(kBytesPerSize) +
                    L" times the size of all its files");
    }
    m_run->m_bytesLeft -= bytes;
  }
  return true;
}

bool FileAttempts::TakeRangeRestart() {
  if (m_rangeRestartTaken) {
    GiveUp(L"the server twice answered a range that does not continue the part file");
    return false;
  }
  m_rangeRestartTaken = true;
  return true;
}

}  // namespace VexoHttp
