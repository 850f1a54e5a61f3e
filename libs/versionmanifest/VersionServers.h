#pragma once
// A version server and its mirrors (servers with the same content), given as
// "http://host:port/base" addresses joined by commas: where the manifest and
// a version's files are on the one in use, and the turn to the next when a
// transfer fails on the server's side or brings a file that does not match.
// Whatever server sent a file, the caller checks it against the manifest.
#include <windows.h>

#include <string>
#include <vector>

#include "VersionManifest.h"

namespace VexoManifest {

class VersionServers {
 public:
  // False for an empty list or an address that is not "scheme://host...".
  bool Parse(const std::wstring& servers);

  size_t size() const { return m_servers.size(); }
  std::wstring ManifestUrl() const;
  std::wstring FileUrl(const std::wstring& versionKey, const std::wstring& relativePath) const;
  const std::wstring& Origin() const { return Current().origin; }
  // " from the mirror <origin>" while a mirror is in use, else "".
  std::wstring MirrorNote() const;
  void Next() { m_current = (m_current + 1) % m_servers.size(); }

  // A failure another server may not have: no connection, a time limit, a
  // body cut short, a 5xx, 408 or 429 answer (VexoHttp errors).
  static bool IsServerFault(DWORD error);

 private:
  struct Server {
    std::wstring origin;    // "http://host:port"
    std::wstring basePath;  // "" or "/base"
  };
  const Server& Current() const { return m_servers[m_current]; }

  std::vector<Server> m_servers;
  size_t m_current = 0;
};

}  // namespace VexoManifest
