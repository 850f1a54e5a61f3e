#pragma once
// The launcher host as the update component sees it: the object given to
// Init, and the object its service 5 answers. Operations the component does
// not call keep their slots as placeholders.
#include <windows.h>

#include "ILaunchSettings.h"
#include "IReportRecord.h"
#include "UpdateRecords.h"

namespace Brisa {

// The host's service 5.
struct IHostServiceRecords {
  virtual void ServiceReserved0() = 0;   // 0
  virtual void ServiceReserved1() = 0;   // 1
  virtual void ServiceReserved2() = 0;   // 2
  virtual void ServiceReserved3() = 0;   // 3
  virtual void ServiceReserved4() = 0;   // 4
  virtual void ServiceReserved5() = 0;   // 5
  virtual void ServiceReserved6() = 0;   // 6
  virtual void ServiceReserved7() = 0;   // 7
  virtual void ServiceReserved8() = 0;   // 8
  virtual void ServiceReserved9() = 0;   // 9
  virtual void ServiceReserved10() = 0;  // 10
  virtual void ServiceReserved11() = 0;  // 11
  virtual void ServiceReserved12() = 0;  // 12
  virtual void ServiceReserved13() = 0;  // 13
  virtual void ServiceReserved14() = 0;  // 14
  virtual void ServiceReserved15() = 0;  // 15
  virtual void ServiceReserved16() = 0;  // 16
  virtual void ServiceReserved17() = 0;  // 17
  virtual BOOL GetServiceRecords(ServiceRecords* records) = 0;  // 18: fills a zeroed buffer
};

constexpr DWORD kServiceRecordsService = 5;

struct IModuleHost {
  virtual void HostReserved0() = 0;  // 0
  virtual void HostReserved1() = 0;  // 1
  virtual void HostReserved2() = 0;  // 2
  virtual void HostReserved3() = 0;  // 3
  virtual void HostReserved4() = 0;  // 4
  virtual void HostReserved5() = 0;  // 5
  virtual void HostReserved6() = 0;  // 6
  virtual void HostReserved7() = 0;  // 7
  virtual void HostReserved8() = 0;  // 8
  virtual void HostReserved9() = 0;  // 9
  // 10: *object is the service's object, or null when the host has none.
  virtual BOOL QueryService(DWORD service, void** object) = 0;
  virtual void HostReserved11() = 0;  // 11
  // 12: fills a zeroed record; nonzero when it was filled.
  virtual BOOL GetSessionInfo(SessionRecord* record) = 0;
  virtual void HostReserved13() = 0;  // 13
  virtual void HostReserved14() = 0;  // 14
  virtual void HostReserved15() = 0;  // 15
  virtual void HostReserved16() = 0;  // 16
  virtual void HostReserved17() = 0;  // 17
  virtual void HostReserved18() = 0;  // 18
  virtual void HostReserved19() = 0;  // 19
  virtual void HostReserved20() = 0;  // 20
  virtual void HostReserved21() = 0;  // 21
  virtual BOOL GetConnectionSettings(ConnectionSettings* settings) = 0;  // 22
  virtual void HostReserved23() = 0;  // 23
  virtual void HostReserved24() = 0;  // 24
  virtual void HostReserved25() = 0;  // 25
  virtual void HostReserved26() = 0;  // 26
  virtual void HostReserved27() = 0;  // 27
  virtual void HostReserved28() = 0;  // 28
  virtual void HostReserved29() = 0;  // 29
  virtual void HostReserved30() = 0;  // 30
  virtual void HostReserved31() = 0;  // 31
  virtual void HostReserved32() = 0;  // 32
  virtual void PreparePhase(DWORD phase) = 0;  // 33
  virtual void HostReserved34() = 0;           // 34
  virtual IReportRecord* GetReportRecord() = 0;  // 35: null when the host keeps no statistics
  virtual void HostReserved36() = 0;             // 36
  virtual ILaunchSettings* GetLaunchSettings() = 0;  // 37: null when none
  virtual void HostReserved38() = 0;                 // 38
  virtual void NotifyPhase(DWORD phase) = 0;         // 39
};

}  // namespace Brisa
