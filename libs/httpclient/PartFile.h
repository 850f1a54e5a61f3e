#pragma once
// The file a body is written to before it replaces its target. It is made
// only once an answer with a body is accepted (a refused request touches no
// file), written in large blocks, kept or removed on failure as the caller
// asked, and moved over the target only when the body is complete.
#include <windows.h>

#include <string>
#include <vector>

#include "Transfer.h"
#include "util/ScopedHandle.h"

namespace VexoHttp {

class PartFile final : public BodySink {
 public:
  // `resume`: an existing part file is continued, else it is started afresh.
  // `foldersFrom` (may be empty): missing folders of `path` below it are
  // made when the file is.
  // `observer` (may be null) sees every byte the file holds, in order.
  PartFile(std::wstring path, bool resume, std::wstring foldersFrom, BodyObserver* observer = nullptr);
  ~PartFile() override;  // a part file neither committed nor kept is removed
  PartFile(const PartFile&) = delete;
  PartFile& operator=(const PartFile&) = delete;

  ULONGLONG held() const override { return m_held; }
  DWORD Restart() override;
  DWORD Begin(ULONGLONG total) override;
  DWORD Write(const char* data, size_t size) override;

  // Moves the complete body over `target`: kHttpOk, kHttpErrorFileExists or kHttpErrorWriteFile.
  DWORD CommitTo(const std::wstring& target, bool replaceExisting);
  // Ends a failed download: the part file stays only when `keep` and it holds something.
  void Abandon(bool keep);

 private:
  DWORD Create();
  DWORD FlushBlock();
  DWORD ObserveExisting();
  bool CreateFolders() const;

  std::wstring m_path;
  std::wstring m_foldersFrom;
  BodyObserver* m_observer;
  bool m_continueExisting = false;  // the next Create keeps what the file holds
  Brisa::ScopedHandle m_file;
  std::vector<char> m_block;
  size_t m_blockUsed = 0;
  ULONGLONG m_held = 0;
  bool m_made = false;  // this download made or opened the file
  bool m_done = false;
};

}  // namespace VexoHttp
