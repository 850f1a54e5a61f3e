#pragma once
// The file a body is written to before it replaces its target: written in
// large blocks, kept or removed on failure as the caller asked, and moved
// over the target only when the body is complete.
#include <windows.h>

#include <string>
#include <vector>

#include "Transfer.h"
#include "util/ScopedHandle.h"

namespace VexoHttp {

class PartFile final : public BodySink {
 public:
  // `resume`: an existing part file is continued, else it is started afresh.
  PartFile(std::wstring path, bool resume);
  ~PartFile() override;  // a part file neither committed nor kept is removed
  PartFile(const PartFile&) = delete;
  PartFile& operator=(const PartFile&) = delete;

  DWORD Open();
  ULONGLONG held() const override { return m_held; }
  DWORD Restart() override;
  DWORD Begin(ULONGLONG) override { return kHttpOk; }
  DWORD Write(const char* data, size_t size) override;

  // Moves the complete body over `target`: kHttpOk, kHttpErrorFileExists or kHttpErrorWriteFile.
  DWORD CommitTo(const std::wstring& target, bool replaceExisting);
  // Ends a failed download: the part file stays only when `keep` and it holds something.
  void Abandon(bool keep);

 private:
  DWORD FlushBlock();

  std::wstring m_path;
  bool m_resume;
  Brisa::ScopedHandle m_file;
  std::vector<char> m_block;
  size_t m_blockUsed = 0;
  ULONGLONG m_held = 0;
  bool m_done = false;
};

}  // namespace VexoHttp
