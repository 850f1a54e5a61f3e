/*
 * Answers whether the version server lists anything after the installed version, in one pass: read
 * the local key, fetch the manifest into memory, parse it, then collect the versions that follow
 * the key. Each step needs the one before it, so the first failure fills in the error text and
 * returns with answered still false.
 */
#include "NewerVersionCheck.h"

#include <vector>

#include "HttpClient.h"
#include "InstalledVersion.h"
#include "VersionManifest.h"

namespace {

// The start-up check must not keep a launcher waiting for long.
constexpr DWORD kConnectTimeoutMs = 5000;
constexpr DWORD kFirstByteTimeoutMs = 10000;

}  // namespace

NewerVersionAnswer CheckForNewerVersion(const VersionServer& server, const std::wstring& gameDir) {
  NewerVersionAnswer answer;
  std::wstring error;
  if (!VexoManifest::ReadInstalledVersion(gameDir, answer.installedKey, error)) {
    answer.error = L"the installed version cannot be read: " + error;
    return answer;
  }
  const std::wstring url = L"http://" + server.hostName + L":" + std::to_wstring(server.port) +
                           VexoManifest::ManifestAddressPath(std::wstring());
  VexoHttp::DownloadLimits limits;
  limits.connectTimeoutMs = kConnectTimeoutMs;
  limits.firstByteTimeoutMs = kFirstByteTimeoutMs;
  std::string body;
  const VexoHttp::DownloadResult fetched =
      VexoHttp::FetchToMemory(url, limits, VexoManifest::kMaxManifestBytes, &body);
  if (fetched.error != VexoHttp::kHttpOk) {
    answer.error = std::wstring(L"the version server cannot be asked: ") + VexoHttp::DescribeError(fetched.error);
    return answer;
  }
  VexoManifest::Manifest manifest;
  // The test for an empty list is what makes back() below valid. A list that parses but is empty
  // leaves no parser message to show, hence the fallback words.
  if (!VexoManifest::ParseManifest(std::vector<BYTE>(body.begin(), body.end()), manifest, error) ||
      manifest.versions.empty()) {
    answer.error = L"the version server's manifest cannot be read: " + (error.empty() ? L"it lists no version" : error);
    return answer;
  }
  std::vector<const VexoManifest::Version*> chain;
  // An empty chain with a true result is still an answer: versionsToInstall becomes 0 and
  // updateAvailable() is false.
  if (!VexoManifest::VersionsAfter(manifest, answer.installedKey, chain)) {
    answer.error = L"the version server does not list the installed version " + answer.installedKey;
    return answer;
  }
  answer.newestKey = manifest.versions.back().key;
  answer.newestLabel = manifest.versions.back().label.empty() ? answer.newestKey : manifest.versions.back().label;
  answer.versionsToInstall = chain.size();
  answer.answered = true;
  return answer;
}
