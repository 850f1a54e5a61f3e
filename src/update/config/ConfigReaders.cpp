#include "update/config/ConfigReaders.h"

#include <cwchar>
#include <string>

#include "update/config/ConfigKey.h"
#include "util/EmptyClass.h"
#include "util/FixedBuffer.h"
#include "vexo/ComponentIds.h"

namespace Brisa {
namespace {

constexpr wchar_t kCommonConfigFile[] = L"commonconfig.cfg";
constexpr wchar_t kUpdateConfigFile[] = L"updateconfig.cfg";
constexpr wchar_t kUpdateConfigRoot[] = L"UpdateConfig";
constexpr wchar_t kProjectNamePlaceholder[] = L"${PROJECTNAME}";
constexpr size_t kValuePathChars = 1024;
constexpr size_t kTaskTextChars = 260;

// "%s\ErrorTips[ErrorCode=%d]\%s" of UpdateConfig, the code and the key.
BOOL ErrorTipPath(wchar_t* path, int errorCode, const wchar_t* key) {
  return EmptyClass::FormatText(
      path, kValuePathChars, FALSE, L"%s\\ErrorTips[ErrorCode=%d]\\%s", kUpdateConfigRoot, errorCode, key);
}

}  // namespace

// Indexed by the numeric value of DownloadServer, so the order here must follow that enumeration.
const wchar_t* const kDownloadServerKeys[kDownloadServerCount] = {
    L"TcpConnServer", L"DLServiceServer", L"StunServer",    L"NetServiceServer",
    L"HelloServer",   L"ConnServer",      L"ServiceServer", L"ReportServer",
};

// ---- ConfigReaderBase ----

ConfigReaderBase::ConfigReaderBase() {
  const wchar_t* exeDir = GetExeDir();
  CopyIfFitsElseUntouched(m_szDirectory, exeDir);
  Open();
}

ConfigReaderBase::~ConfigReaderBase() { ReleaseBrisaComponent(&m_pXMLConfig); }

void ConfigReaderBase::Open() {
  // An open service is kept, so a change of directory takes effect only after a release, as in
  // Retarget.
  if (m_pXMLConfig != nullptr) return;
  if (!CreateBrisaComponent(&m_pXMLConfig, kXMLConfigId, nullptr)) return;
  wchar_t folder[kConfigDirectoryChars + 8] = {};
  // Without a directory (the executable's could not be determined) the folder
  // stays empty, so the service answers every value as absent instead of
  // reading "\config" at the root of the current drive.
  MakeFullPath(L"config", folder, kConfigDirectoryChars + 8, m_szDirectory);
  std::string key = ConfigFileKey();
  m_pXMLConfig->Open(folder, key.c_str(), static_cast<DWORD>(key.size()));
  // Wipes the local copy of the key once the service has it. Taking &key[0] is valid because
  // ConfigFileKey falls back to the default and is never empty.
  SecureZeroMemory(&key[0], key.size());
}

void ConfigReaderBase::Retarget(const wchar_t* directory) {
  if (directory != nullptr && directory[0] != L'\0') CopyIfFitsElseUntouched(m_szDirectory, directory);
  ReleaseBrisaComponent(&m_pXMLConfig);
  Open();
}

BOOL ConfigReaderBase::JoinValuePath(wchar_t* path, const wchar_t* a, const wchar_t* b, const wchar_t* c) {
  if (c == nullptr) return FormatText(path, kValuePathChars, FALSE, L"%s\\%s", a, b);
  return FormatText(path, kValuePathChars, FALSE, L"%s\\%s\\%s", a, b, c);
}

BOOL ConfigReaderBase::CopyValue(const wchar_t* file, const wchar_t* path, const wchar_t* defaultText, wchar_t* output,
                                 size_t capacity) {
  if (m_pXMLConfig == nullptr || output == nullptr) return FALSE;
  const wchar_t* value = m_pXMLConfig->GetString(file, path, defaultText);
  return value != nullptr && CopyIfFitsElseUntouched(output, capacity, value) ? TRUE : FALSE;
}

// ---- CCommonConfig::CAssist ----

int CCommonConfig::CAssist::GetInt(const wchar_t* section, const wchar_t* key, int defaultValue) {
  if (m_pXMLConfig == nullptr) return 0;
  wchar_t path[kValuePathChars];
  if (!JoinValuePath(path, section, key)) return defaultValue;
  return m_pXMLConfig->GetInt(kCommonConfigFile, path, defaultValue);
}

void CCommonConfig::CAssist::GetString(const wchar_t* section, const wchar_t* key, wchar_t* output, size_t capacity,
                                       const wchar_t* defaultText) {
  wchar_t path[kValuePathChars];
  // Nothing reports a failure to the caller, so output should hold a usable text before the call.
  if (!JoinValuePath(path, section, key)) return;
  CopyValue(kCommonConfigFile, path, defaultText, output, capacity);
}

BOOL CCommonConfig::CAssist::GetDownloadServerHost(DownloadServer server, wchar_t* output, size_t capacity) {
  const int index = static_cast<int>(server);
  if (m_pXMLConfig == nullptr || output == nullptr || index < 0 || index >= kDownloadServerCount) return FALSE;
  wchar_t path[kValuePathChars];
  if (!JoinValuePath(path, kDownloadServersSection, kDownloadServerKeys[index])) return FALSE;
  const wchar_t* value = m_pXMLConfig->GetString(kCommonConfigFile, path, nullptr);
  if (value == nullptr || value[0] == L'\0') {
    LogTrace(L"CCommonConfig::GetDownloadServerHost, Key=%s is not configured", kDownloadServerKeys[index]);
    return FALSE;
  }
  if (!CopyIfFitsElseUntouched(output, capacity, value)) {
    LogError(L"CCommonConfig::GetDownloadServerHost, Key=%s is longer than %d characters and is not used",
             kDownloadServerKeys[index], static_cast<int>(capacity) - 1);
    return FALSE;
  }
  return TRUE;
}

// ---- CLiveUpdateConfig::CAssist ----

void CLiveUpdateConfig::CAssist::GetTaskInfo(const wchar_t* section, const wchar_t* key, wchar_t* output,
                                             size_t capacity) {
  if (output == nullptr || m_pXMLConfig == nullptr) return;
  wchar_t path[kValuePathChars];
  if (!JoinValuePath(path, kUpdateConfigRoot, section, key)) return;
  // If the copy fails, output keeps its earlier content, which the log line then prints. It must
  // therefore be terminated on entry.
  CopyValue(kUpdateConfigFile, path, L"", output, capacity);
  LogTrace(L"CLiveUpdateConfig::GetTaskInfo, Section=%s, Key=%s, Value=%s", section, key, output);
}

void CLiveUpdateConfig::CAssist::GetLiveUpdateInfo(const wchar_t* section, const wchar_t* key, wchar_t* output,
                                                   size_t capacity) {
  if (output == nullptr) return;
  wchar_t text[kTaskTextChars] = {};
  wchar_t projectName[kTaskTextChars] = {};
  GetTaskInfo(section, key, text, kTaskTextChars);
  GetTaskInfo(L"ProjectOption", L"projectname", projectName, kTaskTextChars);
  // With the project name "Demo", "${PROJECTNAME}\setup" becomes "Demo\setup". Either value is
  // left empty if it has 260 characters or more, since both buffers start cleared.
  ReplaceAll(text, kProjectNamePlaceholder, projectName, output, capacity);
  LogTrace(L"CLiveUpdateConfig::GetLiveUpdateInfo, Section=%s, Key=%s, Value=%s", section, key, output);
}

void CLiveUpdateConfig::CAssist::GetErrorTips(int errorCode, const wchar_t* key, wchar_t* output, size_t capacity) {
  if (output == nullptr || m_pXMLConfig == nullptr) return;
  wchar_t path[kValuePathChars];
  if (!ErrorTipPath(path, errorCode, key)) return;
  CopyValue(kUpdateConfigFile, path, L"", output, capacity);
  LogTrace(L"CLiveUpdateConfig::GetErrorTips, ErrorCode=%d, Key=%s, Tips=%s", errorCode, key, output);
}

void CLiveUpdateConfig::CAssist::GetErrorType(int errorCode, const wchar_t* key, int* type) {
  // On these early exits *type keeps the caller's value. Once the lookup runs, a code without an
  // entry gives 0.
  if (key == nullptr || type == nullptr || m_pXMLConfig == nullptr) return;
  wchar_t path[kValuePathChars];
  if (!ErrorTipPath(path, errorCode, key)) return;
  *type = m_pXMLConfig->GetInt(kUpdateConfigFile, path, 0);
  LogTrace(L"CLiveUpdateConfig::GetErrorType, ErrorCode=%d, type=%d", errorCode, *type);
}

}  // namespace Brisa
