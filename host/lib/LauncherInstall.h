#pragma once
// A launcher installation of its own for the demo steps that end the
// launcher: the host, the module, the factory, the repair tool and the
// assistant copied from beside this host into a folder, with the folder's
// configuration written by cfgtool. The programs started there find
// everything beside them, as in a real installation.
#include <windows.h>

#include <string>

namespace demo {

class LauncherInstall {
 public:
  // Copies the programs into folder (created); valid() tells whether it worked.
  explicit LauncherInstall(const std::wstring& folder);
  bool valid() const { return m_valid; }
  const std::wstring& folder() const { return m_folder; }
  std::wstring Path(const std::wstring& relative) const { return m_folder + L"\\" + relative; }
  std::wstring launcher() const { return Path(L"launcher-host.exe"); }

  // Copies a file from beside this host (a relative path, e.g.
  // "ui\\Layout\\Dlg_ComSmall2.tpf") to the same place in the installation.
  bool AddFromHost(const std::wstring& relative) const;
  // The launcher window (launcher.exe), the stand-in game and the message
  // box's layouts and icons, for an installation that shows its window.
  bool AddLauncherWindow() const;

  // Writes config\commonconfig.cfg (the elements inside <CommonConfig>),
  // sealed by cfgtool; false on failure.
  bool WriteCommonConfig(const std::string& elements) const;
  // Runs the installed launcher with arguments and waits for it; its output,
  // and that of the programs it starts, goes to launcher-output.txt there. Answers its exit code (0xFFFFFFFF when it did not
  // start or end within timeoutMs).
  DWORD RunLauncher(const std::wstring& arguments, DWORD timeoutMs) const;

 private:
  std::wstring m_folder;
  bool m_valid = false;
};

// Runs program (a full path) with arguments after its quoted path and waits;
// its output is appended to outputFile (empty: this console).
DWORD RunProgram(const std::wstring& program, const std::wstring& arguments, DWORD timeoutMs,
                 const std::wstring& outputFile = std::wstring());

}  // namespace demo
