#pragma once
// The bounds every downloader's retries obey, so that no server keeps a
// download going: not one that breaks off every answer after a few bytes,
// nor one whose range answers start elsewhere than asked, nor one that sends
// wrong bytes under a right Content-Range.
//
//   VexoHttp::RunAllowance run(fileCount, totalBytes);
//   VexoHttp::FileAttempts attempts(file.size, 3, &run);
//   while (attempts.Start()) {
//     request.attempts = &attempts;
//     result = VexoHttp::Download(request);
//     if (result.error == kHttpOk && Verified()) break;
//     if (result.error == kHttpOk ? !attempts.Rejected(file.size) : !attempts.Failed(result.bytes)) break;
//   }
//   // attempts.Reason() says in words why the file was given up.
//
// - Only bytes past the furthest byte the file's part ever reached count as
//   progress: a fresh start that gets as far as the last one is no progress,
//   so `failuresWithoutProgress` failed attempts in a row end the file.
// - Each file has at most kMaxFileAttempts attempts and may take at most
//   kBytesPerSize times its size (plus kSlackBytes) of body bytes; each run
//   at most two attempts a file plus kRunSpareAttempts, and kBytesPerSize
//   times its total. A file of unknown size is bounded by the total its first
//   answer announced.
// - A range answer that does not continue the part file (another Content-Range
//   start) starts the file again from 0 once; the second one fails it.
#include <windows.h>

#include <string>

namespace VexoHttp {

// What one run of many downloads may spend in all.
class RunAllowance {
 public:
  static constexpr ULONGLONG kRunSpareAttempts = 16;

  // `files` and `bytes`: what the run has to download (bytes 0: no byte bound).
  RunAllowance(size_t files, ULONGLONG bytes);

 private:
  friend class FileAttempts;
  ULONGLONG m_attemptsLeft;
  ULONGLONG m_bytesLeft;
  bool m_bytesBounded;
};

// The attempts of one file; lives as long as the file is being downloaded.
class FileAttempts {
 public:
  static constexpr DWORD kMaxFileAttempts = 16;
  static constexpr ULONGLONG kBytesPerSize = 3;
  static constexpr ULONGLONG kSlackBytes = 64 * 1024;
  static constexpr DWORD kDefaultFailuresWithoutProgress = 3;

  // `size`: the file's expected size (0: unknown). `run` may be null.
  FileAttempts(ULONGLONG size, DWORD failuresWithoutProgress, RunAllowance* run = nullptr);

  // Before each attempt: false when neither the file nor the run has one left.
  bool Start();
  // After a failed attempt whose part file holds `held` bytes: true when the
  // file may be tried again.
  bool Failed(ULONGLONG held);
  // The complete body (`reached` bytes) was refused (size or digest): the
  // file starts again from 0, and a start that gets no further than `reached`
  // is no progress; true when the file may be tried again.
  bool Rejected(ULONGLONG reached);
  // Why the file was given up, in words ("16 attempts, the most a file may take").
  const std::wstring& Reason() const { return m_reason; }
  DWORD attempts() const { return m_attempts; }
  DWORD failuresInRow() const { return m_failuresInRow; }
  ULONGLONG bytes() const { return m_bytes; }

  // For Download: the answer announced the whole body's size (0: unknown).
  void Announced(ULONGLONG total);
  // For Download: `bytes` more body bytes arrived; false when a bound is spent.
  bool Spend(size_t bytes);
  // For Download: a range answer that does not continue the part; true the
  // first time (start from 0), false after.
  bool TakeRangeRestart();

 private:
  bool GiveUp(std::wstring reason);

  ULONGLONG m_maxBytes;  // 0: not yet bounded
  DWORD m_failuresAllowed;
  RunAllowance* m_run;
  DWORD m_attempts = 0;
  DWORD m_failuresInRow = 0;
  ULONGLONG m_bytes = 0;
  ULONGLONG m_furthest = 0;
  bool m_rangeRestartTaken = false;
  std::wstring m_reason;
};

}  // namespace VexoHttp
