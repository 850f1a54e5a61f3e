#pragma once
// The launcher host as the update component sees it: the object given to
// Init, and the object its service 5 answers. Operations the component does
// not call keep their slots as placeholders.
#include "Abi.h"
#include "ILaunchSettings.h"
#include "IReportRecord.h"
#include "UpdateRecords.h"

namespace Brisa {

// The host's service 5.
struct IHostServiceRecords {
  virtual void VEXO_METHOD ServiceReserved0() = 0;                          // 0
  virtual void VEXO_METHOD ServiceReserved1() = 0;                          // 1
  virtual void VEXO_METHOD ServiceReserved2() = 0;                          // 2
  virtual void VEXO_METHOD ServiceReserved3() = 0;                          // 3
  virtual void VEXO_METHOD ServiceReserved4() = 0;                          // 4
  virtual void VEXO_METHOD ServiceReserved5() = 0;                          // 5
  virtual void VEXO_METHOD ServiceReserved6() = 0;                          // 6
  virtual void VEXO_METHOD ServiceReserved7() = 0;                          // 7
  virtual void VEXO_METHOD ServiceReserved8() = 0;                          // 8
  virtual void VEXO_METHOD ServiceReserved9() = 0;                          // 9
  virtual void VEXO_METHOD ServiceReserved10() = 0;                         // 10
  virtual void VEXO_METHOD ServiceReserved11() = 0;                         // 11
  virtual void VEXO_METHOD ServiceReserved12() = 0;                         // 12
  virtual void VEXO_METHOD ServiceReserved13() = 0;                         // 13
  virtual void VEXO_METHOD ServiceReserved14() = 0;                         // 14
  virtual void VEXO_METHOD ServiceReserved15() = 0;                         // 15
  virtual void VEXO_METHOD ServiceReserved16() = 0;                         // 16
  virtual void VEXO_METHOD ServiceReserved17() = 0;                         // 17
  virtual BOOL VEXO_METHOD GetServiceRecords(ServiceRecords* records) = 0;  // 18: fills a zeroed buffer
};

constexpr DWORD kServiceRecordsService = 5;

struct IModuleHost {
  virtual void VEXO_METHOD HostReserved0() = 0;  // 0
  virtual void VEXO_METHOD HostReserved1() = 0;  // 1
  virtual void VEXO_METHOD HostReserved2() = 0;  // 2
  virtual void VEXO_METHOD HostReserved3() = 0;  // 3
  virtual void VEXO_METHOD HostReserved4() = 0;  // 4
  virtual void VEXO_METHOD HostReserved5() = 0;  // 5
  virtual void VEXO_METHOD HostReserved6() = 0;  // 6
  virtual void VEXO_METHOD HostReserved7() = 0;  // 7
  virtual void VEXO_METHOD HostReserved8() = 0;  // 8
  virtual void VEXO_METHOD HostReserved9() = 0;  // 9
  // 10: *object is the service's object, or null when the host has none.
  virtual BOOL VEXO_METHOD QueryService(DWORD service, void** object) = 0;
  virtual void VEXO_METHOD HostReserved11() = 0;  // 11
  // 12: fills a zeroed record; nonzero when it was filled.
  virtual BOOL VEXO_METHOD GetSessionInfo(SessionRecord* record) = 0;
  virtual void VEXO_METHOD HostReserved13() = 0;                                     // 13
  virtual void VEXO_METHOD HostReserved14() = 0;                                     // 14
  virtual void VEXO_METHOD HostReserved15() = 0;                                     // 15
  virtual void VEXO_METHOD HostReserved16() = 0;                                     // 16
  virtual void VEXO_METHOD HostReserved17() = 0;                                     // 17
  virtual void VEXO_METHOD HostReserved18() = 0;                                     // 18
  virtual void VEXO_METHOD HostReserved19() = 0;                                     // 19
  virtual void VEXO_METHOD HostReserved20() = 0;                                     // 20
  virtual void VEXO_METHOD HostReserved21() = 0;                                     // 21
  virtual BOOL VEXO_METHOD GetConnectionSettings(ConnectionSettings* settings) = 0;  // 22
  virtual void VEXO_METHOD HostReserved23() = 0;                                     // 23
  virtual void VEXO_METHOD HostReserved24() = 0;                                     // 24
  virtual void VEXO_METHOD HostReserved25() = 0;                                     // 25
  virtual void VEXO_METHOD HostReserved26() = 0;                                     // 26
  virtual void VEXO_METHOD HostReserved27() = 0;                                     // 27
  virtual void VEXO_METHOD HostReserved28() = 0;                                     // 28
  virtual void VEXO_METHOD HostReserved29() = 0;                                     // 29
  virtual void VEXO_METHOD HostReserved30() = 0;                                     // 30
  virtual void VEXO_METHOD HostReserved31() = 0;                                     // 31
  virtual void VEXO_METHOD HostReserved32() = 0;                                     // 32
  virtual void VEXO_METHOD PreparePhase(DWORD phase) = 0;                            // 33
  virtual void VEXO_METHOD HostReserved34() = 0;                                     // 34
  virtual IReportRecord* VEXO_METHOD GetReportRecord() = 0;      // 35: null when the host keeps no statistics
  virtual void VEXO_METHOD HostReserved36() = 0;                 // 36
  virtual ILaunchSettings* VEXO_METHOD GetLaunchSettings() = 0;  // 37: null when none
  virtual void VEXO_METHOD HostReserved38() = 0;                 // 38
  virtual void VEXO_METHOD NotifyPhase(DWORD phase) = 0;         // 39
};

}  // namespace Brisa
