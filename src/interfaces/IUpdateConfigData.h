#pragma once
// The configuration data the version updater hands over with
// OnRecvConfigData: a data object answering one table of values by id. Text
// operations take the capacity in characters (terminator included) through a
// pointer and fill the buffer only when the text fits.
#include <windows.h>

namespace Brisa {

// Value ids the update component reads.
enum : DWORD {
  kConfigValueText1 = 1,          // the freshness list address (wide text, 256 characters)
  kConfigValueFlags = 11,         // flags (number); bit 4 is answered by GetConfigFlag4
  kConfigValueText12 = 12,        // the freshness list digest (wide text, 128 characters)
  kConfigValueVersionKey = 1001,  // per row: the version the row belongs to
  kConfigValueText1009 = 1009,    // per row: wide text, 520 characters
  kConfigValueText1010 = 1010,    // per row: wide text, 256 characters
};

struct IUpdateConfigTable {
  virtual void TableReserved0() = 0;                             // 0
  virtual void TableReserved1() = 0;                             // 1
  virtual void TableReserved2() = 0;                             // 2
  virtual BOOL GetNumber(DWORD valueId, DWORD* value) = 0;       // 3
  virtual void TableReserved4() = 0;                             // 4
  virtual BOOL GetText(DWORD valueId, wchar_t* out, DWORD* capacity) = 0;  // 5
  virtual void TableReserved6() = 0;                             // 6
  virtual void TableReserved7() = 0;                             // 7
  virtual void TableReserved8() = 0;                             // 8
  virtual BOOL GetTextAt(DWORD valueId, DWORD row, wchar_t* out, DWORD* capacity) = 0;  // 9
  virtual void Release() = 0;                                    // 10: the table is given back
  virtual void TableReserved11() = 0;                            // 11
  virtual DWORD GetCount() = 0;                                  // 12: number of rows
};

struct IUpdateConfigData {
  virtual void DataReserved0() = 0;  // 0
  virtual void DataReserved1() = 0;  // 1
  virtual void DataReserved2() = 0;  // 2
  virtual void DataReserved3() = 0;  // 3
  virtual void DataReserved4() = 0;  // 4
  virtual void DataReserved5() = 0;  // 5
  virtual void DataReserved6() = 0;  // 6
  // 7: a table the caller gives back with its Release, or null.
  virtual IUpdateConfigTable* GetTable() = 0;
};

}  // namespace Brisa
