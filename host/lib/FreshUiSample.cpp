/*
 * Builds sample UI files and the check list that describes them; the digests and sizes are
 * computed from the same contents, so list and files agree.
 */
#include "FreshUiSample.h"

#include "DemoGame.h"

namespace demo {

std::string MakeFreshUiList(const std::vector<FreshUiFile>& files) {
  std::string list = "[AutoCheck]\r\n";
  for (const FreshUiFile& file : files)
    list += "\"" + Narrow(file.path) + "\" " + Md5Hex(file.content) + " " + std::to_string(file.content.size()) +
            " 0\r\n";
  return list;
}

std::vector<FreshUiFile> MakeFreshUiFiles(const std::wstring& gameFolderName, int version) {
  const std::string stamp = "version " + std::to_string(version) + "\n";
  // The version changes both text and filler: version 1 gives a banner of 20,480 "B" characters
  // plus the 10-byte stamp, 20,490 bytes in all.
  return {
      {gameFolderName + L"\\ui\\skin.xml", "<skin name=\"default\"/>\n" + stamp},
      {gameFolderName + L"\\ui\\images\\banner.png", std::string(20 * 1024, static_cast<char>('A' + version)) + stamp},
      {gameFolderName + L"\\ui\\strings.txt", "play=Play\nquit=Quit\n" + stamp},
  };
}

}  // namespace demo
