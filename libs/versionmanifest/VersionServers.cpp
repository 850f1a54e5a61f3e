#include "VersionServers.h"

#include "HttpClient.h"

namespace VexoManifest {

bool VersionServers::Parse(const std::wstring& servers) {
  m_servers.clear();
  m_current = 0;
  size_t start = 0;
  for (;;) {
    const size_t comma = servers.find(L',', start);
    const std::wstring server = servers.substr(start, comma == std::wstring::npos ? std::wstring::npos : comma - start);
    const size_t scheme = server.find(L"://");
    if (scheme == std::wstring::npos) return false;
    const size_t path = server.find(L'/', scheme + 3);
    std::wstring basePath = path == std::wstring::npos ? std::wstring() : server.substr(path);
    while (!basePath.empty() && basePath.back() == L'/') basePath.pop_back();
    m_servers.push_back({server.substr(0, path), basePath});
    if (m_servers.back().origin.size() <= scheme + 3) return false;
    if (comma == std::wstring::npos) return true;
    start = comma + 1;
  }
}

std::wstring VersionServers::ManifestUrl() const {
  return Current().origin + ManifestAddressPath(Current().basePath);
}

std::wstring VersionServers::FileUrl(const std::wstring& versionKey, const std::wstring& relativePath) const {
  return Current().origin + FileAddressPath(Current().basePath, versionKey, relativePath);
}

std::wstring VersionServers::MirrorNote() const {
  return m_current == 0 ? std::wstring() : L" from the mirror " + Current().origin;
}

bool VersionServers::IsServerFault(DWORD error) {
  return error == VexoHttp::kHttpErrorConnect || error == VexoHttp::kHttpErrorTimeout ||
         error == VexoHttp::kHttpErrorIncomplete || error == VexoHttp::kHttpErrorTooSlow ||
         (error >= 500 && error < 600) || error == 408 || error == 429;
}

}  // namespace VexoManifest
