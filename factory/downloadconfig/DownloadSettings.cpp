/*
 * Reads the download limits from the registry file's [Download] section and tightens them for a
 * single task. A missing or unusable setting keeps the default that DownloadLimits is built with.
 */
#include "downloadconfig/DownloadSettings.h"

#include <algorithm>
#include <cwchar>

#include "core/RegistryFile.h"

namespace BrisaFactory {
namespace {

DWORD ReadPositive(const std::wstring& file, const wchar_t* key, DWORD fallback) {
  const std::wstring text = ReadRegistryValue(file, L"Download", key);
  // At most nine digits are accepted: 999999999 fits a DWORD, while ten digits could overflow.
  // Signs and hex forms fall back too.
  if (text.empty() || text.size() > 9 || text.find_first_not_of(L"0123456789") != std::wstring::npos) return fallback;
  const DWORD value = wcstoul(text.c_str(), nullptr, 10);
  return value == 0 ? fallback : value;
}

}  // namespace

VexoHttp::DownloadLimits ReadDownloadLimits(const wchar_t* registryPath) {
  const std::wstring file = RegistryFileFor(registryPath);
  VexoHttp::DownloadLimits limits;
  limits.connectTimeoutMs = ReadPositive(file, L"ConnectTimeoutMs", limits.connectTimeoutMs);
  limits.firstByteTimeoutMs = ReadPositive(file, L"FirstByteTimeoutMs", limits.firstByteTimeoutMs);
  limits.lowSpeedBytes = ReadPositive(file, L"LowSpeedBytes", limits.lowSpeedBytes);
  limits.lowSpeedSeconds = ReadPositive(file, L"LowSpeedSeconds", limits.lowSpeedSeconds);
  return limits;
}

VexoHttp::DownloadLimits LimitsForTask(const VexoHttp::DownloadLimits& settings, DWORD taskTimeoutMs) {
  VexoHttp::DownloadLimits limits = settings;
  // Zero means the task sets no timeout of its own.
  if (taskTimeoutMs == 0) return limits;
  limits.connectTimeoutMs = std::min(limits.connectTimeoutMs, taskTimeoutMs);
  limits.firstByteTimeoutMs = std::min(limits.firstByteTimeoutMs, taskTimeoutMs);
  // Milliseconds are rounded up to whole seconds: 1500 gives 2, and 500 gives 1 instead of 0. A
  // task can only shorten the configured limit.
  limits.lowSpeedSeconds = std::min(limits.lowSpeedSeconds, std::max<DWORD>(1, (taskTimeoutMs + 999) / 1000));
  return limits;
}

}  // namespace BrisaFactory
