#pragma once
// Bases for implementations of the host objects: each answers the slots that
// the module never calls (the placeholders that keep the slot numbers) once,
// so a host, or a test's recording object, writes only the slots it serves.
#include "ILaunchSettings.h"
#include "IModuleHost.h"
#include "IReportRecord.h"
#include "IUpdateListener.h"

namespace Brisa {

class HostServiceRecordsSlots : public IHostServiceRecords {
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
};

class ModuleHostSlots : public IModuleHost {
 public:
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
  void HostReserved11() override {}
  void HostReserved13() override {}
  void HostReserved14() override {}
  void HostReserved15() override {}
  void HostReserved16() override {}
  void HostReserved17() override {}
  void HostReserved18() override {}
  void HostReserved19() override {}
  void HostReserved20() override {}
  void HostReserved21() override {}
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
  void HostReserved34() override {}
  void HostReserved36() override {}
  void HostReserved38() override {}
};

class ReportRecordSlots : public IReportRecord {
 public:
  void ReportReserved0() override {}
  void ReportReserved4() override {}
  void ReportReserved7() override {}
  void ReportReserved8() override {}
  void ReportReserved10() override {}
  void ReportReserved13() override {}
  void ReportReserved14() override {}
  void ReportReserved15() override {}
};

class LaunchSettingsSlots : public ILaunchSettings {
 public:
  void LaunchReserved0() override {}
  void LaunchReserved1() override {}
  void LaunchReserved2() override {}
  void LaunchReserved3() override {}
  void LaunchReserved4() override {}
  void LaunchReserved5() override {}
  void LaunchReserved6() override {}
  void LaunchReserved7() override {}
  void LaunchReserved8() override {}
  void LaunchReserved9() override {}
  void LaunchReserved10() override {}
  void LaunchReserved11() override {}
  void LaunchReserved13() override {}
  void LaunchReserved14() override {}

 protected:
  // Fills one of the module's text fields (`capacity` characters, the size
  // ILaunchSettings.h gives for it); a text that does not fit leaves it empty.
  static BOOL FillField(const wchar_t* text, wchar_t* field, DWORD capacity) {
    if (field == nullptr || capacity == 0) return FALSE;
    DWORD length = 0;
    while (text != nullptr && length < capacity && text[length] != L'\0') ++length;
    if (text == nullptr || length == capacity) {
      field[0] = L'\0';
      return FALSE;
    }
    for (DWORD i = 0; i <= length; ++i) field[i] = text[i];
    return TRUE;
  }
};

// A listener that minds none of the update's callbacks: a host overrides the
// ones it acts on.
class UpdateListenerSlots : public IUpdateListener {
 public:
  void ListenerReserved0() override {}
  void ListenerReserved1() override {}
  void OnUpdateSuccess() override {}
  void OnUpdateFail(DWORD, const wchar_t*) override {}
  void OnUpdaterSignal3() override {}
  void OnNeedBackgroundUpdate() override {}
  void OnProgress(const VersionProgressRecord*) override {}
  void OnUpdaterSignal6() override {}
  void OnUpdaterSignal7() override {}
  void OnPluginDownloadAllSuccess() override {}
  void OnTaskRecordReady(const UpdateTaskRecord*, DWORD*) override {}
  void OnUpdaterValue(DWORD, DWORD) override {}
  void OnNeedSelfUpdate() override {}
  void OnSelfUpdateByHost() override {}
  void OnUpdaterPair(DWORD, DWORD) override {}
  void OnNotifyUrl(const wchar_t*, const wchar_t*, DWORD, DWORD, DWORD, DWORD) override {}
  void OnNeedCopyTempFilesToDest() override {}
};

}  // namespace Brisa
