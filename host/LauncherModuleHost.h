#pragma once
// The launcher host as the update component sees it: the version server as
// the chosen connection settings entry, service 5, the session record, the
// phases, the statistics record and the launch settings. One object per
// update run; it outlives the component that was given it.
#include <string>
#include <vector>

#include "HostLaunchSettings.h"
#include "HostReportRecord.h"
#include "interfaces/IModuleHost.h"

// The version server: a host name and a port (the path of an address is not
// part of the connection settings).
struct VersionServer {
  std::wstring hostName;
  WORD port = 80;
};

// "http://NAME[:PORT][/]"; false, with the reason, for anything else.
bool ParseVersionServer(const std::wstring& address, VersionServer* server, std::wstring* reason);

class HostServiceRecords final : public Brisa::IHostServiceRecords {
 public:
  void ServiceReserved0() override {}
  void ServiceReserved1() override {}
  void ServiceReserved2() override {}
  void ServiceReserved3() override {}
  void ServiceReserved4() override {}
  void ServiceReserved5() override {}
  void ServiceReserved6() override {}
  void ServiceReserved7() override {}
  void ServiceReserved8() override {}
  void ServiceReserved9() override {}
  void ServiceReserved10() override {}
  void ServiceReserved11() override {}
  void ServiceReserved12() override {}
  void ServiceReserved13() override {}
  void ServiceReserved14() override {}
  void ServiceReserved15() override {}
  void ServiceReserved16() override {}
  void ServiceReserved17() override {}
  BOOL GetServiceRecords(Brisa::ServiceRecords* records) override;

  DWORD hostValueB = 0;  // handed to the updater as its second start value
};

class LauncherModuleHost final : public Brisa::IModuleHost {
 public:
  explicit LauncherModuleHost(const VersionServer& server);

  void HostReserved0() override {}
  void HostReserved1() override {}
  void HostReserved2() override {}
  void HostReserved3() override {}
  void HostReserved4() override {}
  void HostReserved5() override {}
  void HostReserved6() override {}
  void HostReserved7() override {}
  void HostReserved8() override {}
  void HostReserved9() override {}
  BOOL QueryService(DWORD service, void** object) override;
  void HostReserved11() override {}
  BOOL GetSessionInfo(Brisa::SessionRecord* record) override;
  void HostReserved13() override {}
  void HostReserved14() override {}
  void HostReserved15() override {}
  void HostReserved16() override {}
  void HostReserved17() override {}
  void HostReserved18() override {}
  void HostReserved19() override {}
  void HostReserved20() override {}
  void HostReserved21() override {}
  BOOL GetConnectionSettings(Brisa::ConnectionSettings* settings) override;
  void HostReserved23() override {}
  void HostReserved24() override {}
  void HostReserved25() override {}
  void HostReserved26() override {}
  void HostReserved27() override {}
  void HostReserved28() override {}
  void HostReserved29() override {}
  void HostReserved30() override {}
  void HostReserved31() override {}
  void HostReserved32() override {}
  void PreparePhase(DWORD phase) override { preparedPhases.push_back(phase); }
  void HostReserved34() override {}
  Brisa::IReportRecord* GetReportRecord() override { return &report; }
  void HostReserved36() override {}
  Brisa::ILaunchSettings* GetLaunchSettings() override { return &launchSettings; }
  void HostReserved38() override {}
  void NotifyPhase(DWORD phase) override { notifiedPhases.push_back(phase); }

  const VersionServer& server() const { return m_server; }

  HostReportRecord report;
  HostLaunchSettings launchSettings;
  HostServiceRecords service;
  DWORD sessionValueA = 1;  // handed to the updater as its first start value
  std::vector<DWORD> preparedPhases, notifiedPhases;

 private:
  VersionServer m_server;
};
