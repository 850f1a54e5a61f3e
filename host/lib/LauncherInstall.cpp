/*
 * Builds a separate launcher folder from the programs beside this host and runs programs in it.
 * The constructor must succeed first, because it creates the folder and the config folder that the
 * other methods write to. RunProgram starts both cfgtool and the installed launcher, each with its
 * output going to a text file in that folder.
 */
#include "LauncherInstall.h"

#include "CoreModule.h"
#include "DemoGame.h"
#include "Staging.h"
#include "util/CommandLineBuilder.h"
#include "util/ProcessLaunch.h"

namespace demo {

namespace {

const wchar_t* const kInstalledFiles[] = {L"launcher-host.exe", L"VexoCore.dll",     L"BrisaFact.dll",
                                          L"Brisa.ini",         L"VexoAssistant.exe", L"repair.exe"};

}  // namespace

// Answers the program's own exit code, or 0xFFFFFFFF when the output file can't be opened, the
// start fails or the time runs out.
DWORD RunProgram(const std::wstring& program, const std::wstring& arguments, DWORD timeoutMs,
                 const std::wstring& outputFile) {
  Brisa::CommandLineBuilder line;
  line.AppendQuoted(program);
  if (!arguments.empty()) line.AppendRaw(arguments);
  // The working directory is the text before the last backslash, which is why program must be a
  // full path.
  const std::wstring folder = program.substr(0, program.find_last_of(L'\\'));
  Brisa::ProcessLaunchOptions options;
  options.workingDirectory = folder.c_str();
  Brisa::ScopedHandle output;
  if (!outputFile.empty()) {
    // The child can write through this handle only if it is inheritable. Opened for appending
    // alone, it puts each write at the file's end, so later runs and other programs sharing the
    // file don't overwrite earlier output.
    SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
    output.reset(CreateFileW(outputFile.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                             OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!output) return 0xFFFFFFFF;
    options.inheritHandles = TRUE;
    options.standardOutput = output.get();
    options.standardError = output.get();
  }
  Brisa::LaunchedProcess launched;
  if (!Brisa::LaunchProcess(program.c_str(), line.c_str(), options, &launched)) return 0xFFFFFFFF;
  if (WaitForSingleObject(launched.process.get(), timeoutMs) != WAIT_OBJECT_0) {
    // TerminateProcess ends this one process; programs it started itself are not ended by it.
    TerminateProcess(launched.process.get(), 1);
    return 0xFFFFFFFF;
  }
  DWORD code = 0xFFFFFFFF;
  GetExitCodeProcess(launched.process.get(), &code);
  return code;
}

// CreateDirectoryW fails on a folder that exists, so the folder must be new and its parent
// present. The first failed step returns with m_valid still false and leaves what was copied so
// far.
LauncherInstall::LauncherInstall(const std::wstring& folder) : m_folder(folder) {
  if (!CreateDirectoryW(m_folder.c_str(), nullptr) || !CreateDirectoryW(Path(L"config").c_str(), nullptr)) return;
  const std::wstring from = HostDirectory();
  for (const wchar_t* name : kInstalledFiles)
    if (!CopyFileW((from + name).c_str(), Path(name).c_str(), FALSE)) return;
  m_valid = true;
}

// A file already at the target is overwritten. The relative path is appended directly to
// HostDirectory(), which therefore has to end in a backslash.
bool LauncherInstall::AddFromHost(const std::wstring& relative) const {
  const std::wstring target = Path(relative);
  return VexoManifest::CreateParentFolders(target) && CopyFileW((HostDirectory() + relative).c_str(), target.c_str(), FALSE);
}

bool LauncherInstall::AddLauncherWindow() const {
  if (!AddFromHost(L"launcher.exe") || !AddFromHost(L"samplegame.exe")) return false;
  for (const wchar_t* folder : {L"ui\\Layout", L"ui\\Icons"}) {
    WIN32_FIND_DATAW found = {};
    Brisa::ScopedFindHandle search(FindFirstFileW((HostDirectory() + folder + L"\\*").c_str(), &found));
    if (!search.valid()) return false;
    do {
      // Directories, among them the "." and ".." results, are skipped, so only files directly in
      // the two folders are copied.
      if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
          !AddFromHost(std::wstring(folder) + L"\\" + found.cFileName))
        return false;
    } while (FindNextFileW(search.get(), &found));
  }
  return true;
}

// The elements are inserted unchanged, so the caller must pass well-formed, escaped XML.
bool LauncherInstall::WriteCommonConfig(const std::string& elements) const {
  const std::wstring plain = Path(L"commonconfig.xml");
  if (!WriteFileBytes(plain, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<CommonConfig>" + elements + "</CommonConfig>\n"))
    return false;
  Brisa::CommandLineBuilder arguments;
  arguments.AppendRaw(L"encrypt").AppendQuoted(plain).AppendQuoted(Path(L"config\\commonconfig.cfg"));
  const DWORD code = RunProgram(HostDirectory() + L"cfgtool.exe", arguments.Text(), 30000, Path(L"cfgtool-output.txt"));
  // The plain file is only cfgtool's input and is removed whether or not the tool succeeded.
  DeleteFileW(plain.c_str());
  return code == 0;
}

DWORD LauncherInstall::RunLauncher(const std::wstring& arguments, DWORD timeoutMs) const {
  return RunProgram(launcher(), arguments, timeoutMs, Path(L"launcher-output.txt"));
}

}  // namespace demo
