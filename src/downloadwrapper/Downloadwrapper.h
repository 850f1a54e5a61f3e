#pragma once
// The download wrapper: starts the download of one address through the
// framework's download engine with a ready-made configuration record.
#include <string>

#include "framework/Component.h"
#include "framework/Log.h"
#include "interfaces/IDownloadConfig.h"
#include "interfaces/IDownloadEngine.h"
#include "vexo/IDownloadWrapper.h"
#include "update/config/ConfigReaders.h"
#include "util/FileOperator.h"
#include "util/StringManipulate.h"

namespace Brisa {

// What SplitDownloadUrlString takes out of an address.
struct DownloadUrlParts {
  std::wstring host;
  std::wstring serverPath;  // after the host's slash, up to and including the last slash
  WORD port = 80;
  DWORD scheme = DownloadConfigRecord::kSchemeHttp;
};

class CDownloadwrapper : public TComponentImpl<IDownloadWrapper, CDownloadwrapper, 33554457, 1, 1>,
                         public StringManipulate<CDownloadwrapper>,
                         public FileOperator<CDownloadwrapper>,
                         public TLogHelp<CDownloadwrapper, 33554457> {
 public:
  CDownloadwrapper();
  ~CDownloadwrapper() override;

  // IDownloadWrapper
  void SetDownloadEventSink(IEvent* sink) override;
  int StartDownload(const wchar_t* address, const wchar_t* secondText, DWORD taskValueA, DWORD taskValueB) override;
  void Uninitialize() override;

  // Fills a zeroed record for `address`; `text` goes to both file fields.
  void BuildDownloadConfig(DownloadConfigRecord* record, const wchar_t* address, const wchar_t* text);
  // 1 when a host was found, else 0; `parts` is filled either way.
  int SplitDownloadUrlString(const wchar_t* address, DownloadUrlParts* parts);

 private:
  IEventProducer* EngineEvents() const { return static_cast<IEventProducer*>(m_pDownloadEngine); }
  void WriteDefaultServers(DownloadConfigRecord* record);

  IDownloadEngine* m_pDownloadEngine = nullptr;
  IDownloadConfig* m_pDownloadConfig = nullptr;
  IEvent* m_pEventSink = nullptr;
  // Opened for the executable's directory at construction; not read from.
  CLiveUpdateConfig::CAssist m_liveUpdateConfig;
  int m_nTaskId = -1;
  // The default servers' host names: a deployment setting of
  // commonconfig.cfg, section "DownloadServers".
  CCommonConfig::CAssist m_commonConfig;
};

}  // namespace Brisa
