// Stand-in download-configuration component (id 140): holds a checked copy of
// one engine configuration record.
#include <cwchar>
#include <memory>

#include "core/FactoryLog.h"
#include "core/StandIn.h"
#include "interfaces/IDownloadConfig.h"

using Brisa::DownloadConfigRecord;

namespace BrisaFactory {
namespace {

// The field's length is deduced from the array type, so the search stops at the field's end. A
// field that passes can be used as a string without reading into its neighbour.
template <size_t N>
bool Terminated(const wchar_t (&field)[N]) {
  return wmemchr(field, L'\0', N) != nullptr;
}

// Why the record cannot be used, or null when it can.
const wchar_t* RecordFault(const DownloadConfigRecord& r) {
  if (!Terminated(r.szServerPath)) return L"the server path is not terminated within 4096 characters";
  if (!Terminated(r.szRemoteFile)) return L"the remote file is not terminated within 260 characters";
  if (!Terminated(r.szLocalFile)) return L"the local file is not terminated within 260 characters";
  // At least one server is required; LoadConfigRecord logs the first one after the check.
  if (r.wAddressServerCount < 1 || r.wAddressServerCount > DownloadConfigRecord::kMaxAddressServers)
    return L"the address-server count is not 1..64";
  // Goes through the whole array, not just the first wAddressServerCount entries, so an
  // unterminated host in an unused slot also refuses the record.
  for (const auto& server : r.addressServers)
    if (!Terminated(server.szHost)) return L"an address-server host is not terminated within 64 characters";
  const bool defaultsTerminated = Terminated(r.tcpServer.szHost) && Terminated(r.downloadServer.szHost) &&
                                  Terminated(r.stunServer.szHost) && Terminated(r.netServer.szHost) &&
                                  Terminated(r.netServerHttp.szHost) && Terminated(r.helloServer.szHost) &&
                                  Terminated(r.connectionServer.szHost) && Terminated(r.serviceServer.szHost) &&
                                  Terminated(r.reportServer.szHost);
  if (!defaultsTerminated) return L"a default-server host is not terminated within its field";
  if (r.dwScheme != DownloadConfigRecord::kSchemeHttp && r.dwScheme != DownloadConfigRecord::kSchemeHttps)
    return L"the scheme is neither 1 (http) nor 5 (https)";
  return nullptr;
}

class CDownloadConfig final : public TStandIn<Brisa::IDownloadConfig> {
 public:
  int LoadConfigRecord(const DownloadConfigRecord* record, const wchar_t* label) override {
    // The old record goes first, so after a refused load GetConfigRecord answers 0 instead of
    // handing out earlier settings.
    m_record.reset();
    // The label is only used in log lines, where %s needs a string.
    if (label == nullptr) label = L"";
    if (record == nullptr) {
      FactoryLog(kFactoryLogError, L"[DownloadConfig] record \"%s\" refused: no record", label);
      return 0;
    }
    // Copied before it is checked: the caller may change or free its memory.
    auto copy = std::make_unique<DownloadConfigRecord>(*record);
    if (const wchar_t* fault = RecordFault(*copy)) {
      FactoryLog(kFactoryLogError, L"[DownloadConfig] record \"%s\" refused: %s", label, fault);
      return 0;
    }
    // Ownership moves only after the check, so m_record is either null or a record that passed
    // RecordFault.
    m_record = std::move(copy);
    FactoryLog(kFactoryLogTrace, L"[DownloadConfig] record \"%s\" loaded: host %s, port %u", label,
               m_record->addressServers[0].szHost, m_record->addressServers[0].wPort);
    return 1;
  }

  // Answers 1 with a full copy that the caller may change freely, or 0 with the output left
  // untouched when nothing is loaded.
  int GetConfigRecord(DownloadConfigRecord* out) override {
    if (out == nullptr || !m_record) return 0;
    *out = *m_record;
    return 1;
  }

 private:
  std::unique_ptr<DownloadConfigRecord> m_record;
};

}  // namespace

// The class has no constructor taking a registry path, so each request gets a default-built object
// that stays empty until LoadConfigRecord succeeds.
BRISA_STAND_IN(CDownloadConfig, Brisa::IDownloadConfig::kComponentId);

}  // namespace BrisaFactory
