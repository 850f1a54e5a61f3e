#include "InstallJournal.h"

#include <vector>

#include "InstalledVersion.h"
#include "Staging.h"
#include "util/LinkSafety.h"
#include "util/SafePath.h"
#include "util/TextConvert.h"
#include "util/WholeFile.h"

namespace VexoManifest {
namespace {

constexpr char kJournalHead[] = "VexoInstallJournal 1\n";

struct Step {
  std::wstring target, staged, backup;  // relative to the game folder
};

std::vector<std::wstring> SplitTabs(const std::wstring& line) {
  std::vector<std::wstring> fields;
  size_t start = 0;
  for (;;) {
    const size_t tab = line.find(L'\t', start);
    fields.push_back(line.substr(start, tab == std::wstring::npos ? std::wstring::npos : tab - start));
    if (tab == std::wstring::npos) return fields;
    start = tab + 1;
  }
}

// The journal's version and steps; false for anything else than a journal.
bool ReadJournal(const std::wstring& path, std::wstring* toVersion, std::vector<Step>* steps) {
  std::string bytes;
  if (!Brisa::ReadWholeFile(path, &bytes) || bytes.compare(0, sizeof(kJournalHead) - 1, kJournalHead) != 0)
    return false;
  const std::wstring text = Brisa::Utf8ToWide(bytes.substr(sizeof(kJournalHead) - 1));
  for (size_t start = 0; start < text.size();) {
    const size_t end = text.find(L'\n', start);
    if (end == std::wstring::npos) break;  // a line cut short: its move was never made
    const std::vector<std::wstring> fields = SplitTabs(text.substr(start, end - start));
    start = end + 1;
    if (fields.size() == 2 && fields[0] == L"to") {
      *toVersion = fields[1];
    } else if (fields.size() == 4 && fields[0] == L"step" && Brisa::IsSafeRelativePath(fields[1]) &&
               (fields[2].empty() || Brisa::IsSafeRelativePath(fields[2])) &&
               (fields[3].empty() || Brisa::IsSafeRelativePath(fields[3]))) {
      steps->push_back({fields[1], fields[2], fields[3]});
    } else if (!(fields.size() == 1 && fields[0].empty())) {
      return false;
    }
  }
  return !toVersion->empty();
}

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool MoveBack(const std::wstring& from, const std::wstring& to) {
  return CreateParentFolders(to) &&
         MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

// Undoes one step as far as it went; empty, or the path that stopped it.
std::wstring UndoStep(const std::wstring& gameDir, const Step& step, size_t* moved) {
  const std::wstring target = gameDir + L"\\" + step.target;
  const std::wstring staged = step.staged.empty() ? std::wstring() : gameDir + L"\\" + step.staged;
  const std::wstring backup = step.backup.empty() ? std::wstring() : gameDir + L"\\" + step.backup;
  for (const std::wstring& path : {target, staged, backup}) {
    const std::wstring link = path.empty() ? std::wstring() : Brisa::FirstLinkBelow(gameDir, path);
    if (!link.empty()) return link + L" is a link";
  }
  // The new file went in: it goes back to the staging folder.
  if (!staged.empty() && !Exists(staged) && Exists(target)) {
    if (!MoveBack(target, staged)) return target + L" (error " + std::to_wstring(GetLastError()) + L")";
    ++*moved;
  }
  // The old file went aside: it comes back.
  if (!backup.empty() && Exists(backup)) {
    if (!MoveBack(backup, target)) return backup + L" (error " + std::to_wstring(GetLastError()) + L")";
    ++*moved;
  }
  return std::wstring();
}

}  // namespace

std::wstring InstallJournalPath(const std::wstring& gameDir) {
  return StagingRoot(gameDir) + L"\\" + kInstallJournalName;
}

bool InstallJournal::Open(const std::wstring& gameDir, const std::wstring& toVersion, std::wstring& error) {
  m_gameDir = gameDir;
  m_path = InstallJournalPath(gameDir);
  if (!CreateParentFolders(m_path)) {
    error = m_path + L": its folder cannot be made";
    return false;
  }
  m_file.reset(Brisa::OpenOwnFile(m_path, GENERIC_WRITE, FILE_SHARE_READ, false));
  const std::string head = kJournalHead + Brisa::WideToUtf8(L"to\t" + toVersion + L"\n");
  DWORD written = 0;
  if (!m_file.valid() || !WriteFile(m_file.get(), head.data(), static_cast<DWORD>(head.size()), &written, nullptr) ||
      written != head.size() || !FlushFileBuffers(m_file.get())) {
    error = m_path + L" cannot be written (error " + std::to_wstring(GetLastError()) + L")";
    Close();
    return false;
  }
  return true;
}

std::wstring InstallJournal::Relative(const std::wstring& path) const {
  if (path.empty() || path.size() <= m_gameDir.size() + 1) return std::wstring();
  return path.substr(m_gameDir.size() + 1);
}

// Written, not flushed, before each move: a process that ends keeps what it
// wrote in the system's cache, and a flush a file would cost the install
// more than it saves.
bool InstallJournal::Step(const std::wstring& target, const std::wstring& staged, const std::wstring& backup) {
  if (!m_file.valid()) return false;
  const std::string line =
      Brisa::WideToUtf8(L"step\t" + Relative(target) + L"\t" + Relative(staged) + L"\t" + Relative(backup) + L"\n");
  DWORD written = 0;
  return WriteFile(m_file.get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr) &&
         written == line.size();
}

void InstallJournal::Close() {
  if (m_path.empty()) return;
  m_file.reset();
  DeleteFileW(m_path.c_str());
  m_path.clear();
}

InstallRecovery RecoverInterruptedInstall(const std::wstring& gameDir, std::wstring* report) {
  const std::wstring path = InstallJournalPath(gameDir);
  if (!Exists(path)) return InstallRecovery::kNone;
  std::wstring toVersion, installed, error;
  std::vector<Step> steps;
  if (Brisa::HasLinkBelow(gameDir, path) || !ReadJournal(path, &toVersion, &steps)) {
    *report = path + L" is not an install journal; left alone";
    return InstallRecovery::kFailed;
  }
  if (ReadInstalledVersion(gameDir, installed, error) && _wcsicmp(installed.c_str(), toVersion.c_str()) == 0) {
    DeleteFileW(path.c_str());
    *report = L"an install of " + toVersion + L" had finished; completed";
    return InstallRecovery::kCompleted;
  }
  size_t moved = 0;
  for (auto step = steps.rbegin(); step != steps.rend(); ++step) {
    const std::wstring stuck = UndoStep(gameDir, *step, &moved);
    if (stuck.empty()) continue;
    *report = L"an install of " + toVersion + L" was cut short and cannot be rolled back: " + stuck;
    return InstallRecovery::kFailed;
  }
  DeleteFileW(path.c_str());
  *report = L"an install of " + toVersion + L" was cut short; rolled back (" + std::to_wstring(moved) +
            L" moves undone), the game is at " + (installed.empty() ? std::wstring(L"its installed version") : installed);
  return InstallRecovery::kRolledBack;
}

}  // namespace VexoManifest
