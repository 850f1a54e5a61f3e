#pragma once
// The host's statistics record: number and string fields (two separate sets
// of ids), each written with a scene number. Operations the component does
// not call keep their slots as placeholders.
#include "Abi.h"
#include "UpdateRecords.h"

namespace Brisa {

struct IReportRecord {
  virtual void VEXO_METHOD ReportReserved0() = 0;  // 0
  // 1: a string field given as system-code-page bytes with their length.
  virtual BOOL VEXO_METHOD SetAnsiString(DWORD field, const char* text, DWORD length, int scene) = 0;
  virtual BOOL VEXO_METHOD SetString(DWORD field, const wchar_t* text, int scene) = 0;  // 2
  virtual BOOL VEXO_METHOD SetNumber(DWORD field, DWORD value, int scene) = 0;          // 3
  virtual void VEXO_METHOD ReportReserved4() = 0;                                       // 4
  // 5: copies the field into out (capacity in characters, terminator included).
  virtual BOOL VEXO_METHOD GetString(DWORD field, wchar_t* out, DWORD capacity, int scene) = 0;
  // 6: nonzero when the field holds a value (then written to *value).
  virtual BOOL VEXO_METHOD GetNumber(DWORD field, DWORD* value, int scene) = 0;
  virtual void VEXO_METHOD ReportReserved7() = 0;   // 7
  virtual void VEXO_METHOD ReportReserved8() = 0;   // 8
  virtual void VEXO_METHOD BeginEntries() = 0;      // 9: the next FirstEntry starts at the first entry
  virtual void VEXO_METHOD ReportReserved10() = 0;  // 10
  // 11, 12: fill a zeroed entry; nonzero while an entry was delivered.
  virtual BOOL VEXO_METHOD FirstEntry(ReportEntry* entry) = 0;
  virtual BOOL VEXO_METHOD NextEntry(ReportEntry* entry) = 0;
  virtual void VEXO_METHOD ReportReserved13() = 0;  // 13
  virtual void VEXO_METHOD ReportReserved14() = 0;  // 14
  virtual void VEXO_METHOD ReportReserved15() = 0;  // 15
  // 16: the version server's address (capacity in characters).
  virtual BOOL VEXO_METHOD GetVersionIp(wchar_t* out, DWORD capacity) = 0;
};

}  // namespace Brisa
