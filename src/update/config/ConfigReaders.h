#pragma once
// Readers of the launcher's two encrypted configuration files in the folder
// "config" of a directory (the executable's, or a game's after Retarget):
// CCommonConfig::CAssist reads "commonconfig.cfg", CLiveUpdateConfig::CAssist
// reads "updateconfig.cfg". Both go through the XML configuration service.
//
// Every text is copied into the caller's buffer only when the service gives
// one and it is shorter than the capacity (in characters); otherwise the
// buffer keeps what it held. Without a service numbers read as 0 and texts
// are left untouched; only Retarget tries to obtain the service again.
// The readers are owned by one component and used on its thread.
#include <windows.h>

#include <cstddef>

#include "framework/Component.h"
#include "framework/Log.h"
#include "interfaces/ITXMLConfig.h"
#include "util/FileOperator.h"
#include "util/StringManipulate.h"

namespace Brisa {

constexpr size_t kConfigDirectoryChars = 520;

// What both readers share: the directory, the service and its opening.
class ConfigReaderBase : public FileOperator<ConfigReaderBase>,
                         public StringManipulate<ConfigReaderBase>,
                         private TBrisa<ConfigReaderBase> {
 public:
  ConfigReaderBase(const ConfigReaderBase&) = delete;
  ConfigReaderBase& operator=(const ConfigReaderBase&) = delete;

  // A non-empty directory replaces the reader's one (when it fits 520
  // characters); the service is given back and the reader opened again.
  void Retarget(const wchar_t* directory);
  const wchar_t* GetDirectory() const { return m_szDirectory; }
  BOOL HasService() const { return m_pXMLConfig != nullptr; }

 protected:
  // Records the executable's directory and opens.
  ConfigReaderBase();
  ~ConfigReaderBase() override;

  // "<a>\<b>" or "<a>\<b>\<c>" into path (1,024 characters); 0 when it does not fit.
  static BOOL JoinValuePath(wchar_t* path, const wchar_t* a, const wchar_t* b, const wchar_t* c = nullptr);
  // The service's text for file/path copied into output under the fit rule;
  // 1 when copied. Needs a service.
  BOOL CopyValue(const wchar_t* file, const wchar_t* path, const wchar_t* defaultText, wchar_t* output,
                 size_t capacity);

  ITXMLConfig* m_pXMLConfig = nullptr;
  wchar_t m_szDirectory[kConfigDirectoryChars] = {};

 private:
  // Obtains the service (when none is held) and opens "<directory>\config".
  void Open();
};

// The default servers of the download service, in the order of the download
// engine's configuration record; each is a value of the section
// "DownloadServers" of commonconfig.cfg (keys in kDownloadServerKeys). The
// record has nine server fields: the network service server fills two of
// them (ports 8000 and 80), so eight host names are configured.
enum class DownloadServer : int {
  kTcpConnection,   // "TcpConnServer", 32-character field, port 443
  kServiceFirst,    // "DLServiceServer", 32, port 8000
  kStun,            // "StunServer", 32, port 8000
  kNetService,      // "NetServiceServer", 256, ports 8000 and 80 (two fields)
  kHello,           // "HelloServer", 256, ports 8000 and 443
  kConnection,      // "ConnServer", 256, port 443
  kFurtherService,  // "ServiceServer", 256, port 443
  kReport,          // "ReportServer", 256, port 443
};
constexpr int kDownloadServerCount = 8;
constexpr wchar_t kDownloadServersSection[] = L"DownloadServers";
extern const wchar_t* const kDownloadServerKeys[kDownloadServerCount];

class CCommonConfig {
 public:
  class CAssist;
};

class CCommonConfig::CAssist : public ConfigReaderBase, public TLogHelp<CCommonConfig::CAssist, 0> {
 public:
  CAssist() = default;

  // section\key of commonconfig.cfg as a number, defaultValue when absent;
  // 0 without a service.
  int GetInt(const wchar_t* section, const wchar_t* key, int defaultValue);
  // section\key of commonconfig.cfg (defaultText when absent) into output.
  void GetString(const wchar_t* section, const wchar_t* key, wchar_t* output, size_t capacity,
                 const wchar_t* defaultText);
  // The host name of one default download server into output (its field's
  // capacity: 32 or 256 characters). 1 when copied; 0, with output untouched
  // and the reason logged, when it is not configured (absent or empty) or
  // does not fit.
  BOOL GetDownloadServerHost(DownloadServer server, wchar_t* output, size_t capacity);
};

class CLiveUpdateConfig {
 public:
  class CAssist;
};

class CLiveUpdateConfig::CAssist : public ConfigReaderBase, public TLogHelp<CLiveUpdateConfig::CAssist, 0> {
 public:
  CAssist() = default;

  // UpdateConfig\section\key of updateconfig.cfg (empty when absent).
  void GetTaskInfo(const wchar_t* section, const wchar_t* key, wchar_t* output, size_t capacity);
  // GetTaskInfo with every "${PROJECTNAME}" replaced by
  // UpdateConfig\ProjectOption\projectname (ReplaceAll bounded by capacity);
  // the output is rewritten: empty when nothing is configured, when the text
  // does not fit or not even the first replacement fits; a later replacement
  // that would not fit is not made.
  void GetLiveUpdateInfo(const wchar_t* section, const wchar_t* key, wchar_t* output, size_t capacity);
  // UpdateConfig\ErrorTips[ErrorCode=<code>]\key (empty when absent).
  void GetErrorTips(int errorCode, const wchar_t* key, wchar_t* output, size_t capacity);
  // The same entry as a number (0 when absent) through type.
  void GetErrorType(int errorCode, const wchar_t* key, int* type);
};

}  // namespace Brisa
