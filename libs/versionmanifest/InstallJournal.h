#pragma once
// The journal of an install in progress ("<game>\VexoUpdate\~install.journal"):
// opened before the install's first move and given every move before it is
// made, so that an install cut short (the process ended, the machine off)
// is found at the next start and either completed or rolled back. Steps are
// kept relative to the game folder; a step is a file put in place (staged ->
// target, the old file to its backup first) or a file removed (target ->
// backup).
//
//   InstallJournal journal;
//   journal.Open(gameDir, newestKey);              // false: no install
//   journal.Step(target, staged, backup);          // before each move
//   ... WriteInstalledVersion(...) ...
//   journal.Close();                               // the install is whole
//
// RecoverInterruptedInstall, called before anything else reads or writes the
// game (the updater's run, the background downloader), finds a journal left
// behind: when the installed version already names the journal's version the
// install had finished and only the journal goes ("completed"); otherwise
// every step is undone, newest first ("rolled back": the old files back, the
// new ones back in the staging folder, where the next update finds them
// verified). Nothing is moved through a link.
#include <windows.h>

#include <string>

#include "util/ScopedHandle.h"

namespace VexoManifest {

constexpr wchar_t kInstallJournalName[] = L"~install.journal";

std::wstring InstallJournalPath(const std::wstring& gameDir);

class InstallJournal {
 public:
  InstallJournal() = default;
  InstallJournal(const InstallJournal&) = delete;
  InstallJournal& operator=(const InstallJournal&) = delete;

  // Writes the journal's head to the disk (flushed); false with the reason.
  bool Open(const std::wstring& gameDir, const std::wstring& toVersion, std::wstring& error);
  // Records a move before it is made (absolute paths inside the game folder;
  // `staged` empty for a removal, `backup` empty when nothing is replaced).
  bool Step(const std::wstring& target, const std::wstring& staged, const std::wstring& backup);
  // The install is whole, or wholly undone: the journal goes.
  void Close();

 private:
  std::wstring Relative(const std::wstring& path) const;

  std::wstring m_gameDir;
  std::wstring m_path;
  Brisa::ScopedHandle m_file;
};

enum class InstallRecovery {
  kNone,        // no journal: no install was cut short
  kCompleted,   // the install had finished; its journal is gone
  kRolledBack,  // every move undone; the game is at its installed version again
  kFailed,      // a move could not be undone (see the report); the journal stays for the next start
};

// What RecoverInterruptedInstall did, in words for the log ("an install of
// 1.1 was cut short; rolled back (3 files put back)").
InstallRecovery RecoverInterruptedInstall(const std::wstring& gameDir, std::wstring* report);

}  // namespace VexoManifest
