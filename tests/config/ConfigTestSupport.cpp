/*
 * Produces the fixtures of the configuration tests: it runs cfgtool.exe as a child process without
 * a console window to seal XML text, and writes a Brisa.ini that names the factory DLL.
 * WriteSealed goes through RunTool and judges success by the exit code alone.
 */
#include "ConfigTestSupport.h"

#include <cstdio>

namespace ConfigTest {

ChildResult RunTool(const std::wstring& arguments) {
  ChildOptions options;
  options.creationFlags = CREATE_NO_WINDOW;
  return RunChild(Quote(TestProgramDirectory() + L"cfgtool.exe") + L" " + arguments, options);
}

std::wstring WriteSealed(const TempDirectory& folder, const std::wstring& name, const std::string& xml,
                         const std::wstring& key) {
  const std::wstring plain = folder.Write(L"plain\\" + name + L".xml", xml);
  const std::wstring sealed = folder.Child(L"config\\" + name);
  // The result is not checked: on a second call for the same folder config already exists, the
  // creation fails, and sealing goes on.
  CreateDirectoryW(folder.Child(L"config").c_str(), nullptr);
  std::wstring arguments = L"encrypt " + Quote(plain) + L" " + Quote(sealed);
  if (!key.empty()) arguments += L" --key " + Quote(key);
  const ChildResult result = RunTool(arguments);
  if (result.exitCode == 0) return sealed;
  fprintf(stderr, "cfgtool failed (%lu): %s\n", static_cast<unsigned long>(result.exitCode), result.output.c_str());
  return std::wstring();
}

std::string LogText() { return ThisProcessLogText(); }


std::wstring WriteRegistryFile(const TempDirectory& folder, const std::string& extra) {
  const std::string factory = ToUtf8(TestProgramDirectory() + L"BrisaFact.dll");
  return folder.Write(L"Brisa.ini", "[361]\r\nDLL=" + factory + "\r\n" + extra);
}

}  // namespace ConfigTest
