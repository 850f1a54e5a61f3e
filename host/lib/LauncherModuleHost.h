#pragma once
// The launcher host as the update component sees it: the version server as
// the chosen connection settings entry, service 5, the session record, the
// phases, the statistics record and the launch settings. One object per
// update run; it outlives the component that was given it.
#include <string>
#include <vector>

#include "HostLaunchSettings.h"
#include "HostReportRecord.h"
#include "vexo/HostObjectSlots.h"
#include "vexo/IModuleHost.h"

// The version server: a host name and a port (the path of an address is not
// part of the connection settings).
struct VersionServer {
  std::wstring hostName;
  WORD port = 80;
  // Servers with the same content: the connection settings' other entries,
  // and the mirror list of the chosen one.
  struct Mirror {
    std::wstring hostName;
    WORD port = 80;
  };
  std::vector<Mirror> mirrors;
};

// "http://NAME[:PORT][/]", or several such addresses joined by commas (the
// first is the server, the others its mirrors); false, with the reason, for
// anything else.
bool ParseVersionServer(const std::wstring& address, VersionServer* server, std::wstring* reason);

class HostServiceRecords final : public Brisa::HostServiceRecordsSlots {
 public:
  BOOL GetServiceRecords(Brisa::ServiceRecords* records) override;

  DWORD hostValueB = 0;  // handed to the updater as its second start value
};

class LauncherModuleHost final : public Brisa::ModuleHostSlots {
 public:
  explicit LauncherModuleHost(const VersionServer& server);

  BOOL QueryService(DWORD service, void** object) override;
  BOOL GetSessionInfo(Brisa::SessionRecord* record) override;
  BOOL GetConnectionSettings(Brisa::ConnectionSettings* settings) override;
  void PreparePhase(DWORD phase) override { preparedPhases.push_back(phase); }
  Brisa::IReportRecord* GetReportRecord() override { return &report; }
  Brisa::ILaunchSettings* GetLaunchSettings() override { return &launchSettings; }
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
