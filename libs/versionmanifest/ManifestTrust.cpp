#include "ManifestTrust.h"

#include <windows.h>

#include <cwchar>

namespace VexoManifest {
namespace {

std::wstring TrustStatePath(const std::wstring& gameDir) {
  return gameDir + L"\\config\\" + kTrustStateFileName;
}

std::wstring ReadAcceptedSignedAt(const std::wstring& gameDir) {
  wchar_t text[32] = {};
  GetPrivateProfileStringW(L"manifest", L"signed", L"", text, 32, TrustStatePath(gameDir).c_str());
  return IsUtcTimeText(text) ? std::wstring(text) : std::wstring();
}

// Every file the updater or the background downloader fetches is checked by
// its SHA-256, so a signed list must give one for each.
bool EveryFileHasSha256(const Manifest& manifest, std::wstring& reason) {
  for (const Version& version : manifest.versions) {
    for (const std::vector<FileEntry>* list :
         {&version.files, &version.launcherFiles, &version.plugins, &version.backgroundFiles}) {
      for (const FileEntry& file : *list) {
        if (file.sha256.empty()) {
          reason = L"the signed version list gives no SHA-256 for " + version.key + L"\\" + file.path;
          return false;
        }
      }
    }
  }
  return true;
}

}  // namespace

bool LoadTrustSettings(const std::wstring& gameDir, TrustSettings& settings, std::wstring& error) {
  settings = TrustSettings();
  if (!LoadTrustedKeys(gameDir, settings.keys, settings.configured, error)) return false;
  if (settings.configured) settings.lastAcceptedSignedAt = ReadAcceptedSignedAt(gameDir);
  return true;
}

ManifestVerdict AcceptManifest(const std::string& manifestBytes, const std::string& signatureText,
                               const TrustSettings& settings, const std::wstring& nowUtc, Manifest& manifest,
                               std::wstring& reason) {
  manifest = Manifest();
  if (settings.configured &&
      VerifySignedBytes(manifestBytes, signatureText, settings.keys, reason) != SignatureCheck::kValid)
    return ManifestVerdict::kNotSigned;
  Manifest parsed;
  if (!ParseManifest(std::vector<BYTE>(manifestBytes.begin(), manifestBytes.end()), parsed, reason))
    return ManifestVerdict::kMalformed;
  if (settings.configured) {
    if (parsed.signedAt.empty() || parsed.expires.empty()) {
      reason = L"the signed version list carries no signing date or expiry";
      return ManifestVerdict::kNotSigned;
    }
    if (!EveryFileHasSha256(parsed, reason)) return ManifestVerdict::kNotSigned;
    if (!settings.lastAcceptedSignedAt.empty() && parsed.signedAt < settings.lastAcceptedSignedAt) {
      reason = L"the version list signed " + parsed.signedAt + L" is older than the one accepted before (signed " +
               settings.lastAcceptedSignedAt + L"): an old list replayed";
      return ManifestVerdict::kRollback;
    }
    if (parsed.expires < nowUtc) {
      reason = L"the version list expired " + parsed.expires + L" (now " + nowUtc + L"): a stale list replayed";
      return ManifestVerdict::kExpired;
    }
  }
  manifest = std::move(parsed);
  return ManifestVerdict::kAccepted;
}

bool RecordAcceptedManifest(const std::wstring& gameDir, const Manifest& manifest) {
  if (manifest.signedAt.empty()) return true;
  const std::wstring current = ReadAcceptedSignedAt(gameDir);
  if (!current.empty() && manifest.signedAt <= current) return true;
  return WritePrivateProfileStringW(L"manifest", L"signed", manifest.signedAt.c_str(),
                                    TrustStatePath(gameDir).c_str()) != FALSE;
}

std::wstring UtcTimeText(unsigned days) {
  FILETIME now = {};
  GetSystemTimeAsFileTime(&now);
  ULARGE_INTEGER ticks;
  ticks.LowPart = now.dwLowDateTime;
  ticks.HighPart = now.dwHighDateTime;
  ticks.QuadPart += static_cast<ULONGLONG>(days) * 24 * 3600 * 10000000ULL;
  now.dwLowDateTime = ticks.LowPart;
  now.dwHighDateTime = ticks.HighPart;
  SYSTEMTIME time = {};
  FileTimeToSystemTime(&now, &time);
  wchar_t text[32] = {};
  _snwprintf(text, 31, L"%04u-%02u-%02uT%02u:%02u:%02uZ", time.wYear, time.wMonth, time.wDay, time.wHour,
             time.wMinute, time.wSecond);
  return text;
}

}  // namespace VexoManifest
