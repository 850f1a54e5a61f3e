#include "ConfigTestSupport.h"

#include <cstdio>

namespace ConfigTest {

std::wstring ProgramDirectory() {
  const std::wstring directory = TestProgramDirectory();
  return directory.empty() ? directory : directory.substr(0, directory.size() - 1);
}

std::wstring Quote(const std::wstring& path) { return L"\"" + path + L"\""; }

ChildResult RunTool(const std::wstring& arguments) {
  ChildOptions options;
  options.creationFlags = CREATE_NO_WINDOW;
  return RunChild(Quote(ProgramDirectory() + L"\\cfgtool.exe") + L" " + arguments, options);
}

std::wstring WriteSealed(const TempDirectory& folder, const std::wstring& name, const std::string& xml,
                         const std::wstring& key) {
  const std::wstring plain = folder.Write(L"plain\\" + name + L".xml", xml);
  const std::wstring sealed = folder.Child(L"config\\" + name);
  CreateDirectoryW(folder.Child(L"config").c_str(), nullptr);
  std::wstring arguments = L"encrypt " + Quote(plain) + L" " + Quote(sealed);
  if (!key.empty()) arguments += L" --key " + Quote(key);
  const ChildResult result = RunTool(arguments);
  if (result.exitCode == 0) return sealed;
  fprintf(stderr, "cfgtool failed (%lu): %s\n", static_cast<unsigned long>(result.exitCode), result.output.c_str());
  return std::wstring();
}

std::string LogText() { return ThisProcessLogText(); }

size_t CountOf(const std::string& text, const std::string& needle) {
  size_t count = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) ++count;
  return count;
}

std::wstring WriteRegistryFile(const TempDirectory& folder, const std::string& extra) {
  const std::string factory = ToUtf8(ProgramDirectory() + L"\\BrisaFact.dll");
  return folder.Write(L"Brisa.ini", "[361]\r\nDLL=" + factory + "\r\n" + extra);
}

}  // namespace ConfigTest
