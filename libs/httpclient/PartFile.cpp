#include "PartFile.h"

#include <algorithm>
#include <cstring>

#include "util/LinkSafety.h"

namespace VexoHttp {
namespace {

constexpr size_t kBlockBytes = 1024 * 1024;
constexpr size_t kDirectBytes = 256 * 1024;

}  // namespace

PartFile::PartFile(std::wstring path, bool resume, std::wstring foldersFrom, BodyObserver* observer)
    : m_path(std::move(path)), m_foldersFrom(std::move(foldersFrom)), m_observer(observer) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  // A link is never continued: its length is its target's, not what we got.
  if (resume && GetFileAttributesExW(m_path.c_str(), GetFileExInfoStandard, &data) &&
      (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && !Brisa::IsLinkPath(m_path)) {
    m_continueExisting = true;
    m_held = (static_cast<ULONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  }
}

PartFile::~PartFile() {
  if (!m_done) Abandon(false);
}

bool PartFile::CreateFolders() const {
  if (m_foldersFrom.empty() || m_path.size() <= m_foldersFrom.size() + 1) return true;
  for (size_t cut = m_path.find_first_of(L"\\/", m_foldersFrom.size() + 1); cut != std::wstring::npos;
       cut = m_path.find_first_of(L"\\/", cut + 1)) {
    const std::wstring folder = m_path.substr(0, cut);
    if (!CreateDirectoryW(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return false;
  }
  return true;
}

DWORD PartFile::Create() {
  if (m_file.valid()) return kHttpOk;
  if (!CreateFolders()) return kHttpErrorWriteFile;
  // A link standing at the part's name is removed as a link, never written through.
  m_file.reset(Brisa::OpenOwnFile(m_path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, m_continueExisting));
  if (!m_file.valid()) return GetLastError() == ERROR_CANT_ACCESS_FILE ? kHttpErrorLocalPath : kHttpErrorWriteFile;
  m_made = true;
  // Only a plain file on a disk is a part file (not a pipe or a device).
  if (GetFileType(m_file.get()) != FILE_TYPE_DISK) {
    m_file.reset();
    m_made = false;  // not ours to remove
    m_done = true;
    return kHttpErrorLocalPath;
  }
  LARGE_INTEGER size = {};
  if (!GetFileSizeEx(m_file.get(), &size)) return kHttpErrorWriteFile;
  m_held = static_cast<ULONGLONG>(size.QuadPart);
  m_block.resize(kBlockBytes);
  if (DWORD error = ObserveExisting()) return error;
  LARGE_INTEGER end = {};
  return SetFilePointerEx(m_file.get(), end, nullptr, FILE_END) ? kHttpOk : kHttpErrorWriteFile;
}

// The observer starts with what a resumed part file already holds, read
// through the block buffer before the first new byte is written.
DWORD PartFile::ObserveExisting() {
  if (m_observer == nullptr) return kHttpOk;
  m_observer->Restart();
  for (ULONGLONG left = m_held; left > 0;) {
    const DWORD want = static_cast<DWORD>(std::min<ULONGLONG>(left, m_block.size()));
    DWORD got = 0;
    if (!ReadFile(m_file.get(), m_block.data(), want, &got, nullptr) || got == 0) return kHttpErrorWriteFile;
    m_observer->Piece(m_block.data(), got);
    left -= got;
  }
  return kHttpOk;
}

DWORD PartFile::Restart() {
  m_blockUsed = 0;
  if (m_observer != nullptr) m_observer->Restart();
  if (!m_file.valid()) {
    // The part file to continue is of no use any more.
    if (m_continueExisting) DeleteFileW(m_path.c_str());
    m_continueExisting = false;
    m_held = 0;
    return kHttpOk;
  }
  if (m_held == 0) return kHttpOk;
  LARGE_INTEGER start = {};
  if (!SetFilePointerEx(m_file.get(), start, nullptr, FILE_BEGIN) || !SetEndOfFile(m_file.get()))
    return kHttpErrorWriteFile;
  m_held = 0;
  return kHttpOk;
}

DWORD PartFile::Begin(ULONGLONG) {
  const ULONGLONG expected = m_held;
  if (DWORD error = Create()) return error;
  // The range asked for starts where the file ended when the request left.
  return m_held == expected ? kHttpOk : kHttpErrorWriteFile;
}

DWORD PartFile::Write(const char* data, size_t size) {
  if (!m_file.valid()) return kHttpErrorWriteFile;
  if (m_observer != nullptr) m_observer->Piece(data, size);
  while (size > 0) {
    // A large piece goes straight to the file; small ones are gathered first.
    if (m_blockUsed == 0 && size >= kDirectBytes) {
      DWORD written = 0;
      if (!WriteFile(m_file.get(), data, static_cast<DWORD>(size), &written, nullptr) || written != size)
        return kHttpErrorWriteFile;
      m_held += size;
      return kHttpOk;
    }
    const size_t take = std::min(size, m_block.size() - m_blockUsed);
    memcpy(m_block.data() + m_blockUsed, data, take);
    m_blockUsed += take;
    m_held += take;
    data += take;
    size -= take;
    if (m_blockUsed == m_block.size())
      if (DWORD error = FlushBlock()) return error;
  }
  return kHttpOk;
}

DWORD PartFile::FlushBlock() {
  size_t offset = 0;
  while (offset < m_blockUsed) {
    DWORD written = 0;
    if (!WriteFile(m_file.get(), m_block.data() + offset, static_cast<DWORD>(m_blockUsed - offset), &written,
                   nullptr) ||
        written == 0)
      return kHttpErrorWriteFile;
    offset += written;
  }
  m_blockUsed = 0;
  return kHttpOk;
}

DWORD PartFile::CommitTo(const std::wstring& target, bool replaceExisting) {
  if (DWORD error = Create()) {  // an empty body (204) has made no file yet
    Abandon(false);
    return error;
  }
  if (DWORD error = FlushBlock()) {
    Abandon(false);
    return error;
  }
  m_file.reset();
  const DWORD flags = MOVEFILE_WRITE_THROUGH | (replaceExisting ? MOVEFILE_REPLACE_EXISTING : 0);
  if (!MoveFileExW(m_path.c_str(), target.c_str(), flags)) {
    const DWORD error = GetLastError();
    Abandon(false);
    return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? kHttpErrorFileExists : kHttpErrorWriteFile;
  }
  m_done = true;
  return kHttpOk;
}

void PartFile::Abandon(bool keep) {
  if (m_done) return;
  m_done = true;
  if (m_file.valid() && keep) FlushBlock();
  m_file.reset();
  // A part file this download never made is removed only when it was the
  // one to continue (resume without keep); otherwise nothing of ours is there.
  if ((m_made || m_continueExisting) && (!keep || m_held == 0)) DeleteFileW(m_path.c_str());
}

}  // namespace VexoHttp
