#pragma once
// The host's launch settings, asked by the repair and client-update flows.
// Text operations fill the caller's field up to its capacity in characters
// (terminator included) and leave it empty when the text does not fit.
#include <windows.h>

namespace Brisa {

struct ILaunchSettings {
  virtual void LaunchReserved0() = 0;   // 0
  virtual void LaunchReserved1() = 0;   // 1
  virtual void LaunchReserved2() = 0;   // 2
  virtual void LaunchReserved3() = 0;   // 3
  virtual void LaunchReserved4() = 0;   // 4
  virtual void LaunchReserved5() = 0;   // 5
  virtual void LaunchReserved6() = 0;   // 6
  virtual void LaunchReserved7() = 0;   // 7
  virtual void LaunchReserved8() = 0;   // 8
  virtual void LaunchReserved9() = 0;   // 9
  virtual void LaunchReserved10() = 0;  // 10
  virtual void LaunchReserved11() = 0;  // 11
  virtual BOOL NeedAskBackup() = 0;     // 12
  virtual void LaunchReserved13() = 0;  // 13
  virtual void LaunchReserved14() = 0;  // 14
  virtual DWORD GetRepairFlag() = 0;    // 15: bit 0 and bit 1 select the client checks; 0 none
  virtual BOOL GetCheckListURL(wchar_t* out, DWORD capacity) = 0;   // 16
  virtual BOOL GetCheckListHash(wchar_t* out, DWORD capacity) = 0;  // 17
  virtual BOOL GetCheckExeURL(wchar_t* out, DWORD capacity) = 0;    // 18
  virtual BOOL GetCheckExeHash(wchar_t* out, DWORD capacity) = 0;   // 19
};

}  // namespace Brisa
