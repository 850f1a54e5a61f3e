#pragma once
// The host's launch settings, asked by the repair and client-update flows.
//
// The four text operations take one argument, the field to fill: the module
// passes its own fields, whose sizes below are fixed, so a host writes at most
// that many characters (terminator included) and leaves the field empty when
// its text does not fit. The operations are callee-cleaned member calls
// (VEXO_METHOD): a host that declared another argument list would unbalance
// the caller's stack.
#include "Abi.h"

namespace Brisa {

constexpr DWORD kCheckListUrlChars = 256;   // GetCheckListURL
constexpr DWORD kCheckListHashChars = 128;  // GetCheckListHash
constexpr DWORD kCheckExeUrlChars = 256;    // GetCheckExeURL
constexpr DWORD kCheckExeHashChars = 128;   // GetCheckExeHash

struct ILaunchSettings {
  virtual void VEXO_METHOD LaunchReserved0() = 0;                // 0
  virtual void VEXO_METHOD LaunchReserved1() = 0;                // 1
  virtual void VEXO_METHOD LaunchReserved2() = 0;                // 2
  virtual void VEXO_METHOD LaunchReserved3() = 0;                // 3
  virtual void VEXO_METHOD LaunchReserved4() = 0;                // 4
  virtual void VEXO_METHOD LaunchReserved5() = 0;                // 5
  virtual void VEXO_METHOD LaunchReserved6() = 0;                // 6
  virtual void VEXO_METHOD LaunchReserved7() = 0;                // 7
  virtual void VEXO_METHOD LaunchReserved8() = 0;                // 8
  virtual void VEXO_METHOD LaunchReserved9() = 0;                // 9
  virtual void VEXO_METHOD LaunchReserved10() = 0;               // 10
  virtual void VEXO_METHOD LaunchReserved11() = 0;               // 11
  virtual BOOL VEXO_METHOD NeedAskBackup() = 0;                  // 12
  virtual void VEXO_METHOD LaunchReserved13() = 0;               // 13
  virtual void VEXO_METHOD LaunchReserved14() = 0;               // 14
  virtual DWORD VEXO_METHOD GetRepairFlag() = 0;                 // 15: bit 0 and bit 1 select the client checks; 0 none
  virtual BOOL VEXO_METHOD GetCheckListURL(wchar_t* field) = 0;  // 16: wchar_t[kCheckListUrlChars]
  virtual BOOL VEXO_METHOD GetCheckListHash(wchar_t* field) = 0;  // 17: wchar_t[kCheckListHashChars]
  virtual BOOL VEXO_METHOD GetCheckExeURL(wchar_t* field) = 0;    // 18: wchar_t[kCheckExeUrlChars]
  virtual BOOL VEXO_METHOD GetCheckExeHash(wchar_t* field) = 0;   // 19: wchar_t[kCheckExeHashChars]
};

}  // namespace Brisa
