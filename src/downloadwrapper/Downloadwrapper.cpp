#include "downloadwrapper/Downloadwrapper.h"

#include <winsock2.h>

#include <cwchar>
#include <string>

#include "vexo/ComponentIds.h"
#include "util/DosDeviceName.h"
#include "util/FixedBuffer.h"
#include "util/TextConvert.h"

namespace Brisa {
namespace {

constexpr DWORD kTimeoutMs = 5000;

// The host as the platform's dotted-address conversion reads it; 0 when it
// is not a dotted address.
DWORD DottedAddress(const std::wstring& host) {
  if (host.empty()) return 0;
  // The all-ones broadcast address equals INADDR_NONE, so it reads as 0 too.
  const unsigned long address = inet_addr(WideToAnsi(host).c_str());
  return address == INADDR_NONE ? 0 : address;
}

// A port text of 1 to 5 decimal digits whose value fits 16 bits; 0 otherwise
// (rather than a value cut to 16 bits, which would name another port).
WORD ParsePort(const std::wstring& text) {
  // Five digits reach at most 99999, so the sum cannot overflow; 65535 passes, while 65536 becomes
  // 0.
  if (text.empty() || text.size() > 5) return 0;
  DWORD value = 0;
  for (wchar_t c : text) {
    if (c < L'0' || c > L'9') return 0;
    value = value * 10 + static_cast<DWORD>(c - L'0');
  }
  return value <= 0xFFFF ? static_cast<WORD>(value) : 0;
}

// An absent or too long host name leaves the field empty (the reader logs
// why); the port is written either way.
template <size_t N>
void WriteDefaultServer(CCommonConfig::CAssist& config, DownloadDefaultServer<N>& field, DownloadServer server,
                        WORD port) {
  config.GetDownloadServerHost(server, field.szHost, N);
  field.wPort = port;
}

}  // namespace

CDownloadwrapper::CDownloadwrapper() = default;

// After Release this is a second call, which finds both component pointers null and does nothing.
CDownloadwrapper::~CDownloadwrapper() { Uninitialize(); }

void CDownloadwrapper::SetDownloadEventSink(IEvent* sink) {
  // A replaced sink no longer hears the engine: its owner may free it.
  if (m_pDownloadEngine != nullptr && m_pEventSink != nullptr && m_pEventSink != sink)
    EngineEvents()->RemoveEventSink(m_pEventSink);
  m_pEventSink = sink;
}

int CDownloadwrapper::StartDownload(const wchar_t* address, const wchar_t* secondText, DWORD taskValueA,
                                    DWORD taskValueB) {
  // The engine is kept from one call to the next and created again only after Uninitialize or a
  // failed creation.
  if (m_pDownloadEngine == nullptr) CreateBrisaComponent(&m_pDownloadEngine, kDownloadEngineId, nullptr);
  if (m_pDownloadEngine == nullptr) {
    LogError(L"[CDownloadwrapper::StartDownload]no download engine (component %u)", kDownloadEngineId);
    return 0;
  }
  if (m_pEventSink == nullptr) {
    LogError(L"[CDownloadwrapper::StartDownload]no event sink set");
    return 0;
  }
  // The text names the local file: a device name there would write to the device.
  if (secondText != nullptr && PathNamesDosDevice(secondText)) {
    LogError(L"[CDownloadwrapper::StartDownload]local name refused, it names a DOS device: %s", secondText);
    return 0;
  }
  m_pDownloadEngine->PrepareEngine(L"");
  EngineEvents()->AddEventSink(m_pEventSink, 0);

  // CreateBrisaComponent leaves the pointer as it was on failure. Releasing first sets it to null,
  // so the check below cannot take the previous download's configuration for a new one.
  ReleaseBrisaComponent(&m_pDownloadConfig);
  CreateBrisaComponent(&m_pDownloadConfig, kDownloadConfigId, nullptr);
  if (m_pDownloadConfig != nullptr) {
    // Zero-filled: every byte the record does not name stays zero.
    DownloadConfigRecord record = {};
    BuildDownloadConfig(&record, address, secondText);
    m_pDownloadConfig->LoadConfigRecord(&record, L"");
    m_pDownloadEngine->SetTaskConfig(taskValueB, m_pDownloadConfig);
  } else {
    LogError(L"[CDownloadwrapper::StartDownload]no download configuration (component %u)", kDownloadConfigId);
  }

  // taskValueB, which the configuration was set under, goes first here, ahead of taskValueA.
  // Without a configuration the task is still requested.
  m_nTaskId = m_pDownloadEngine->CreateTask(taskValueB, taskValueA, -1, 0, 4, 1, 0);
  if (m_nTaskId < 0) {
    LogError(L"[CDownloadwrapper::StartDownload]the engine created no task, TaskId = %d", m_nTaskId);
    return 0;
  }
  return 1;
}

void CDownloadwrapper::Uninitialize() {
  ReleaseBrisaComponent(&m_pDownloadConfig);
  if (m_pDownloadEngine == nullptr) return;
  // EngineEvents is the engine itself, so the sink must be removed before the engine is released.
  // m_pEventSink is kept, so a later StartDownload can use it again.
  if (m_pEventSink != nullptr) EngineEvents()->RemoveEventSink(m_pEventSink);
  ReleaseBrisaComponent(&m_pDownloadEngine);
}

void CDownloadwrapper::BuildDownloadConfig(DownloadConfigRecord* record, const wchar_t* address,
                                           const wchar_t* text) {
  DownloadUrlParts parts;
  SplitDownloadUrlString(address, &parts);
  record->dwScheme = parts.scheme;

  DownloadAddressServer& server = record->addressServers[0];
  // A text that does not fit leaves its field untouched, which means empty only because the caller
  // passes a zeroed record.
  if (!CopyIfFitsElseUntouched(server.szHost, parts.host))
    LogError(L"[CDownloadwrapper::BuildDownloadConfig]host of %u characters left empty (at most 63)",
             static_cast<unsigned>(parts.host.size()));
  server.wPort = parts.port;
  if (!CopyIfFitsElseUntouched(record->szServerPath, parts.serverPath))
    LogError(L"[CDownloadwrapper::BuildDownloadConfig]server path of %u characters left empty (at most 4095)",
             static_cast<unsigned>(parts.serverPath.size()));
  const std::wstring file = text != nullptr ? text : L"";
  // If the first copy fails, the second is not tried, so both names stay empty together.
  if (!CopyIfFitsElseUntouched(record->szRemoteFile, file) || !CopyIfFitsElseUntouched(record->szLocalFile, file))
    LogError(L"[CDownloadwrapper::BuildDownloadConfig]text of %u characters left empty (at most 259)",
             static_cast<unsigned>(file.size()));

  record->dwFlags = 0;
  record->dwTimeoutMs = kTimeoutMs;
  record->wAddressServerCount = 1;
  if (const DWORD address4 = DottedAddress(parts.host)) server.dwIPv4 = address4;

  record->dwReserved21252 = 0;
  record->dwReserved17960 = 0;
  WriteDefaultServers(record);
  record->dwDefaultServersSet = 1;
}

void CDownloadwrapper::WriteDefaultServers(DownloadConfigRecord* record) {
  WriteDefaultServer(m_commonConfig, record->tcpServer, DownloadServer::kTcpConnection, 443);
  WriteDefaultServer(m_commonConfig, record->downloadServer, DownloadServer::kServiceFirst, 8000);
  WriteDefaultServer(m_commonConfig, record->stunServer, DownloadServer::kStun, 8000);
  WriteDefaultServer(m_commonConfig, record->netServer, DownloadServer::kNetService, 8000);
  WriteDefaultServer(m_commonConfig, record->netServerHttp, DownloadServer::kNetService, 80);
  // This server has two ports, which WriteDefaultServer cannot write, so its fields are filled one
  // by one with the capacity spelled out.
  m_commonConfig.GetDownloadServerHost(DownloadServer::kHello, record->helloServer.szHost, 256);
  record->helloServer.wPort = 8000;
  record->helloServer.wSecondPort = 443;
  WriteDefaultServer(m_commonConfig, record->connectionServer, DownloadServer::kConnection, 443);
  WriteDefaultServer(m_commonConfig, record->serviceServer, DownloadServer::kFurtherService, 443);
  WriteDefaultServer(m_commonConfig, record->reportServer, DownloadServer::kReport, 443);
}

int CDownloadwrapper::SplitDownloadUrlString(const wchar_t* address, DownloadUrlParts* parts) {
  const std::wstring url = address != nullptr ? address : L"";
  LogTrace(L"[CDownloadwrapper::SplitDownloadUrlString]解析URL = %s", url.c_str());
  *parts = DownloadUrlParts{};

  // The host starts after the scheme wherever that is found; without one it starts at 0 and the
  // scheme stays http.
  size_t hostStart = 0;
  size_t at = url.find(L"http://");
  if (at != std::wstring::npos) {
    hostStart = at + 7;
  } else if ((at = url.find(L"https://")) != std::wstring::npos) {
    hostStart = at + 8;
    parts->scheme = DownloadConfigRecord::kSchemeHttps;
  }

  const size_t lastSlash = url.rfind(L'/');
  const size_t hostSlash = url.find(L'/', hostStart);
  // Searching from hostStart skips the scheme's own colon.
  const size_t colon = url.find(L':', hostStart);
  int found = 0;
  // A colon after the host's slash belongs to the path, not to the host.
  if (colon == std::wstring::npos || (hostSlash != std::wstring::npos && colon > hostSlash)) {
    parts->port = parts->scheme == DownloadConfigRecord::kSchemeHttps ? 443 : 80;
    // Without a slash after the host, the host stays empty and the answer is 0.
    if (hostSlash != std::wstring::npos) {
      parts->host = url.substr(hostStart, hostSlash - hostStart);
      // The length runs from after the host's slash through the last slash: host/a/b/f.bin has
      // them at 4 and 8, so 4 characters, a/b/, are taken. With a single slash the length is 0 and
      // the path is empty.
      parts->serverPath = url.substr(hostSlash + 1, lastSlash - hostSlash);
      if (!parts->host.empty()) {
        LogTrace(L"[CDownloadwrapper::SplitDownloadUrlString]服务器没有配置端口, DefaultPort = %u", parts->port);
        found = 1;
      }
    }
  } else {
    const size_t portSlash = url.find(L'/', colon + 1);
    if (portSlash != std::wstring::npos) {
      // For host:8080/a/f.bin the colon is at 4 and the slash at 9, so 9 - 4 - 1 = 4 characters
      // give 8080.
      const std::wstring portText = url.substr(colon + 1, portSlash - colon - 1);
      parts->port = ParsePort(portText);
      parts->host = url.substr(hostStart, colon - hostStart);
      parts->serverPath = url.substr(portSlash + 1, lastSlash - portSlash);
      // Host and path are already filled at this point, so a bad port such as 70000 leaves them
      // set with port 0 and the answer 0.
      if (parts->port == 0) {
        LogError(L"[CDownloadwrapper::SplitDownloadUrlString]invalid port \"%s\"", portText.c_str());
      } else if (!parts->host.empty()) {
        LogTrace(L"[CDownloadwrapper::SplitDownloadUrlString]服务器配置了端口, Port = %u", parts->port);
        found = 1;
      }
    }
  }
  LogTrace(L"[CDownloadwrapper::SplitDownloadUrlString]URL 配置, strHostName = %s, strServerPath = %s, ushPort = %u",
           parts->host.c_str(), parts->serverPath.c_str(), parts->port);
  return found;
}

}  // namespace Brisa
